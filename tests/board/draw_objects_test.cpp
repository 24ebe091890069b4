// Draw objects: identifiers, the object stream of every kind byte for byte, bad streams,
// geometry, and painting checked call by call through the recording canvas.
#include "board/u_KESTACanvasDrawObject.h"
#include "board_test_util.h"

#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/core/run_folder.h"
#include "platform/core/temp_dir.h"
#include "platform/gfx/recording_canvas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

using namespace lumi::board;
using board_test::Bytes;

namespace {

// Saves into a stream of its own, so the bytes returned are exactly one object's record from
// offset 0 and can be compared whole.
std::vector<uint8_t> saved(TCustomDrawObject& o)
{
    TMemoryStream s;
    o.SaveToStream(s);
    return s.Bytes();
}

// rfind from position 0 can match at index 0 alone, so this counts the log lines that begin with
// the prefix. Whatever follows the prefix is not checked, which is why callers spell out the
// attributes they care about.
int count(const std::vector<std::string>& lines, const std::string& prefix)
{
    return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

TEST(ObjectID, TwoObjectsInOneMillisecondDiffer)
{
    // The clock is held still so that both constructors below see the same tick; what differs
    // between the two identifiers must then come from the counter.
    plat::core::ManualClock clock;
    plat::core::ScopedClock use(clock);
    clock.setTick(123456);
    TCustomDrawObject_Pen a, b;
    EXPECT_NE(a.ObjectID(), b.ObjectID());
    // both are "123456" followed by consecutive counter values, cut to 32 bits
    int64_t n = -1;
    // The counter's value depends on how many objects earlier tests made, so it is searched for
    // instead of assumed. Tick and counter are joined as decimal text and then cut: k = 7 gives
    // 1234567, while k = 99999 gives 12345699999, which is 3755765407 after the cut to 32 bits.
    for (int64_t k = 0; k < 1000000 && n < 0; ++k)
        if (int64_t(uint32_t(std::stoull("123456" + std::to_string(k)))) == a.ObjectID())
            n = k;
    ASSERT_GE(n, 0);
    EXPECT_EQ(b.ObjectID(), int64_t(uint32_t(std::stoull("123456" + std::to_string(n + 1)))));

    // The shift binds tighter than the bitwise or, so the tick is 8589934591, whose low 32 bits
    // are all ones. With counter digits appended, the number is far beyond 32 bits, and the
    // identifier must still come out non-negative and within the unsigned range.
    clock.setTick(uint64_t(1) << 32 | 4294967295u);   // the tick count is 32 bits and wraps
    const int64_t id = NewObjectID();
    EXPECT_GE(id, 0);
    EXPECT_LE(id, int64_t(UINT32_MAX));
}

// The restore folder is a setting shared by the whole process. Each test points it into its own
// temporary directory before loading, and clears it afterwards so that no later test inherits the
// path.
class ObjectStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::core::Dispatcher::main().bindToCurrentThread();
        DrawObjectEnvironment().RestoreFolder = dir.file("restored");
    }
    void TearDown() override { DrawObjectEnvironment().RestoreFolder.clear(); }
    plat::core::TempDir dir{"board_stream"};
};

// Assign is called on the concrete type, so a kind that turns two corners into an outline does so
// here. The default colour has three different bytes, which makes a swapped byte order visible,
// and 2.5 is exact as a float.
template <class T>
std::unique_ptr<T> polygonObject(TvgPolygon pts, TColor color = 0x00332211, float thickness = 2.5f)
{
    auto o = std::make_unique<T>();
    o->Assign(pts);
    o->setColor(color);
    o->setThickness(thickness);
    return o;
}

// The common record is 8 bytes of identifier, 4 of tag, 1 of visibility, 4 of colour, 4 of
// thickness and 4 of point count, 25 in all, then 8 per point: three points make 49 bytes. The tag
// is a parameter because an accent's snapshot carries the pen's tag.
Bytes polygonBytes(const TCustomDrawObject& o, int32_t tag, bool visible, int32_t color, float thickness,
                   const TvgPolygon& pts)
{
    Bytes b;
    b.i64(o.ObjectID()).i32(tag).u8(visible ? 1 : 0).i32(color).f32(thickness).i32(int32_t(pts.size()));
    for (const TvgPoint& p : pts)
        b.pt(p.x, p.y);
    return b;
}

