// Button pictures: the loader's rules on a small fixture store, and the shipped store's contents.
#include "foundation/u_Resource.h"

#include "platform/core/temp_dir.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/picture_store.h"
#include "platform/scene/picture_button.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include "support/scoped_env.h"

using namespace plat;
using gfx::Bitmap;
using gfx::Color32;

namespace {

// Encodes a picture of one solid colour, so a later load can be recognised by a single pixel. The
// check is EXPECT because ASSERT needs a function that returns void; after a failure the caller
// still gets whatever is in out.
std::vector<uint8_t> png(int w, int h, Color32 c) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(gfx::encodePicture(Bitmap(w, h, c), gfx::PictureFormat::Png, out));
    return out;
}

// Four distinct colours, one per state, let a test see which stored picture ended up in which
// bitmap.
constexpr Color32 kNormal = 0xFF0000FFu, kDown = 0xFF00FF00u, kHot = 0xFFFF0000u, kDisabled = 0xFF808080u;
// Marks a bitmap the loader has not touched; no stored picture has this colour.
constexpr Color32 kOld = 0xFF123456u;

// Points the program folder at a folder of the test's own while it lives.
struct ProgramFolder : test_support::ScopedEnv {
    // The variable is changed for the lifetime of this object, so it must exist before Open looks
    // for the store.
    explicit ProgramFolder(const std::string& dir) : ScopedEnv("LUMI_PROGRAM_DIR", dir) {}
};

// Writes a small store into a temporary program folder before each test. The members are built
// before SetUp runs, so the folder is already in place when the file is saved; each test then
// opens its own TCustomResource.
class ResourceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::PictureStoreWriter w;
        // The suffix picks the state: _N is loaded into bitmap, _D into bitmapDown and _O into
        // bitmapHot, while _DI goes into all three when the button is disabled.
        w.add("RES_MENU_DRAW_N", png(4, 3, kNormal));
        w.add("RES_MENU_DRAW_D", png(4, 3, kDown));
        w.add("RES_MENU_DRAW_O", png(4, 3, kHot));
        w.add("RES_MENU_DRAW_DI", png(4, 3, kDisabled));
        w.add("RES_HALF_N", png(2, 2, kNormal));   // no "_O"
        w.add("RES_HALF_D", png(2, 2, kDown));
        w.add("RES_TITLE", png(8, 2, kHot));
        // The writer stores these bytes as they are; they fail only when the loader tries to
        // decode them.
        w.add("RES_BROKEN", {'n', 'o', 't', ' ', 'p', 'n', 'g'});
        ASSERT_TRUE(w.save(dir.file(ResourceFileName)));
    }

    static void setOld(scene::PictureButton& b) {
        // No stored picture is 5 x 5, so the width also shows whether a bitmap was replaced.
        b.bitmap() = Bitmap(5, 5, kOld);
        b.bitmapDown() = Bitmap(5, 5, kOld);
        b.bitmapHot() = Bitmap(5, 5, kOld);
    }
    static Color32 colorOf(const Bitmap& b) { return b.pixel(0, 0); }

    // Must stay before folder: members are initialised in this order, and folder takes the path of
    // dir. Destruction runs backwards, so folder goes first, while dir still exists.
    core::TempDir dir{"resource_test"};
    ProgramFolder folder{dir.path()};
};

} // namespace

TEST_F(ResourceFixture, MixedCaseBaseFindsThreeStatesStoredInCapitals) {
    TCustomResource res;
    ASSERT_TRUE(res.Open());
    scene::PictureButton b;
    setOld(b);
    // The lookup ignores case, so RES_MENU_draw with _N finds RES_MENU_DRAW_N, while the tag keeps
    // the spelling that was passed in.
    res.ButtonFromResource(&b, "RES_MENU_draw");
    EXPECT_EQ(b.tagString(), "RES_MENU_draw");
    EXPECT_EQ(colorOf(b.bitmap()), kNormal);
    EXPECT_EQ(colorOf(b.bitmapDown()), kDown);
    EXPECT_EQ(colorOf(b.bitmapHot()), kHot);
    EXPECT_EQ(b.bitmap().width(), 4);   // the picture's own size replaces the old one
    EXPECT_EQ(b.bitmap().height(), 3);
}

