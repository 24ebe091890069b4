// Picture store file: writing, reading, case-insensitive names, damaged files.
#include "platform/gfx/picture_store.h"

#include "platform/core/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <random>

using namespace plat::gfx;

namespace {

// Takes a picture store through its whole round: a writer collects named byte blocks and refuses
// unfit names, its output goes to a file or a byte vector, and a store opens that and looks
// pictures up by name. The helpers turn literals into picture bytes and lookups into strings, so
// checks compare plain text. The damage test alters one good image and expects refusal or, where a
// random change still opens, lookups that stay inside the data.
std::vector<uint8_t> bytesOf(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

std::string found(const PictureStore& st, std::string_view name) {
    const uint8_t* d = nullptr;
    size_t n = 0;
    if (!st.find(name, d, n)) return "<none>";
    return std::string(reinterpret_cast<const char*>(d), n);
}

} // namespace

TEST(PictureStore, WritesAndFindsNamesWithoutRegardToCase) {
    PictureStoreWriter w;
    EXPECT_TRUE(w.add("RES_MENU_draw_N", bytesOf("one")));
    EXPECT_TRUE(w.add("cursor_pen", bytesOf("two")));
    EXPECT_TRUE(w.add("EMPTY", {}));
    EXPECT_FALSE(w.add("res_menu_DRAW_n", bytesOf("dup")));   // same name in other case
    EXPECT_FALSE(w.add("", bytesOf("x")));
    EXPECT_FALSE(w.add("with space", bytesOf("x")));
    EXPECT_FALSE(w.add(std::string(256, 'A'), bytesOf("x")));
    // The four refused calls leave nothing behind, so only the first three pictures count.
    EXPECT_EQ(w.size(), 3u);

    plat::core::TempDir dir("picture_store");
    ASSERT_TRUE(w.save(dir.file("Resource.pics")));
    PictureStore st;
    ASSERT_TRUE(st.open(dir.file("Resource.pics")));
    EXPECT_EQ(found(st, "RES_MENU_DRAW_N"), "one");
    EXPECT_EQ(found(st, "res_menu_draw_n"), "one");
    EXPECT_EQ(found(st, "Cursor_Pen"), "two");
    EXPECT_EQ(found(st, "EMPTY"), "");
    EXPECT_EQ(found(st, "RES_MENU_DRAW"), "<none>");
    // Names come back in upper case and sorted, whatever the order of adding: RES_MENU_DRAW_N went
    // in first and is listed last.
    EXPECT_EQ(st.names(), (std::vector<std::string>{"CURSOR_PEN", "EMPTY", "RES_MENU_DRAW_N"}));
    st.close();
    EXPECT_FALSE(st.isOpen());
    EXPECT_EQ(found(st, "CURSOR_PEN"), "<none>");
    EXPECT_FALSE(st.open(dir.file("missing.pics")));
}

TEST(PictureStore, RefusesDamagedFilesWithoutReadingOutside) {
    PictureStoreWriter w;
    w.add("AB", bytesOf("alpha"));
    w.add("CD", bytesOf("bravo!"));
    const std::vector<uint8_t> good = w.bytes();
    PictureStore st;
    ASSERT_TRUE(st.openBytes(good.data(), good.size()));
    // Every shorter file cuts a picture or the index: refused as a whole.
    for (size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(st.openBytes(good.data(), n)) << n;
    // Two entries under one name (in different case) would make the lookup ambiguous.
    std::vector<uint8_t> twin = good;
    twin[30] = 'a';   // second entry's name "CD" -> "ab"
    twin[31] = 'b';
    EXPECT_FALSE(st.openBytes(twin.data(), twin.size()));
    // Random damage never crashes or reads outside (the sanitizers watch).
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        std::vector<uint8_t> bad = good;
        for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] = uint8_t(rng());
        // Either result is allowed here; but once damaged bytes do open, each listed name must be
        // found.
        if (st.openBytes(bad.data(), bad.size())) {
            for (const std::string& name : st.names()) {
                const uint8_t* d;
                size_t n;
                ASSERT_TRUE(st.find(name, d, n));
                ASSERT_LE(n, bad.size());
                // Volatile keeps the compiler from dropping the reads, which the sanitizers need
                // to see.
                volatile uint8_t sum = 0;
                for (size_t j = 0; j < n; ++j) sum = uint8_t(sum + d[j]);   // in bounds
            }
        }
    }
    // The length 16 passed below leaves out the literal's own terminating zero.
    const char wrongVersion[] = "LUMIPICS\2\0\0\0\0\0\0\0";
    EXPECT_FALSE(st.openBytes(wrongVersion, 16));
    const char emptyStore[] = "LUMIPICS\1\0\0\0\0\0\0\0";
    EXPECT_TRUE(st.openBytes(emptyStore, 16));
    EXPECT_TRUE(st.names().empty());
}

TEST(PictureStore, AFolderAPipeOrAMissingFileIsRefusedAtOnce) {
    plat::core::TempDir dir("store-kinds");
    const std::string folder = dir.file("folder.pics"), fifo = dir.file("pipe.pics");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // A plain blocking open of a pipe for reading waits for a writer, and none ever comes here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {folder, fifo, dir.file("missing.pics")}) {
        PictureStore s;
        // Starts as true so that a throwing open also fails the check below.
        bool opened = true;
        EXPECT_NO_THROW(opened = s.open(path)) << path;
        EXPECT_FALSE(opened) << path;
        EXPECT_FALSE(s.isOpen()) << path;
    }
}