TEST_F(ObjectStream, PolygonKindsByteForByteAndBack)
{
    const TvgPolygon stroke = {{1.5f, 2}, {-3, 4.25f}, {100, 200}};
    std::vector<std::unique_ptr<TCustomDrawPolygonObject>> objects;
    objects.push_back(polygonObject<TCustomDrawObject_Pen>(stroke));
    objects.push_back(polygonObject<TCustomDrawObject_Marker>(stroke));
    objects.push_back(polygonObject<TCustomDrawObject_Brush>(stroke));
    objects.push_back(polygonObject<TCustomDrawObject_Line>({{0, 0}, {10, 5}}));
    objects.push_back(polygonObject<TCustomDrawObject_Rectangle>({{10, 10}, {50, 30}}));
    objects.push_back(polygonObject<TCustomDrawObject_Ellipse>({{0, 0}, {40, 20}}));
    // One hidden object makes sure the visibility byte is really written and read, not fixed at 1.
    objects[1]->setVisible(false);
    const int32_t tags[] = {1, 2, 3, 4, 5, 6};
    for (size_t i = 0; i < objects.size(); ++i) {
        auto& o = *objects[i];
        SCOPED_TRACE(o.ObjectType());
        EXPECT_EQ(o.ObjectType(), tags[i]);
        // The points are taken from the object and not from the input, since the rectangle and the
        // ellipse store more points than the two corners they were given.
        const Bytes expected = polygonBytes(o, tags[i], o.Visible(), 0x00332211, 2.5f, o.Polygon());
        EXPECT_EQ(saved(o), expected.b);
        EXPECT_EQ(o.ToStream()->Bytes(), expected.b);   // the snapshot has the same layout

        auto copy = NewDrawObjectOfTag(tags[i]);
        TMemoryStream s(expected.b);
        copy->LoadFromStream(s);
        // Records have no length of their own, so a reader must stop exactly at the end of its
        // record or whatever follows would be misread.
        EXPECT_EQ(s.Remaining(), 0);
        // The copy got a fresh identifier when it was created; loading must replace it with the
        // stored one.
        EXPECT_EQ(copy->ObjectID(), o.ObjectID());
        EXPECT_EQ(copy->Visible(), o.Visible());
        EXPECT_EQ(saved(*copy), expected.b);
    }
    // A rectangle is four corners with the first repeated to close it. An ellipse is a start point
    // plus four cubic curves of three points each, 1 + 4 * 3 = 13.
    EXPECT_EQ(objects[4]->Polygon().size(), 5u);
    EXPECT_EQ(objects[5]->Polygon().size(), 13u);
}

TEST_F(ObjectStream, VectorStoresFillBetweenThicknessAndCount)
{
    TCustomDrawObject_Vector v;
    v.Assign(TvgPathData("M 0,0 L 10,0 C 10,5 5,10 0,10 Z"));
    v.setColor(0x00ABCDEF);
    v.setThickness(3);
    v.setFill(true);
    Bytes expected;
    // The path has six points: one for the move, one for the line, three for the curve and one for
    // the close. Each is stored as a 4-byte kind (0 move, 1 line, 2 curve, 3 close) and its
    // coordinates; the close carries the start point.
    expected.i64(v.ObjectID()).i32(7).u8(1).i32(0x00ABCDEF).f32(3).u8(1).i32(6);
    expected.i32(0).pt(0, 0).i32(1).pt(10, 0).i32(2).pt(10, 5).i32(2).pt(5, 10).i32(2).pt(0, 10).i32(3).pt(0, 0);
    const auto bytes = saved(v);
    EXPECT_EQ(bytes, expected.b);
    // Offset 21 is 8 + 4 + 1 + 4 + 4, the first byte after the thickness, so the fill flag is
    // checked in place independently of the helper.
    EXPECT_EQ(bytes[21], 1);
    TCustomDrawObject_Vector back;
    TMemoryStream s(bytes);
    back.LoadFromStream(s);
    EXPECT_TRUE(back.Fill());
    EXPECT_EQ(back.PathData(), v.PathData());
    EXPECT_EQ(saved(back), bytes);
}

