// Content brought onto the drawing board (pictures, stamps, text, videos), its snapshots, the
// board stream with cut and damaged copies of it, and the navigation thumbnail.
#include "board_fixture.h"
#include "board_test_util.h"

#include "platform/core/temp_dir.h"
#include "platform/gfx/codec.h"
#include "support/media/sample_clip.h"
#include "support/same_pixels.h"
#include "support/scene_picture.h"

#include <cstring>
#include <random>

using namespace board_test;
using test_support::samePixels;
using test_support::scenePicture;

namespace {

class BoardContent : public BoardTest {
protected:
    static void SetUpTestSuite()
    {
        dir = new plat::core::TempDir("board_content");
        picture = dir->file("picture.png");
        // 200 x 100: left half red, right half green
        plat::gfx::Bitmap b(200, 100, 0xFFFF0000u);
        b.clearRect({100, 0, 200, 100}, 0xFF00FF00u);
        ASSERT_TRUE(plat::gfx::writePicture(b, picture));
        clip = dir->file("clip.avi");
        ASSERT_TRUE(test_media::writeSampleClip(clip, 64, 36, 10, 25));
    }
    static void TearDownTestSuite() { delete dir; }
    void TearDown() override
    {
        board.reset();
        plat::core::Dispatcher::main().processPending();
    }

    std::vector<uint8_t> saved()
    {
        TMemoryStream s;
        board->SaveToStream(s);
        return s.Bytes();
    }
    // The board under an area of the scene that shows only part of it, as in the main window: the
    // board is as large as the screen, the area below the toolbar is smaller.
    void showIn(float x, float y, float w, float h)
    {
        board->SetParent(&scene.root());   // off the area before it goes
        area = std::make_unique<plat::scene::Layout>();
        area->setParent(&scene.root());
        area->setBounds(x, y, w, h);
        area->setClipChildren(true);
        board->SetParent(area.get());
    }
    // Pixels of the frames' own look (lines, knob, grip) in b.
    static int framePixels(const plat::gfx::Bitmap& b)
    {
        int n = 0;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) {
                const auto c = b.pixel(x, y);
                n += c == 0xFFA65EBFu || c == 0xFF1072C5u || c == 0xFF000000u;
            }
        return n;
    }

    static plat::core::TempDir* dir;
    static std::string picture;
    static std::string clip;
    std::unique_ptr<plat::scene::Layout> area;   // goes after the board, whose layers it holds
};
plat::core::TempDir* BoardContent::dir = nullptr;
std::string BoardContent::picture;
std::string BoardContent::clip;