TEST_F(ResourceFixture, MissingHotPictureKeepsTheOldOne) {
    TCustomResource res;
    ASSERT_TRUE(res.Open());
    scene::PictureButton b;
    setOld(b);
    // Each state is loaded on its own: RES_HALF_N and RES_HALF_D replace their bitmaps, and the
    // absent RES_HALF_O leaves the third as it was.
    res.ButtonFromResource(&b, "res_half");
    EXPECT_EQ(colorOf(b.bitmap()), kNormal);
    EXPECT_EQ(colorOf(b.bitmapDown()), kDown);
    EXPECT_EQ(colorOf(b.bitmapHot()), kOld);
    EXPECT_EQ(b.bitmapHot().width(), 5);
}

TEST_F(ResourceFixture, DisabledThenNormalGivesTheNormalThreeAgain) {
    TCustomResource res;
    ASSERT_TRUE(res.Open());
    scene::PictureButton b;
    // The single _DI picture fills all three bitmaps, so the look does not change with the state.
    // The tag holds the base name without a suffix.
    res.DisableButtonFromResource(&b, "RES_MENU_DRAW");
    EXPECT_EQ(b.tagString(), "RES_MENU_DRAW");
    EXPECT_EQ(colorOf(b.bitmap()), kDisabled);
    EXPECT_EQ(colorOf(b.bitmapDown()), kDisabled);
    EXPECT_EQ(colorOf(b.bitmapHot()), kDisabled);
    res.ButtonFromResourceTagFloat(&b, "RES_MENU_DRAW", 2.5f);
    EXPECT_EQ(b.tagString(), "RES_MENU_DRAW");
    EXPECT_FLOAT_EQ(b.tagFloat(), 2.5f);
    EXPECT_EQ(colorOf(b.bitmap()), kNormal);
    EXPECT_EQ(colorOf(b.bitmapDown()), kDown);
    EXPECT_EQ(colorOf(b.bitmapHot()), kHot);
}

TEST_F(ResourceFixture, PlainPicturesMissingNamesAndUndecodableData) {
    TCustomResource res;
    ASSERT_TRUE(res.Open());
    // The same bitmap goes through the loads in turn, so their order matters: a missing name keeps
    // it, undecodable data clears it, and a real picture replaces its size too.
    Bitmap bmp(6, 6, kOld);
    res.LoadFromResource(&bmp, "RES_NOT_THERE");
    EXPECT_EQ(bmp.width(), 6);
    EXPECT_EQ(colorOf(bmp), kOld);
    res.LoadFromResource(&bmp, "RES_BROKEN");   // found but not a picture: cleared, size kept
    EXPECT_EQ(bmp.width(), 6);
    EXPECT_EQ(bmp.height(), 6);
    EXPECT_EQ(bmp.pixel(3, 3), gfx::kTransparent);
    res.LoadFromResource(&bmp, "Res_Title");
    EXPECT_EQ(bmp.width(), 8);
    EXPECT_EQ(colorOf(bmp), kHot);
    res.LoadFromResource(nullptr, "RES_TITLE");   // absent bitmap or button: nothing happens
    res.ButtonFromResource(nullptr, "RES_MENU_DRAW");
}