TEST_F(ObjectStream, PictureCarriesItsFileMovieOnlyItsNameAccentNothing)
{
    const std::string file = dir.file("photo.png");
    // Not a decodable picture, and it contains a zero byte: the file must travel as raw bytes,
    // neither parsed into something else nor cut at the zero.
    const std::vector<uint8_t> content = {0x89, 'P', 'N', 'G', 0, 1, 2, 3, 250};
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), long(content.size()));

    TCustomDrawObject_Image pic;
    pic.Assign(file, {10, 20, 110, 70});
    Bytes head;
    // The rectangle is stored as its four corners, from the top left by way of the top right, and
    // the name as a count of UTF-16 units followed by the units.
    head.i64(pic.ObjectID()).i32(8).u8(1).utf16(plat::gfx::toUtf16(file)).i32(4).pt(10, 20).pt(110, 20).pt(110, 70).pt(10, 70);
    Bytes full = head;
    // The saved form appends a 64-bit size and the file's bytes to what the snapshot holds.
    full.i64(int64_t(content.size())).bytes(content);
    EXPECT_EQ(saved(pic), full.b);
    EXPECT_EQ(pic.ToStream()->Bytes(), head.b);   // snapshots never hold file bytes

    TCustomDrawObject_Image back;
    TMemoryStream s(full.b);
    back.LoadFromStream(s);
    // The stored name is a full path, but only its last part is used, under the restore folder;
    // the original file is left where it is.
    EXPECT_EQ(back.Filename(), dir.file("restored") + "/photo.png");
    std::string restored;
    ASSERT_TRUE(plat::core::readFile(back.Filename(), restored));
    EXPECT_EQ(std::vector<uint8_t>(restored.begin(), restored.end()), content);
    EXPECT_EQ(back.Corners(), pic.Corners());

    const std::string clip = dir.file("clip.avi");
    std::ofstream(clip) << "not decodable";
    TCustomDrawObject_Movie movie;
    movie.Assign(clip, {0, 0, 64, 36});
    Bytes mv;
    mv.i64(movie.ObjectID()).i32(9).u8(1).utf16(plat::gfx::toUtf16(clip)).i32(4).pt(0, 0).pt(64, 0).pt(64, 36).pt(0, 36);
    EXPECT_EQ(saved(movie), mv.b);
    EXPECT_EQ(movie.ToStream()->Bytes(), mv.b);

    TCustomDrawObject_Accent accent;
    accent.setThickness(4);
    accent.Assign({{0, 0}, {10, 10}});
    // Saving an accent writes no bytes at all, so loading one has to accept an empty stream
    // without failing, while its snapshot is still complete.
    EXPECT_TRUE(saved(accent).empty());
    TMemoryStream none;
    accent.LoadFromStream(none);
    EXPECT_EQ(accent.ToStream()->Bytes(), polygonBytes(accent, 1, true, 0, 4, {{0, 0}, {10, 10}}).b);   // the pen's layout
}