TEST_F(BoardContent, EveryAddingOperationMakesThreeEntriesAndLeavesItsObjectSelectedUnderTheSelectTool)
{
    struct Case {
        const char* name;
        std::function<void(TKESTACanvas&)> add;
        const std::type_info& kind;
    };
    const Case cases[] = {
        {"picture", [](TKESTACanvas& b) { EXPECT_TRUE(b.AddImage(picture)); }, typeid(TCustomDrawObject_Image)},
        {"picture in a rectangle", [](TKESTACanvas& b) { EXPECT_TRUE(b.AddImage(picture, {10, 10, 110, 60})); },
         typeid(TCustomDrawObject_Image)},
        {"stamp", [](TKESTACanvas& b) { EXPECT_TRUE(b.AddVector("M 0,0 L 10,0 L 5,8 Z")); },
         typeid(TCustomDrawObject_Vector)},
        {"text", [](TKESTACanvas& b) { b.AddText("Abc", 40, "tahoma"); }, typeid(TCustomDrawObject_Vector)},
        {"movie", [](TKESTACanvas& b) { EXPECT_TRUE(b.AddMovie(clip)); }, typeid(TCustomDrawObject_Movie)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->New();
        board->SetPenTool(cptPen);
        c.add(*board);
        EXPECT_EQ(board->UndoCount(), 3);
        EXPECT_EQ(board->PenTool(), cptSelect);
        ASSERT_EQ(board->Objects().size(), 1u);
        EXPECT_EQ(typeid(*board->Objects()[0]), c.kind);
        ASSERT_EQ(board->Selections().size(), 1u);
        EXPECT_EQ(board->Selections()[0]->DrawObjectList()[0], board->Objects()[0]);
        EXPECT_EQ(board->DeleteButton()->parent(), board->Selections()[0]);
        EXPECT_EQ(board->Selections()[0]->PlayButton() != nullptr && board->Selections()[0]->PlayButton()->visible(),
                  c.kind == typeid(TCustomDrawObject_Movie));
    }
}

TEST_F(BoardContent, APictureIsFittedAtItsAspectCentredAndOnlyTheThirdUndoHidesIt)
{
    ASSERT_TRUE(board->AddImage(picture));
    TCustomDrawObject* img = board->Objects()[0];
    board->ClearSelection();
    const TvgRect r = img->BoundRect();
    // 200 x 100 fits 312 x 212 as it is, centred in 400 x 300
    EXPECT_NEAR(r.left, 100, 0.5);
    EXPECT_NEAR(r.top, 100, 0.5);
    EXPECT_NEAR(r.width(), 200, 0.5);
    EXPECT_NEAR(r.height(), 100, 0.5);
    EXPECT_TRUE(isRed(board->DrawBitmap().pixel(150, 150)));
    EXPECT_EQ(board->DrawBitmap().pixel(250, 150), 0xFF00FF00u);

    board->Undo();
    EXPECT_TRUE(img->Visible());
    board->Undo();
    EXPECT_TRUE(img->Visible());
    board->Undo();
    EXPECT_FALSE(img->Visible());
    EXPECT_EQ(alphaAt(board->DrawBitmap(), 150, 150), 0);
}

TEST_F(BoardContent, MissingFilesAndBadPathTextChangeNothingNotEvenTheTool)
{
    const int tools = toolEvents;
    EXPECT_FALSE(board->AddImage(dir->file("none.png")));
    EXPECT_FALSE(board->AddImage(dir->file("none.png"), {0, 0, 10, 10}));
    EXPECT_FALSE(board->AddMovie(dir->file("none.avi")));
    EXPECT_FALSE(board->AddVector("not a path"));
    // a file that holds no picture
    const std::string junk = dir->file("junk.png");
    FILE* f = fopen(junk.c_str(), "wb");
    fputs("no picture here", f);
    fclose(f);
    EXPECT_FALSE(board->AddImage(junk));
    EXPECT_EQ(toolEvents, tools);
    EXPECT_EQ(board->PenTool(), cptPen);
    EXPECT_TRUE(board->Objects().empty());
    EXPECT_EQ(board->UndoCount(), 0);
}

// A text box confirmed empty or blank has nothing to show: no object, no entry; the tool and an
// open frame stay.
TEST_F(BoardContent, ATextWithNothingToShowMakesNoObjectAndNoEntry)
{
    stroke(cptPen, {50, 150}, {350, 150});
    board->SetPenTool(cptSelect);
    click(200, 150);
    ASSERT_EQ(board->Selections().size(), 1u);
    const int undo = board->UndoCount(), tools = toolEvents;
    for (const char* text : {"", "   ", "\t"}) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        EXPECT_FALSE(board->AddText(text, 40, "tahoma"));
        EXPECT_EQ(board->Objects().size(), 1u);
        EXPECT_EQ(board->UndoCount(), undo);
        EXPECT_EQ(toolEvents, tools);
        EXPECT_EQ(board->Selections().size(), 1u);
    }
    EXPECT_TRUE(board->AddText(" a ", 40, "tahoma"));
    EXPECT_EQ(board->Objects().size(), 2u);
    EXPECT_EQ(board->UndoCount(), undo + 3);
}

TEST_F(BoardContent, ASecondMovieReplacesTheFirstAndTheHistoryNeverReachesTheFreedOne)
{
    ASSERT_TRUE(board->AddMovie(clip));
    EXPECT_TRUE(board->MovieLayer());
    ASSERT_TRUE(board->AddMovie(clip, {0, 0, 64, 36}));
    EXPECT_EQ(countOf<TCustomDrawObject_Movie>(), 1);
    EXPECT_EQ(board->UndoCount(), 3);   // the first movie's entries went with it
    for (int i = 0; i < 4; ++i)
        board->Undo();
    EXPECT_FALSE(board->Objects()[0]->Visible());
    for (int i = 0; i < 4; ++i)
        board->Redo();
    EXPECT_TRUE(board->Objects()[0]->Visible());
    EXPECT_EQ(board->UndoCount(), 3);
}

TEST_F(BoardContent, AStreamWithMoreThanOneMovieIsRefusedAndKeepsTheFirst)
{
    ASSERT_TRUE(board->AddMovie(clip, {0, 0, 64, 36}));
    board->ClearSelection();
    const std::vector<uint8_t> one = saved();
    // the head up to the object count, then the movie record many times over
    TMemoryStream probe(one);
    probe.SetPosition(24);
    ASSERT_EQ(probe.ReadInt32(), 1);
    const size_t from = size_t(probe.Position());
    ASSERT_EQ(probe.ReadInt32(), tagMovie);
    TCustomDrawObject_Movie skip;
    skip.LoadFromStream(probe);
    const std::vector<uint8_t> record(one.begin() + ptrdiff_t(from), one.begin() + ptrdiff_t(probe.Position()));
    std::vector<uint8_t> many(one.begin(), one.begin() + ptrdiff_t(from));
    const int32_t count = 500;
    std::memcpy(many.data() + 24, &count, 4);
    for (int i = 0; i < count; ++i)
        many.insert(many.end(), record.begin(), record.end());
    many.insert(many.end(), one.begin() + ptrdiff_t(probe.Position()), one.end());

    TMemoryStream s(many);
    EXPECT_THROW(board->LoadFromStream(s), EReadError);
    EXPECT_EQ(countOf<TCustomDrawObject_Movie>(), 1);
    EXPECT_EQ(board->Objects().size(), 1u);
    EXPECT_TRUE(board->MovieLayer());
}