TEST_F(ResourceFixture, LoadsBeforeOpenAfterFailedOpenOrAfterCloseChangeNothing) {
    scene::PictureButton b;
    // Holds b by reference, so each call looks at the current bitmaps. setOld runs only once: as
    // long as the checks hold, b still carries the old pictures for the next case.
    auto unchanged = [&] {
        return colorOf(b.bitmap()) == kOld && colorOf(b.bitmapDown()) == kOld && colorOf(b.bitmapHot()) == kOld;
    };
    setOld(b);
    {
        TCustomResource res;   // not opened
        res.ButtonFromResource(&b, "RES_MENU_DRAW");
        EXPECT_TRUE(unchanged());
        EXPECT_EQ(b.tagString(), "RES_MENU_DRAW");   // the tag is set all the same
        ASSERT_TRUE(res.Open());
        // Close must leave the object usable: a load then behaves as if the store had never been
        // opened.
        res.Close();
        res.ButtonFromResource(&b, "RES_MENU_DRAW");
        EXPECT_TRUE(unchanged());
    }
    // A damaged store and a missing one both fail to open.
    struct Case {
        const char* what;
        // The first two literals below contain zero bytes, so std::string is given their lengths,
        // 20 and 27. Without a length the string would end at the first zero, after nine
        // characters, and the case would test a shorter file than intended.
        std::string bytes;
    } cases[] = {
        {"truncated index", std::string("LUMIPICS\1\0\0\0\5\0\0\0\3\0AB", 20)},
        {"entry beyond the end", std::string("LUMIPICS\1\0\0\0\1\0\0\0\1\0A\x40\0\0\0\x10\0\0\0", 27)},
        {"wrong magic", "PK\3\4 not a picture store at all"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Overwrites the store saved by SetUp, so the Open of this case meets the damaged bytes.
        ASSERT_TRUE(core::writeFile(dir.file(ResourceFileName), c.bytes));
        TCustomResource res;
        EXPECT_FALSE(res.Open());
        res.ButtonFromResource(&b, "RES_MENU_DRAW");
        EXPECT_TRUE(unchanged());
    }
    // The last damaged file is still in place; without removing it the following Open would meet
    // that file again instead of a missing one.
    std::remove(dir.file(ResourceFileName).c_str());
    TCustomResource res;
    EXPECT_FALSE(res.Open());
    res.DisableButtonFromResource(&b, "RES_MENU_DRAW");
    EXPECT_TRUE(unchanged());
}

// Every picture the program asks for, as the windows name them.
TEST(ShippedResource, HoldsEveryPictureTheProgramUses) {
    const char* const bases[] = {
        "RES_SYSTEM_EXIT", "RES_SYSTEM_MIN", "RES_SYSTEM_SIZE", "RES_SYSTEM_TOOLBARUP", "RES_SYSTEM_TOOLBARDOWN",
        "RES_EXIT", "RES_MENU_PREVIEW", "RES_MENU_draw", "RES_MENU_player", "RES_MENU_function",
        "RES_MENU_PREVIEW_AF", "RES_MENU_PREVIEW_AI", "RES_MENU_PREVIEW_BLIND", "RES_MENU_PREVIEW_camRes",
        "RES_MENU_PREVIEW_CAMRES_BOOK", "RES_MENU_PREVIEW_CAMRES_FHD", "RES_MENU_PREVIEW_CAMRES_HD",
        "RES_MENU_PREVIEW_CAMRES_ROTATE", "RES_MENU_PREVIEW_CAMRES_UHD", "RES_MENU_PREVIEW_CAMRES_5M",
        "RES_MENU_PREVIEW_capture", "RES_MENU_PREVIEW_CaptureRect", "RES_MENU_PREVIEW_compare",
        "RES_MENU_PREVIEW_EDITOR", "RES_MENU_PREVIEW_FOCUS", "RES_MENU_PREVIEW_FOCUS_AF",
        "RES_MENU_PREVIEW_FOCUS_MF_DOWN", "RES_MENU_PREVIEW_FOCUS_MF_UP", "RES_MENU_PREVIEW_MainRec",
        "RES_MENU_PREVIEW_MainStop", "RES_MENU_PREVIEW_Mode", "RES_MENU_PREVIEW_MODE_FLIPHORZ",
        "RES_MENU_PREVIEW_MODE_FLIPVERT", "RES_MENU_PREVIEW_MODE_GRAYSCALE", "RES_MENU_PREVIEW_MODE_REVERSE",
        "RES_MENU_PREVIEW_MODE_ROTATE", "RES_MENU_PREVIEW_MONITOR", "RES_MENU_PREVIEW_PAUSE",
        "RES_MENU_PREVIEW_resize", "RES_MENU_PREVIEW_RESUME", "RES_MENU_PREVIEW_setting",
        "RES_MENU_PREVIEW_spotlight", "RES_MENU_PREVIEW_SubRec", "RES_MENU_PREVIEW_SUBVIEW",
        "RES_MENU_PREVIEW_TransDraw", "RES_MENU_PREVIEW_TRANSDRAW_CAMERA", "RES_MENU_PREVIEW_TRANSDRAW_WINDOW",
        "RES_MENU_PREVIEW_UTUBE", "RES_MENU_PREVIEW_ZoomIn", "RES_MENU_PREVIEW_ZoomOut",
        "RES_MENU_DRAW_COLOR", "RES_MENU_DRAW_ERASER", "RES_MENU_DRAW_PENTOOL", "RES_MENU_DRAW_THICKNESS",
        "RES_MENU_DRAW_COPY", "RES_MENU_DRAW_CUT", "RES_MENU_DRAW_OPEN", "RES_MENU_DRAW_PRINT",
        "RES_MENU_DRAW_REDO", "RES_MENU_DRAW_SAVE", "RES_MENU_DRAW_SHAPE", "RES_MENU_DRAW_TEXT",
        "RES_MENU_DRAW_UNDO", "RES_MENU_TRANSPARENT_DRAW_ERASER_ERASER",
        "RES_MENU_TRANSPARENT_DRAW_ERASER_ERASERALL", "RES_MENU_TRANSPARENT_DRAW_ERASER_ERASERRECT",
        "RES_MENU_TRANSPARENT_DRAW_PENTOOLS_MARKER", "RES_MENU_TRANSPARENT_DRAW_PENTOOLS_PEN",
        "RES_MENU_TRANSPARENT_DRAW_SHAPE_ELLIPSE", "RES_MENU_TRANSPARENT_DRAW_SHAPE_LINE",
        "RES_MENU_TRANSPARENT_DRAW_SHAPE_RECTANGLE", "RES_MENU_TRANSPARENT_DRAW_SHAPE_TRIANGLE",
        "RES_MENU_TRANSPARENT_DRAW_THICKNESS_1", "RES_MENU_TRANSPARENT_DRAW_THICKNESS_2",
        "RES_MENU_TRANSPARENT_DRAW_THICKNESS_3", "RES_MENU_TRANSPARENT_DRAW_THICKNESS_4",
        "RES_MENU_TRANSPARENT_DRAW_THICKNESS_5", "RES_MENU_PLAYER_CAPTURE", "RES_MENU_PLAYER_FORWARD",
        "RES_MENU_PLAYER_FULLSCREEN", "RES_MENU_PLAYER_OPEN", "RES_MENU_PLAYER_PAUSE", "RES_MENU_PLAYER_PLAY",
        "RES_MENU_PLAYER_REWIND", "RES_MENU_PLAYER_STOP", "RES_MENU_FUNCTION_CCTV", "RES_MENU_FUNCTION_LINK",
        "RES_COMPARE_IE_BACK", "RES_COMPARE_IE_CLOSE", "RES_COMPARE_IE_FORWARD", "RES_COMPARE_IE_GO",
        "RES_COMPARE_IMAGE_CLOSE", "RES_COMPARE_IMAGE_IE", "RES_COMPARE_IMAGE_OPEN", "RES_COMPARE_IMAGE_ROTATE",
        "RES_TTS_CLOSE", "RES_TTS_FONT", "RES_TTS_OPEN", "RES_TTS_PAUSE", "RES_TTS_PLAY", "RES_TTS_savetext",
        "RES_TTS_savevoice", "RES_TTS_SCALE100", "RES_TTS_STOP", "RES_TTS_TOTEXT", "RES_CCTV_10M", "RES_CCTV_30M",
        "RES_CCTV_60M", "RES_CCTV_HD", "RES_CCTV_OPEN", "RES_CCTV_REC", "RES_CCTV_ROTATE", "RES_CCTV_SD",
        "RES_CCTV_STOP", "RES_SUBCAMERA_Capture", "RES_SUBCAMERA_Pause", "RES_SUBCAMERA_Play",
        "RES_SUBCAMERA_Record", "RES_SUBCAMERA_Rotate", "RES_SUBCAMERA_STOP",
    };
    // Full names, loaded as they stand. Ten of them, the RES_CCTV names ending in _N, _D or _O,
    // repeat names that the expansion of bases already yields.
    const char* const plain[] = {
        "RES_MENU_PREVIEW_EDITOR_DI", "RES_TITLE_UHD_LOGO", "RES_MENU_PREVIEW_CAMSIZE_HD",
        "RES_MENU_PREVIEW_CAMSIZE_FHD", "RES_MENU_PREVIEW_CAMSIZE_UHD", "RES_MENU_PREVIEW_CAMSIZE_BOOK",
        "RES_MENU_PREVIEW_CAMSIZE_5M", "RES_MENU_PLAYER_SPEAKER", "RES_TTS_TITLE", "RES_SPOTLIGHT_RESIZE",
        "RES_SPOTLIGHT_CLOSE", "RES_SPOTLIGHT_BACKGROUND", "RES_BLIND_COLOR", "RES_CCTV_TITLE", "RES_CCTV_REC",
        "RES_SUBCAMERA_TITLE", "RES_CCTV_10M_N", "RES_CCTV_10M_D", "RES_CCTV_30M_N", "RES_CCTV_30M_D",
        "RES_CCTV_60M_N", "RES_CCTV_60M_D", "RES_CCTV_SD_N", "RES_CCTV_SD_O", "RES_CCTV_HD_N", "RES_CCTV_HD_O",
        // The drawing board's own pictures: cursors and the selection frame's play and stop.
        "CURSOR_PEN", "CURSOR_BRUSH", "CURSOR_MARKER", "CURSOR_ERASER", "CURSOR_SHAPE", "CURSOR_MOVE",
        "SELECTION_BUTTON_PLAY", "SELECTION_BUTTON_STOP",
    };
    // Guards the total checked further down, which counts on 120 bases with three states each, 360
    // names.
    ASSERT_EQ(std::size(bases), 120u);

    // The store made by the build, in the program folder.
    TCustomResource res;
    ASSERT_TRUE(res.Open()) << "no " << ResourceFileName << " in the program folder";
    std::vector<std::string> wanted;
    for (const char* b : bases)
        for (const char* s : {"_N", "_D", "_O"}) wanted.push_back(std::string(b) + s);
    for (const char* p : plain) wanted.push_back(p);
    std::set<std::string> distinct;
    for (const std::string& name : wanted) {
        distinct.insert(gfx::pictureStoreKey(name));
        // Has to be new for each name: a missing picture leaves the bitmap alone, so a reused one
        // would still hold the previous picture and hide the gap.
        Bitmap bmp;
        res.LoadFromResource(&bmp, name);
        EXPECT_FALSE(bmp.empty()) << name;
        // Every picture shows something: some pixels are not transparent.
        int inked = 0;
        for (int y = 0; y < bmp.height(); ++y)
            for (int x = 0; x < bmp.width(); ++x) inked += gfx::alphaOf(bmp.pixel(x, y)) > 0;
        // Asks for more visible pixels than one full row holds: a picture 40 wide needs at least
        // 41.
        EXPECT_GT(inked, bmp.width()) << name;
    }
    // The 360 names from bases and the 34 plain ones make 394; ten occur in both lists, which
    // leaves 384.
    EXPECT_EQ(distinct.size(), 376u + 8u);

    // The three states of a button differ from one another, and the disabled look from all of them.
    scene::PictureButton b;
    res.ButtonFromResource(&b, "RES_MENU_PREVIEW_capture");
    Bitmap disabled;
    res.LoadFromResource(&disabled, "RES_MENU_PREVIEW_EDITOR_DI");
    auto same = [](const Bitmap& x, const Bitmap& y) {
        // Sizes are compared first because std::equal reads as many pixels from y as x has, and a
        // smaller y would be read past its end. The cast to size_t makes the pixel count a size_t
        // product instead of an int one.
        if (x.width() != y.width() || x.height() != y.height()) return false;
        return std::equal(x.bits(), x.bits() + size_t(x.width()) * x.height(), y.bits());
    };
    EXPECT_FALSE(same(b.bitmap(), b.bitmapDown()));
    EXPECT_FALSE(same(b.bitmap(), b.bitmapHot()));
    EXPECT_FALSE(same(b.bitmapDown(), b.bitmapHot()));
    Bitmap editor;
    // The disabled picture belongs to the editor button, so it is held against the normal picture
    // of that button and not against the capture button loaded above.
    res.LoadFromResource(&editor, "RES_MENU_PREVIEW_EDITOR_N");
    EXPECT_FALSE(same(editor, disabled));
}