TEST_F(ObjectStream, PictureRestoreStaysInItsFolderAndReplacesNothing)
{
    const std::string folder = dir.file("restored");
    std::filesystem::create_directories(folder);
    plat::core::writeFile(folder + "/taken.png", "keep me");
    // The link points to a file that does not exist. A check that follows links would take the
    // name for free, and the write would then create outside.png beyond the folder.
    std::filesystem::create_symlink(dir.file("outside.png"), folder + "/link.png");
    // a name that is taken gets one unique name of its own: its stem, six random characters, its
    // extension
    struct Case { std::u16string stored; std::string expected; std::string taken; };
    // The cases share one folder and depend on their order: the third restores c.png, so the last
    // finds that name taken, and the two dots fall back to "picture" before the name ending in a
    // slash needs the same fallback.
    const Case cases[] = {
        {u"..\\..\\x.png", "x.png", ""},
        {u"/etc/passwd", "passwd", ""},
        {u"a/b\\c.png", "c.png", ""},
        {u"C:\\Users\\me\\Pictures\\kid.jpg", "kid.jpg", ""},
        {u"..", "picture", ""},
        {u"dir/", "", "picture ("},   // after the one above
        {u"taken.png", "", "taken (.png"},
        {u"link.png", "", "link (.png"},
        {u"c.png", "", "c (.png"},
    };
    std::set<std::string> names;
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::gfx::toUtf8(c.stored));
        Bytes b;
        b.i64(42).i32(8).u8(1).utf16(c.stored).i32(4).pt(0, 0).pt(1, 0).pt(1, 1).pt(0, 1).i64(3).u8('a').u8('b').u8('c');
        TCustomDrawObject_Image pic;
        TMemoryStream s(b.b);
        pic.LoadFromStream(s);
        const std::filesystem::path got = pic.Filename();
        EXPECT_EQ(got.parent_path().string(), folder);
        const std::string name = got.filename().string();
        if (c.taken.empty()) {
            EXPECT_EQ(name, c.expected);
        } else {
            // The pattern marks where the random part goes. For "c (.png", open is 3 and the full
            // name has 7 + 7 = 14 characters: "c (", six random ones, ")" and ".png".
            const size_t open = c.taken.find('(') + 1;
            ASSERT_EQ(name.size(), c.taken.size() + 7);   // six characters and ")"
            EXPECT_EQ(name.substr(0, open), c.taken.substr(0, open));
            EXPECT_EQ(name.substr(open + 6), ")" + c.taken.substr(open));
        }
        // No two restored pictures may share a file, or a later one would overwrite an earlier
        // one.
        EXPECT_TRUE(names.insert(name).second);
        std::string content;
        ASSERT_TRUE(plat::core::readFile(pic.Filename(), content));
        EXPECT_EQ(content, "abc");
    }
    std::string kept;
    ASSERT_TRUE(plat::core::readFile(folder + "/taken.png", kept));
    EXPECT_EQ(kept, "keep me");
    EXPECT_FALSE(std::filesystem::exists(dir.file("outside.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.png")));

    // an empty name restores no file
    Bytes b;
    b.i64(43).i32(8).u8(1).utf16(u"").i32(0).i64(0);
    TCustomDrawObject_Image pic;
    TMemoryStream s(b.b);
    pic.LoadFromStream(s);
    EXPECT_TRUE(pic.Filename().empty());
}