TEST_F(BoardContent, TextWiderThanHalfTheBoardIsSqueezedIntoHalfItsWidthAndHeight)
{
    board->AddText("A long line of text that is much wider than the board", 40, "tahoma");
    board->ClearSelection();
    const TvgRect wide = board->Objects()[0]->BoundRect();
    EXPECT_LE(wide.width(), kBoardW / 2 + board->PenWidth() + 1);   // bounds hold the stroke width
    EXPECT_GT(wide.width(), kBoardW / 2 - 10);
    EXPECT_NEAR((wide.left + wide.right) / 2, kBoardW / 2, 1);
    EXPECT_GT(inkIn(board->DrawBitmap(), 100, 100, 300, 200), 100);

    board->New();
    board->AddText("", 40, "tahoma");   // an empty entry is passed on by the main window: nothing
    EXPECT_EQ(board->UndoCount(), 0);
    EXPECT_TRUE(board->Objects().empty());
    EXPECT_EQ(inkIn(board->DrawBitmap(), 0, 0, kBoardW, kBoardH), 0);

    board->New();
    board->AddText("Tall", 400, "tahoma");
    board->ClearSelection();
    EXPECT_LE(board->Objects()[0]->BoundRect().height(), kBoardH / 2 + board->PenWidth() + 1);
}

// Saved and printed pictures are the board's snapshot: every object is in it, also one held in a
// frame (just placed, selected, or under the move tool) and one above a movie, where the frame
// shows it, and nothing of the frames themselves.
TEST_F(BoardContent, TheBoardSnapshotHoldsFramedObjectsWithoutTheirFramesAndTheAreaSnapshotCopiesTheScene)
{
    board->SetBackgoundColor(0x0000FFFF);   // yellow
    stroke(cptPen, {50, 150}, {350, 150}, 30);
    plat::gfx::Bitmap snap = board->Snapshot();
    ASSERT_EQ(snap.width(), kBoardW);
    ASSERT_EQ(snap.height(), kBoardH);
    EXPECT_TRUE(isBlue(snap.pixel(200, 150)));
    EXPECT_EQ(snap.pixel(200, 50), 0xFFFFFF00u);

    struct Case {
        const char* name;
        std::function<void()> hold;
        TvgPoint blue;       // where the line is shown then
        bool frameShown;     // the move tool's frames show nothing of their own
    };
    const Case cases[] = {
        {"clicked with the select tool", [&] { board->SetPenTool(cptSelect); click(200, 150); }, {200, 150}, true},
        {"taken in a band", [&] { board->SetPenTool(cptSelect); drag({{20, 120}, {380, 180}}); }, {200, 150}, true},
        {"under the move tool", [&] { board->SetPenTool(cptMove); }, {200, 150}, false},
        {"moved in its frame",
         [&] {
             board->SetPenTool(cptSelect);
             click(200, 150);
             TCustomSelection* f = board->Selections()[0];
             f->setPosition({f->position().x, f->position().y + 60});
         },
         {200, 210},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->SetPenTool(cptPen);
        board->ClearSelection();
        c.hold();
        ASSERT_FALSE(board->Selections().empty());
        snap = board->Snapshot();
        EXPECT_TRUE(isBlue(snap.pixel(int(c.blue.x), int(c.blue.y))));
        EXPECT_EQ(framePixels(snap), 0);
        if (c.frameShown) {
            EXPECT_GT(framePixels(scenePicture(scene)), 0) << "the frame is shown on the board";
        }
    }
    board->SetPenTool(cptPen);
    board->Undo();   // the move

    // a picture just placed is held in its frame; a line above a movie is on the drawing layer
    ASSERT_TRUE(board->AddImage(picture, {100, 200, 200, 250}));
    snap = board->Snapshot();
    EXPECT_TRUE(isRed(snap.pixel(120, 225)));
    EXPECT_EQ(snap.pixel(180, 225), 0xFF00FF00u);
    ASSERT_TRUE(board->AddMovie(clip, {300, 10, 364, 46}));
    board->ClearSelection();
    stroke(cptPen, {50, 100}, {350, 100}, 30);
    ASSERT_TRUE(isBlue(board->DrawingLayer()->bitmap().pixel(200, 100)));
    EXPECT_TRUE(isBlue(board->Snapshot().pixel(200, 100)));

    board->ClearSelection();
    const plat::gfx::Bitmap area = board->Snapshot({190.4f, 140, 240.9f, 170.5f});
    EXPECT_EQ(area.width(), 50);    // 50.5 rounds to even
    EXPECT_EQ(area.height(), 30);   // 30.5 too
    EXPECT_TRUE(isBlue(area.pixel(10, 10)));
    EXPECT_EQ(area.pixel(10, 25), 0xFFFFFF00u);
}

// Saving writes the whole board, also the part its area does not show; opening that file again
// puts it back exactly where it was, however often, also when a piece was still selected at the
// save.
TEST_F(BoardContent, ASavedPictureOpensInPlaceTimeAfterTimeWithTheSelectedPieceInIt)
{
    showIn(0, 37, kBoardW, kBoardH - 37);   // the area shows the board's top 263 rows
    board->SetBackgoundColor(0x0000FFFF);   // yellow
    stroke(cptPen, {50, 37 + 100}, {350, 37 + 100}, 30);
    ASSERT_TRUE(board->AddImage(picture, {100, 150, 200, 200}));   // placed: selected in its frame
    ASSERT_EQ(board->Selections().size(), 1u);
    const plat::gfx::Bitmap first = board->Snapshot();
    ASSERT_EQ(first.width(), kBoardW);
    ASSERT_EQ(first.height(), kBoardH);
    EXPECT_TRUE(isBlue(first.pixel(200, 100)));
    EXPECT_TRUE(isRed(first.pixel(120, 175)));
    EXPECT_EQ(first.pixel(180, 175), 0xFF00FF00u);
    EXPECT_EQ(framePixels(first), 0);

    const std::string file = dir->file("saved.png");
    plat::gfx::Bitmap saved = first;
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE("opened " + std::to_string(i) + " times");
        ASSERT_TRUE(plat::gfx::writePicture(saved, file));
        ASSERT_TRUE(board->setBackground(file));
        EXPECT_EQ(board->BackgroundRect(), (TvgRect{0, 0, float(kBoardW), float(kBoardH)}));
        saved = board->Snapshot();
        ASSERT_TRUE(samePixels(saved, first));
    }
    // and the board shows it where it was drawn
    const plat::gfx::Bitmap shown = scenePicture(scene);
    EXPECT_TRUE(isRed(shown.pixel(120, 37 + 175)));
    EXPECT_TRUE(isBlue(shown.pixel(200, 37 + 100)));
}

// An opened picture is fitted into the area that shows the board, whole and centred, whatever part
// of the board that area shows.
TEST_F(BoardContent, AnOpenedPictureFitsTheAreaThatShowsTheBoard)
{
    constexpr plat::gfx::Color32 kBorder = 0xFF0000FFu, kInside = 0xFF00FF00u;
    plat::gfx::Bitmap big(3000, 2000, kBorder);
    big.clearRect({150, 150, 2850, 1850}, kInside);   // a border of a twentieth all round
    const std::string file = dir->file("big.png");
    ASSERT_TRUE(plat::gfx::writePicture(big, file));
    struct Case {
        const char* name;
        float x, y, w, h;   // the area in the scene
    };
    const Case cases[] = {
        {"all of the board", 0, 0, float(kBoardW), float(kBoardH)},
        {"maximised: less the toolbar", 0, 37, float(kBoardW), float(kBoardH - 37)},
        {"a small window", 30, 40, 200, 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showIn(c.x, c.y, c.w, c.h);
        ASSERT_TRUE(board->setBackground(file));
        const float w = c.w, h = c.h;
        const TvgRect r = board->BackgroundRect();
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, w);
        EXPECT_LE(r.bottom, h);
        EXPECT_TRUE(r.width() >= w - 1 || r.height() >= h - 1) << "fitted, not only shrunk";
        EXPECT_NEAR(r.left, w - r.right, 1);   // centred
        EXPECT_NEAR(r.top, h - r.bottom, 1);
        // the border shows on all four sides, on the screen and in the saved picture
        const plat::gfx::Bitmap shown = scenePicture(scene);
        const plat::gfx::Bitmap snap = board->Snapshot();   // the whole board
        ASSERT_EQ(snap.width(), kBoardW);
        ASSERT_EQ(snap.height(), kBoardH);
        const int cx = int((r.left + r.right) / 2), cy = int((r.top + r.bottom) / 2);
        const std::pair<int, int> borders[] = {
            {cx, int(r.top)}, {cx, int(r.bottom) - 1}, {int(r.left), cy}, {int(r.right) - 1, cy}};
        for (auto [x, y] : borders) {
            EXPECT_EQ(snap.pixel(x, y), kBorder) << x << "," << y;
            EXPECT_EQ(shown.pixel(int(c.x) + x, int(c.y) + y), kBorder) << x << "," << y;
        }
        EXPECT_EQ(snap.pixel(cx, cy), kInside);
    }
}