TEST_F(ObjectStream, APictureLargerThanABoardPictureMayBeIsLeftOutAndTheStreamReadsOn)
{
    // A few bytes can claim a picture that decodes to hundreds of megabytes at every paint.
    struct Case { uint32_t w, h; bool kept; };
    // 4096 x 4096 is 16777216 pixels and is still accepted; one more column is refused. 65535 x
    // 65535 is 4294836225, which no longer fits a signed 32-bit product, so an overflow in the
    // size check would show up here.
    const Case cases[] = {{4096, 4096, true}, {3840, 2160, true}, {4097, 4096, false}, {6000, 5600, false},
                          {65535, 65535, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const std::vector<uint8_t> png = board_test::pngHeader(c.w, c.h);
        Bytes b;
        b.i64(45).i32(8).u8(1).utf16(u"big.png").i32(4).pt(0, 0).pt(100, 0).pt(100, 80).pt(0, 80);
        // The trailing number is a marker behind the record. It can be read back only if the
        // reader steps over the picture's bytes even when it refuses the picture.
        b.i64(int64_t(png.size())).bytes(png).i32(0x12345678);   // and what follows the record
        TCustomDrawObject_Image pic;
        TMemoryStream s(b.b);
        ASSERT_NO_THROW(pic.LoadFromStream(s));
        EXPECT_EQ(s.ReadInt32(), 0x12345678);
        EXPECT_EQ(pic.Corners().size(), 4u);   // the object itself is read
        // A refused picture shows as an empty file name, not as an error: the rest of a drawing
        // must not be lost because of it.
        EXPECT_EQ(!pic.Filename().empty(), c.kept);
    }
}

TEST_F(ObjectStream, PicturesGoToAPrivateFolderOfTheRunAndNeverIntoAFolderThatIsNotOurs)
{
    // without a folder of its own the board makes one for this run, closed to others
    plat::core::TempDir runtime("runtime");
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    // SetUp has named a folder; emptying the setting is what makes the board create its own, here
    // below the runtime directory set above.
    DrawObjectEnvironment().RestoreFolder.clear();
    Bytes b;
    b.i64(44).i32(8).u8(1).utf16(u"photo.png").i32(4).pt(0, 0).pt(1, 0).pt(1, 1).pt(0, 1).i64(3).u8('a').u8('b').u8('c');
    TCustomDrawObject_Image pic;
    TMemoryStream s(b.b);
    pic.LoadFromStream(s);
    const std::filesystem::path folder = std::filesystem::path(pic.Filename()).parent_path();
    EXPECT_EQ(folder.parent_path(), std::filesystem::path(runtime.path()));
    EXPECT_NE(folder.filename().string(), "lumi-board-pictures");   // not a name to guess
    EXPECT_TRUE(plat::core::isOwnFolder(folder.string(), true));
    ::unsetenv("XDG_RUNTIME_DIR");

    // a folder given as a link to another is not ours: nothing is written
    const std::string elsewhere = dir.file("elsewhere");
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, dir.file("link"));
    DrawObjectEnvironment().RestoreFolder = dir.file("link");
    TCustomDrawObject_Image other;
    // The first stream has been read already, so the same bytes need a new one.
    TMemoryStream again(b.b);
    // The link leads to an ordinary folder made by this test, so being a link is reason enough to
    // refuse it. The failure arrives as the same exception as a malformed stream.
    EXPECT_THROW(other.LoadFromStream(again), EReadError);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST_F(ObjectStream, BadStreamsFailAndLeaveTheObjectAsItWas)
{
    auto pen = polygonObject<TCustomDrawObject_Pen>({{1, 2}, {3, 4}});
    const auto good = saved(*pen);

    // The snapshot covers the identifier as well as the contents, so a reader that stores fields
    // while it parses fails here: everything has to be read and checked before the object changes.
    auto unchanged = [](TCustomDrawObject& o, const std::vector<uint8_t>& bytes) {
        const auto before = o.ToStream()->Bytes();
        TMemoryStream s(bytes);
        EXPECT_THROW(o.LoadFromStream(s), EReadError);
        EXPECT_EQ(o.ToStream()->Bytes(), before);
    };
    // cut at every length
    for (size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        TCustomDrawObject_Pen target;
        unchanged(target, std::vector<uint8_t>(good.begin(), good.begin() + long(n)));
    }
    // The tag picks the object that reads, while the bytes carry a tag of their own, so the two
    // can disagree. Counts and sizes have to be compared with what remains before memory is
    // reserved: INT32_MAX points would need about 16 GiB, and an allocation failure is not the
    // exception expected.
    struct Case { const char* what; int32_t tag; Bytes bytes; };
    const Case cases[] = {
        {"negative point count", 1, Bytes().i64(1).i32(1).u8(1).i32(0).f32(1).i32(-1)},
        {"point count beyond the stream", 1, Bytes().i64(1).i32(1).u8(1).i32(0).f32(1).i32(INT32_MAX).pt(1, 1)},
        {"another kind's tag", 1, Bytes().i64(1).i32(2).u8(1).i32(0).f32(1).i32(0)},
        {"unknown path point kind", 7, Bytes().i64(1).i32(7).u8(1).i32(0).f32(1).u8(0).i32(1).i32(4).pt(0, 0)},
        {"vector count beyond the stream", 7, Bytes().i64(1).i32(7).u8(1).i32(0).f32(1).u8(0).i32(1000000)},
        {"huge name length", 8, Bytes().i64(1).i32(8).u8(1).i32(INT32_MAX).u8('a').u8(0)},
        {"negative name length", 8, Bytes().i64(1).i32(8).u8(1).i32(-5)},
        {"huge picture size", 8, Bytes().i64(1).i32(8).u8(1).utf16(u"p.png").i32(0).i64(INT64_MAX).u8(1)},
        {"negative picture size", 8, Bytes().i64(1).i32(8).u8(1).utf16(u"p.png").i32(0).i64(-1)},
        {"picture size one beyond", 8, Bytes().i64(1).i32(8).u8(1).utf16(u"p.png").i32(0).i64(3).u8(1).u8(2)},
        {"movie corner count beyond", 9, Bytes().i64(1).i32(9).u8(1).utf16(u"m.avi").i32(5).pt(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = NewDrawObjectOfTag(c.tag);
        unchanged(*o, c.bytes.b);
    }
    // The three bad picture sizes come after a valid name, so this shows that no partial file was
    // left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("restored") + "/p.png"));
}

TEST(ObjectGeometry, RectanglesEllipsesScaleAndRotation)
{
    TCustomDrawObject_Rectangle rect;
    rect.Assign({{10, 10}, {50, 30}});
    rect.setThickness(4);
    EXPECT_EQ(rect.Polygon(), (TvgPolygon{{10, 10}, {50, 10}, {50, 30}, {10, 30}, {10, 10}}));
    // The bounds grow by half the thickness on each side: 10 - 2 = 8 and 50 + 2 = 52.
    EXPECT_EQ(rect.BoundRect(), (TvgRect{8, 8, 52, 32}));
    // The point is 1 away from the top edge at y = 10, within the half thickness of 2.
    EXPECT_TRUE(rect.ptIn({30, 11}));
    EXPECT_FALSE(rect.ptIn({30, 20}));   // the inside of an outline is not the outline

    TCustomDrawObject_Ellipse ell;
    ell.Assign({{0, 0}, {40, 20}});
    ASSERT_EQ(ell.Polygon().size(), 13u);
    // Indices divisible by three lie on the curve, starting at the left and going over the top to
    // the right and back; the others are control points.
    EXPECT_EQ(ell.Polygon()[0], (TvgPoint{0, 10}));
    EXPECT_EQ(ell.Polygon()[3], (TvgPoint{20, 0}));
    EXPECT_EQ(ell.Polygon()[6], (TvgPoint{40, 10}));
    EXPECT_EQ(ell.Polygon()[12], (TvgPoint{0, 10}));
    // The usual factor for approximating a quarter circle by a cubic curve, times the vertical
    // radius of 10: the control point lies at about y = 4.48.
    EXPECT_FLOAT_EQ(ell.Polygon()[1].y, 10 - 10 * 0.5522847498f);

    TCustomDrawObject_Pen wide;
    wide.Assign({{0, 0}, {100, 10}});
    wide.setThickness(4);
    // Scaling changes the stored points and thickness, so calls add up: the stroke is 200 x 10
    // with thickness 8 when the second one comes.
    wide.setScale({2, 1});
    EXPECT_FLOAT_EQ(wide.Thickness(), 8);
    EXPECT_EQ(wide.Polygon()[1], (TvgPoint{200, 10}));
    wide.setScale({1, 2});
    EXPECT_FLOAT_EQ(wide.Thickness(), 8);   // wider than high: the x factor counts

    TCustomDrawObject_Marker marker;
    marker.Assign({{10, 0}, {20, 0}});
    // With y pointing down, a quarter turn about the origin takes (10, 0) to (0, 10). The
    // comparison allows a small error because the cosine of 90 degrees is not exactly zero in
    // floating point.
    marker.setRotate({0, 0}, 90);
    EXPECT_NEAR(marker.Polygon()[0].x, 0, 1e-5);
    EXPECT_NEAR(marker.Polygon()[0].y, 10, 1e-5);
    EXPECT_NEAR(marker.Polygon()[1].y, 20, 1e-5);
    EXPECT_FLOAT_EQ(marker.Rotate(), 90);
    marker.setRotate({0, 0}, 300);
    EXPECT_FLOAT_EQ(marker.Rotate(), 390);   // not normalised

    // the line tests only its first segment against a rectangle
    const TvgPolygon bent = {{0, 0}, {10, 0}, {50, 50}};
    TCustomDrawObject_Line line;
    TCustomDrawObject_Pen pen;
    // The base class's Assign is named explicitly to get three points into a line, going around
    // any Assign of the line's own.
    line.TCustomDrawPolygonObject::Assign(bent);
    pen.Assign(bent);
    // Holds the end of the second segment and nothing of the first, which is what separates the
    // line from the pen.
    const TvgRect nearEnd{45, 45, 55, 55};
    EXPECT_FALSE(line.RectIn(nearEnd));
    EXPECT_TRUE(pen.RectIn(nearEnd));
    TCustomDrawObject_Line dot;
    dot.TCustomDrawPolygonObject::Assign({{50, 50}});
    // The single point is inside the rectangle, but without a second one there is no segment to
    // test.
    EXPECT_FALSE(dot.RectIn(nearEnd));

    TCustomDrawObject_Vector vec;
    // The path's own bounds, 2 x 1, are stretched to the 20 x 30 target: x by 10 and y by 30, so
    // (2, 1) lands on (30, 40).
    vec.Assign(TvgPathData("M 0,0 L 2,0 L 2,1 Z"), {10, 10, 30, 40});
    EXPECT_EQ(vec.PathData().text(), TvgPathData("M 10,10 L 30,10 L 30,40 Z").text());
    vec.setThickness(2);
    EXPECT_EQ(vec.BoundRect(), (TvgRect{9, 9, 31, 41}));
    vec.Assign(TvgPathData("M 0,5 L 4,5"), {10, 10, 30, 40});   // no height: moved, not divided by zero
    EXPECT_EQ(vec.PathData().text(), TvgPathData("M 10,10 L 30,10").text());
}

TEST(ObjectPainting, PenIsOneHaloPolylineBetweenSaveAndRestore)
{
    plat::gfx::RecordingCanvas rc(200, 100);
    auto pen = polygonObject<TCustomDrawObject_Pen>({{1, 2}, {3, 4}}, 0x00FF0000, 2);
    pen->Drawing(rc, 200, 100);
    const auto& l = rc.lines();
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l.front(), "saveState");
    EXPECT_EQ(l.back(), "restoreState");
    // The halo is the same path at a tenth of the opacity and twice the thickness, drawn in the
    // object's colour. The class-library colour keeps blue in its high byte, so 0x00FF0000 is
    // logged as #FF0000FF.
    EXPECT_EQ(count(l, "drawPath [M1,2 L3,4] 1,2,3,4 o=0.1 stroke=#FF0000FF w=4"), 1);
    EXPECT_EQ(count(l, "drawPath [M1,2 L3,4] 1,2,3,4 o=1 stroke=#FF0000FF w=2 cap=round join=round dash=solid"), 1);
    // The canvas is shared between objects, so a pen, cap or opacity left behind would alter
    // whatever is painted next.
    EXPECT_EQ(rc.state(), plat::gfx::CanvasState{});
}

TEST(ObjectPainting, MarkerDrawsADotThenTwoFillsPerQuad)
{
    plat::gfx::RecordingCanvas rc(200, 100);
    auto one = polygonObject<TCustomDrawObject_Marker>({{10.6f, 20.4f}}, 0, 12);
    one->Drawing(rc, 200, 100);
    // The point rounds to (11, 20), and a radius of 2.5 gives 8.5 to 13.5 and 17.5 to 22.5; the
    // thickness of 12 does not enter.
    EXPECT_EQ(count(rc.lines(), "fillEllipse 8.5,17.5,13.5,22.5 o=0.1"), 1);   // diameter 5 at the rounded point
    EXPECT_EQ(count(rc.lines(), "fillPolygon"), 0);

    rc.clearLog();
    auto three = polygonObject<TCustomDrawObject_Marker>({{10, 10}, {20, 10}, {30, 15}}, 0, 12);
    three->Drawing(rc, 200, 100);
    EXPECT_EQ(count(rc.lines(), "fillEllipse"), 1);
    // Three points make two segments, each a quad filled twice.
    EXPECT_EQ(count(rc.lines(), "fillPolygon"), 4);
    for (const auto& line : rc.lines())
        if (line.rfind("fillPolygon", 0) == 0)
            EXPECT_NE(line.find(" o=0.1 fill=#FF000000"), std::string::npos) << line;

    rc.clearLog();
    // Scaled drawing uses half opacity in place of the tenth used at full size.
    three->ScaleDrawing(rc, 100, 50, {0, 0}, {0.5f, 0.5f});
    for (const auto& line : rc.lines())
        if (line.rfind("fillPolygon", 0) == 0 || line.rfind("fillEllipse", 0) == 0)
            EXPECT_NE(line.find(" o=0.5 "), std::string::npos) << line;
}

TEST(ObjectPainting, BrushNarrowsByAtMostThreeTenthsAndNeverBelowOne)
{
    plat::gfx::RecordingCanvas rc(400, 400);
    TvgPolygon far;
    // Twelve points 30 apart make eleven long segments, standing for a fast stroke.
    for (int i = 0; i < 12; ++i)
        far.push_back({float(i * 30), 0});
    auto brush = polygonObject<TCustomDrawObject_Brush>(far, 0, 10);
    brush->Drawing(rc, 400, 400);
    std::vector<float> widths;
    for (const auto& line : rc.lines()) {
        // Full opacity selects the core lines and leaves out the faint halo ones, giving one width
        // per segment.
        if (line.rfind("drawLine", 0) == 0 && line.find(" o=1 ") != std::string::npos) {
            const size_t w = line.find(" w=");
            widths.push_back(std::stof(line.substr(w + 3)));
        }
    }
    ASSERT_EQ(widths.size(), 11u);
    // Starts at the minimum width, so the first segment is held to the same step limit as the
    // others.
    float previous = 1;
    for (float w : widths) {
        EXPECT_GE(w, 1.0f);
        EXPECT_LE(std::fabs(w - previous), 0.3f + 1e-4f);
        previous = w;
    }
    EXPECT_FLOAT_EQ(widths.front(), 1);   // fast strokes stay thin

    // Points 1 apart stand for a slow stroke. From width 1, at most 0.3 per segment, reaching 7
    // takes 20 segments, and there are 39.
    TvgPolygon slow;
    for (int i = 0; i < 40; ++i)
        slow.push_back({float(i), 0});
    rc.clearLog();
    polygonObject<TCustomDrawObject_Brush>(slow, 0, 10)->Drawing(rc, 400, 400);
    // The last logged line restores the state, so the one before it is the final stroke segment.
    EXPECT_NE(rc.lines()[rc.lines().size() - 2].find(" w=7"), std::string::npos);   // slow ones widen
}

TEST(ObjectPainting, EllipseIsFourTimesFortyOneSamples)
{
    int samples = 0;
    float last = 0;
    // Repeats the painter's kind of loop to show where 41 comes from: forty additions of 0.025 in
    // single precision end just below 1, so one more sample is taken. Counting with an integer
    // would change the number of lines painted.
    for (float t = 0; t < 1; t += 0.025f) {
        ++samples;
        last = t;
    }
    EXPECT_EQ(samples, 41);
    EXPECT_GT(last, 0.9999f);

    plat::gfx::RecordingCanvas rc(200, 200);
    auto ell = polygonObject<TCustomDrawObject_Ellipse>({{10, 10}, {110, 60}}, 0, 3);
    ell->Drawing(rc, 200, 200);
    // Four quarter curves of 41 samples, each drawn once as halo and once as core: 328 lines.
    EXPECT_EQ(count(rc.lines(), "drawLine"), 2 * 4 * 41);
    // The first sample sits on the start point, so its line has no length.
    EXPECT_EQ(count(rc.lines(), "drawLine 10,35 10,35 o=0.1"), 1);   // starts on the left edge, mid-height
}

TEST(ObjectPainting, FilledVectorFillsOnceWithoutHalo)
{
    plat::gfx::RecordingCanvas rc(200, 200);
    TCustomDrawObject_Vector v;
    v.Assign(TvgPathData("M 0,0 L 10,0 L 10,10 Z"));
    v.setFill(true);
    v.setColor(0x0000FF00);
    v.Drawing(rc, 200, 200);
    EXPECT_EQ(count(rc.lines(), "fillPath [M0,0 L10,0 L10,10 Z] 0,0,10,10 o=1 fill=#FF00FF00"), 1);
    EXPECT_EQ(count(rc.lines(), "drawPath"), 0);
    rc.clearLog();
    v.setFill(false);
    v.Drawing(rc, 200, 200);
    // Unlike the pen, an unfilled vector is stroked a single time, with no halo line.
    EXPECT_EQ(count(rc.lines(), "drawPath"), 1);
    EXPECT_EQ(count(rc.lines(), "fillPath"), 0);
}

TEST(ObjectPainting, ObjectsWithTooFewPointsPaintNothing)
{
    // only a stream can make these
    struct Case { int32_t tag; int points; };
    // The tags are the marker, the brush and the ellipse. Twelve points are one short of the
    // thirteen an ellipse needs, so its last curve would read past the end.
    for (Case c : {Case{2, 0}, Case{3, 0}, Case{6, 12}, Case{6, 1}}) {
        SCOPED_TRACE(testing::Message() << c.tag << "/" << c.points);
        Bytes b;
        b.i64(1).i32(c.tag).u8(1).i32(0).f32(3).i32(c.points);
        for (int i = 0; i < c.points; ++i)
            b.pt(float(i), float(i));
        auto o = NewDrawObjectOfTag(c.tag);
        TMemoryStream s(b.b);
        // A low point count is valid in the stream and loads without an error, so painting has to
        // cope with it at full size and scaled.
        o->LoadFromStream(s);
        plat::gfx::RecordingCanvas rc(100, 100, false);
        o->Drawing(rc, 100, 100);
        o->ScaleDrawing(rc, 100, 100, {1, 1}, {2, 2});
        EXPECT_TRUE(rc.lines().empty()) << rc.text();
    }
}

} // namespace