// The board is the same board at every window size: drawn while the area showed all of it, saved
// after the area shrank, it holds every object, also those the area no longer shows; opened at a
// third size it comes back in place, and saved again it is the same picture to the pixel.
TEST_F(BoardContent, TheWholeBoardIsSavedAtAnyAreaSizeAndOpensBackExactlyAtAnother)
{
    struct Area {
        float x, y, w, h;
    };
    const std::pair<Area, Area> cases[] = {
        {{0, 37, 160, 120}, {30, 40, 250, 200}},
        {{30, 40, 250, 200}, {0, 0, float(kBoardW), float(kBoardH)}},
        {{10, 10, 60, 50}, {0, 37, float(kBoardW), float(kBoardH - 37)}},
    };
    const std::string file = dir->file("whole.png");
    for (const auto& [saveIn, openIn] : cases) {
        SCOPED_TRACE(std::to_string(int(saveIn.w)) + " then " + std::to_string(int(openIn.w)));
        showIn(0, 0, kBoardW, kBoardH);   // maximised: the area shows all of the board
        board->setBackground(plat::gfx::Bitmap(60, 40, 0xFF336699u));   // a small picture, centred
        stroke(cptPen, {300, 250}, {390, 290}, 10);                      // at the lower right
        stroke(cptMarker, {20, 20}, {120, 60}, 10);
        ASSERT_TRUE(board->AddImage(picture, {250, 20, 350, 70}));       // selected in its frame
        showIn(saveIn.x, saveIn.y, saveIn.w, saveIn.h);
        const plat::gfx::Bitmap first = board->Snapshot();
        ASSERT_EQ(first.width(), kBoardW);
        ASSERT_EQ(first.height(), kBoardH);
        EXPECT_TRUE(isBlue(first.pixel(345, 270)));                     // what the area no longer shows
        EXPECT_EQ(first.pixel(200, 150), 0xFF336699u);                  // the picture where it was
        EXPECT_TRUE(isRed(first.pixel(270, 45)));
        EXPECT_EQ(first.pixel(5, 295), 0xFFFFFFFFu);
        ASSERT_TRUE(plat::gfx::writePicture(first, file));

        showIn(openIn.x, openIn.y, openIn.w, openIn.h);
        ASSERT_TRUE(board->setBackground(file));
        EXPECT_EQ(board->BackgroundRect(), (TvgRect{0, 0, float(kBoardW), float(kBoardH)}));
        EXPECT_TRUE(samePixels(board->Snapshot(), first));
    }
}

// Objects that zooming or panning put beyond the board's edges are saved too: the picture grows
// to hold them.
TEST_F(BoardContent, ASavedBoardHoldsObjectsMovedBeyondItsEdges)
{
    stroke(cptPen, {50, 150}, {350, 150}, 30);
    board->SetPenTool(cptMove);
    board->PanBy(-120, 0);   // the line now starts beyond the left edge
    board->SetPenTool(cptPen);
    const TvgRect e = board->BoardExtent();
    EXPECT_LT(e.left, -60);
    const plat::gfx::Bitmap shot = board->Snapshot();
    EXPECT_EQ(shot.width(), roundToInt(e.width()));
    EXPECT_EQ(shot.height(), kBoardH);
    EXPECT_TRUE(isBlue(shot.pixel(roundToInt(-e.left) - 60, 150)));   // the line's start, beyond the edge
    EXPECT_TRUE(isBlue(shot.pixel(roundToInt(-e.left) + 200, 150)));
}

TEST_F(BoardContent, ASavedBoardLoadsBackWithTheSameObjectsHistoryAndPixels)
{
    board->setBackground(plat::gfx::Bitmap(120, 80, 0xFF4080C0u));
    board->SetBackgoundColor(0x00C0C0C0);
    stroke(cptPen, {50, 50}, {350, 60}, 20);
    stroke(cptEllipse, {60, 200}, {160, 280});
    stroke(cptMarker, {200, 220}, {380, 260}, 20);
    ASSERT_TRUE(board->AddImage(picture, {250, 20, 350, 70}));
    board->AddText("Hi", 40, "tahoma");
    board->ClearSelection();
    board->SetPenTool(cptEraser);
    click(60, 240);    // deletes the ellipse: hidden, still in the history
    ASSERT_EQ(board->VisibleObjects().size(), 4u);
    board->Undo();
    board->Undo();     // two entries on the redo list
    stroke(cptAccent, {20, 290}, {380, 290});   // never written
    struct Seen {
        std::string kind;
        int64_t id;
        bool visible;
    };
    std::vector<Seen> before;
    for (TCustomDrawObject* o : board->Objects())
        before.push_back({typeid(*o).name(), o->ObjectID(), o->Visible()});
    const plat::gfx::Bitmap pixels = board->Snapshot();
    const int undo = board->UndoCount(), redo = board->RedoCount();
    ASSERT_GT(redo, 0);

    TMemoryStream s;
    board->SaveToStream(s);
    board->SetPenTool(cptMove);
    drag({{10, 10}, {40, 30}});   // a pan that is not part of the stream

    board = makeBoard({});
    board->setBackground(plat::gfx::Bitmap(10, 10, 0xFFFF00FFu));
    s.SetPosition(0);
    board->LoadFromStream(s);
    EXPECT_EQ(s.Remaining(), 0);
    EXPECT_EQ(board->BackgoundColor(), 0x00C0C0C0);
    EXPECT_EQ(board->BackgroundRect(), (TvgRect{140, 110, 260, 190}));
    ASSERT_EQ(board->BackBitmap().width(), 120);
    EXPECT_NEAR(plat::gfx::blueOf(board->BackBitmap().pixel(60, 40)), 0xC0, 3);   // re-encoded
    EXPECT_EQ(board->Position(), (TvgPoint{0, 0}));
    EXPECT_EQ(board->UndoCount(), undo);
    EXPECT_EQ(board->RedoCount(), redo);
    const auto after = board->Objects();
    ASSERT_EQ(after.size(), before.size() - 1);   // without the accent
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(typeid(*after[i]).name(), before[i].kind) << i;
        EXPECT_EQ(after[i]->ObjectID(), before[i].id) << i;
        EXPECT_EQ(after[i]->Visible(), before[i].visible) << i;
    }
    const plat::gfx::Bitmap loaded = board->Snapshot();
    int off = 0;
    for (int y = 0; y < kBoardH; ++y)
        for (int x = 0; x < kBoardW; ++x) {
            const auto a = pixels.pixel(x, y), b = loaded.pixel(x, y);
            off += std::abs(plat::gfx::redOf(a) - plat::gfx::redOf(b)) > 3 ||
                   std::abs(plat::gfx::greenOf(a) - plat::gfx::greenOf(b)) > 3 ||
                   std::abs(plat::gfx::blueOf(a) - plat::gfx::blueOf(b)) > 3;
        }
    EXPECT_EQ(off, 0);

    // the history works on the loaded objects
    board->Redo();
    board->Redo();
    EXPECT_EQ(board->RedoCount(), redo - 2);
    EXPECT_FALSE(after[1]->Visible());
}

TEST_F(BoardContent, TheBackgroundIsWrittenAsPngWhenTranslucentOtherwiseAsJpegAndNoneIsAnEmptyField)
{
    EXPECT_EQ(saved().size(), 24u + 4 + 8);   // no picture, no objects, an empty history
    const std::vector<uint8_t> none = saved();
    int32_t n;
    std::memcpy(&n, none.data() + 20, 4);
    EXPECT_EQ(n, 0);

    board->setBackground(plat::gfx::Bitmap(30, 20, 0xFF336699u));
    std::vector<uint8_t> b = saved();
    EXPECT_EQ(b[24], 0xFF);   // JPEG
    EXPECT_EQ(b[25], 0xD8);
    plat::gfx::Bitmap half(30, 20, 0xFF336699u);
    half.setPixel(3, 3, 0x80336699u);
    board->setBackground(half);
    b = saved();
    EXPECT_EQ(b[24], 0x89);   // PNG
    EXPECT_EQ(b[25], 'P');
}

TEST_F(BoardContent, AStreamWithoutAPictureKeepsTheBackgroundTheBoardShowed)
{
    stroke(cptPen, {50, 50}, {350, 50});
    const std::vector<uint8_t> bytes = saved();
    board->setBackground(plat::gfx::Bitmap(30, 20, 0xFF336699u));
    TMemoryStream s(bytes);
    board->LoadFromStream(s);
    EXPECT_EQ(board->BackBitmap().width(), 30);
    EXPECT_EQ(board->Objects().size(), 1u);
}

TEST_F(BoardContent, CutStreamsFailClearlyAndKeepWhatWasReadOnAWorkingBoard)
{
    board->setBackground(plat::gfx::Bitmap(40, 30, 0xFF336699u));
    stroke(cptPen, {50, 50}, {350, 50}, 10);
    stroke(cptLine, {50, 150}, {350, 150});
    ASSERT_TRUE(board->AddImage(picture, {20, 200, 120, 250}));
    board->ClearSelection();
    const std::vector<uint8_t> whole = saved();

    // every cut through the head and the records' fields, every 13th inside the picture bytes
    for (size_t cut = 0; cut < whole.size(); cut += (cut < 200 || cut + 400 > whole.size()) ? 1 : 13) {
        SCOPED_TRACE(cut);
        TMemoryStream s(std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(cut)));
        EXPECT_THROW(board->LoadFromStream(s), EReadError);
        EXPECT_LE(board->Objects().size(), 3u);
        for (TCustomDrawObject* o : board->Objects())
            EXPECT_TRUE(o->Visible());
        EXPECT_EQ(board->UndoCount(), 0);   // what was read has no entry that an undo could take
        if (cut % 97 == 0) {
            // what was read survives the next entries of the history and every undo
            const size_t kept = board->Objects().size();
            stroke(cptPen, {50, 280}, {350, 280}, 4);
            EXPECT_EQ(board->Objects().size(), kept + 1);
            board->Undo();
            board->Undo();
            EXPECT_EQ(board->VisibleObjects().size(), kept);
            stroke(cptPen, {50, 290}, {350, 290}, 4);   // drops the redo list, purges
            EXPECT_EQ(board->VisibleObjects().size(), kept + 1);
        }
    }
    TMemoryStream s(whole);
    board->LoadFromStream(s);
    EXPECT_EQ(board->Objects().size(), 3u);
}

TEST_F(BoardContent, DamagedStreamsNeverCrashOrHangAndUnknownRecordsStopTheRead)
{
    stroke(cptPen, {50, 50}, {350, 50}, 10);
    stroke(cptRectangle, {50, 150}, {350, 250});
    const std::vector<uint8_t> whole = saved();

    // an unknown kind after the first record: the first one stays, the read stops there
    std::vector<uint8_t> bad = whole;
    TMemoryStream probe(whole);
    probe.SetPosition(24);
    ASSERT_EQ(probe.ReadInt32(), 2);
    ASSERT_EQ(probe.ReadInt32(), tagPen);
    TCustomDrawObject_Pen skip;
    skip.LoadFromStream(probe);
    const int32_t unknown = 10;
    std::memcpy(bad.data() + probe.Position(), &unknown, 4);
    TMemoryStream s(bad);
    EXPECT_THROW(board->LoadFromStream(s), EReadError);
    ASSERT_EQ(board->Objects().size(), 1u);
    EXPECT_EQ(typeid(*board->Objects()[0]), typeid(TCustomDrawObject_Pen));

    // a background length beyond the stream
    bad = whole;
    const int32_t huge = 0x7FFFFFF0;
    std::memcpy(bad.data() + 20, &huge, 4);
    TMemoryStream big(bad);
    EXPECT_THROW(board->LoadFromStream(big), EReadError);

    std::mt19937 rng(20261217);
    for (int round = 0; round < 300; ++round) {
        bad = whole;
        const int flips = 1 + int(rng() % 6);
        for (int i = 0; i < flips; ++i)
            bad[rng() % bad.size()] = uint8_t(rng());
        TMemoryStream d(bad);
        try {
            board->LoadFromStream(d);
        } catch (const EReadError&) {
        }
        EXPECT_LE(board->Objects().size(), 2u);
    }
}

TEST_F(BoardContent, DamagedBackgroundPictureBytesLeaveTheBoardsOwnAndTheObjectsLoad)
{
    board->setBackground(plat::gfx::Bitmap(40, 30, 0xFF336699u));
    stroke(cptPen, {50, 50}, {350, 50}, 10);
    std::vector<uint8_t> bytes = saved();
    std::memset(bytes.data() + 24, 0x5A, 16);   // the picture's head
    board->setBackground(plat::gfx::Bitmap(10, 10, 0xFFFF00FFu));
    TMemoryStream s(bytes);
    board->LoadFromStream(s);
    EXPECT_EQ(board->BackBitmap().width(), 10);
    EXPECT_EQ(board->Objects().size(), 1u);
    EXPECT_EQ(board->UndoCount(), 1);

    // a background that claims more pixels than a board picture may have is not decoded either
    const std::vector<uint8_t> png = board_test::pngHeader(6000, 5600);
    board_test::Bytes b;
    b.i32(0x00FFFFFF).f32(0).f32(0).f32(400).f32(300).i32(int32_t(png.size())).bytes(png);
    b.i32(0).i32(0).i32(0);   // no objects, empty history
    TMemoryStream big(b.b);
    board->LoadFromStream(big);
    EXPECT_EQ(board->BackBitmap().width(), 10);
    EXPECT_TRUE(board->Objects().empty());
}

TEST_F(BoardContent, TheThumbnailShowsTheDrawingAndItsViewPansTheBoard)
{
    board->setBackground(plat::gfx::Bitmap(100, 50, 0xFF336699u));
    stroke(cptPen, {50, 150}, {350, 150}, 30);
    EXPECT_FALSE(board->Navigation()->visible());
    board->SetShowNavigation(true);
    EXPECT_TRUE(board->Navigation()->visible());
    EXPECT_EQ(board->Navigation()->width(), 100.f);
    EXPECT_EQ(board->NavigationImage()->width(), 80.f);   // inside the padding
    const plat::gfx::Bitmap& thumb = board->NavigationImage()->bitmap();
    ASSERT_EQ(thumb.width(), 80);
    // the line across the middle, a fifth as wide: bluish over the board's white
    auto bluish = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            const auto c = thumb.pixel(x, y + dy);
            if (plat::gfx::blueOf(c) > plat::gfx::redOf(c) + 40)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(bluish(40, 30));
    EXPECT_FALSE(bluish(40, 10));
    EXPECT_EQ(board->NavigationView()->width(), 80.f);

    // deleted objects leave the thumbnail too
    board->SetPenTool(cptEraser);
    click(200, 150);
    board->UpdateNavigation();
    EXPECT_FALSE(bluish(40, 30));
    board->Undo();
    board->UpdateNavigation();

    board->PanTo({-10, 0});   // the view 10 thumbnail pixels to the left: the drawing moves right
    TCustomDrawObject* line = board->Objects()[0];
    EXPECT_NEAR(line->BoundRect().left, 48 + 50, 0.5);
    EXPECT_EQ(board->Position(), (TvgPoint{50, 0}));
    EXPECT_EQ(board->BackgroundRect(), (TvgRect{200, 125, 300, 175}));   // the picture goes along
    board->PanTo({0, 0});
    EXPECT_NEAR(line->BoundRect().left, 48, 0.5);
    EXPECT_EQ(board->BackgroundRect(), (TvgRect{150, 125, 250, 175}));
    EXPECT_TRUE(isBlue(board->DrawBitmap().pixel(60, 150)));
}

TEST_F(BoardContent, ObjectsAboveAMovieArePaintedOnTheDrawingLayerUntilTheMovieIsDeleted)
{
    ASSERT_TRUE(board->AddMovie(clip, {10, 10, 74, 46}));
    board->ClearSelection();
    stroke(cptPen, {100, 200}, {300, 200}, 20);
    board->Redraw();
    EXPECT_TRUE(isBlue(board->DrawingLayer()->bitmap().pixel(200, 200)));
    EXPECT_EQ(alphaAt(board->DrawBitmap(), 200, 200), 0);
    EXPECT_TRUE(isBlue(scenePicture(scene).pixel(200, 200)));

    board->SetPenTool(cptEraser);
    click(40, 28);   // on the movie
    EXPECT_FALSE(board->MovieLayer());
    board->Undo();
    EXPECT_TRUE(board->MovieLayer());
    board->Redo();
    EXPECT_FALSE(board->Objects()[0]->Visible());
}

TEST_F(BoardContent, TheThumbnailPanelIsDraggedWithinTheBoardAndNeverStartsAStroke)
{
    using plat::scene::MouseButton;
    using plat::scene::ShiftLeft;
    board->SetShowNavigation(true);
    scene.mouseDown(MouseButton::Left, ShiftLeft, 15, 15);   // on the panel's edge
    scene.mouseMove(ShiftLeft, 1000, 1000);
    scene.mouseUp(MouseButton::Left, plat::scene::ShiftNone, 1000, 1000);
    drain();
    EXPECT_EQ(board->Navigation()->position(), (TvgPoint{kBoardW - 100.f, kBoardH - 80.f}));
    scene.mouseDown(MouseButton::Left, ShiftLeft, kBoardW - 95.f, kBoardH - 75.f);
    scene.mouseMove(ShiftLeft, -500, -500);
    scene.mouseUp(MouseButton::Left, plat::scene::ShiftNone, -500, -500);
    drain();
    EXPECT_EQ(board->Navigation()->position(), (TvgPoint{0, 0}));
    EXPECT_TRUE(board->Objects().empty());
    EXPECT_FALSE(board->IsDrawing());
    // a touch on the panel is stopped by the board itself
    board->TouchDown(1, 50, 40);
    EXPECT_FALSE(board->IsDrawing());
    board->TouchUp(1, 50, 40);
    drain();
    EXPECT_TRUE(board->Objects().empty());
}

} // namespace
