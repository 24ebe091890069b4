// The drawing mode of the main window, headless with the virtual camera: the camera's picture or a
// listed capture as the board's background, strokes through the scene with undo and redo, the
// highlighted tool and width buttons, saving with the overwrite question, the area copy and its
// file, printing, text entry and the colour choice.
#include "main_window_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "board/u_KESTACanvas.h"
#include "board/u_KESTACanvasSelection.h"
#include "platform/scene/cursors.h"
#include "foundation/u_common.h"
#include "platform/core/clock.h"
#include "platform/core/file_read.h"
#include "platform/core/paths.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/color.h"
#include "platform/media/capture/devices.h"
#include "platform/scene/viewers.h"
#include "support/damaged_picture_files.h"

using plat::scene::testing::Driver;
using namespace lumi::board;

namespace {

constexpr plat::gfx::Color32 kPictureColor = 0xFF20A040;   // the listed capture: green

bool near(plat::gfx::Color32 a, plat::gfx::Color32 b, int tol = 40)
{
    return std::abs(plat::gfx::redOf(a) - plat::gfx::redOf(b)) <= tol &&
           std::abs(plat::gfx::greenOf(a) - plat::gfx::greenOf(b)) <= tol &&
           std::abs(plat::gfx::blueOf(a) - plat::gfx::blueOf(b)) <= tol;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A clock whose tick stands still while its sleeps still pass real time (the board's workers idle
// in sleeps).
struct StillTickClock : plat::core::ManualClock {
    void sleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

struct DrawMode : MainWindowFixture {
    std::string pictures;
    // Outlives the window (ended in TearDown), whose board workers sleep on the clock in force.
    StillTickClock clock;
    std::optional<plat::core::ScopedClock> scopedClock;

    void ready()
    {
        create();
        showAndWaitReady();
        pictures = home.path() + "/pictures";
        plat::core::forceDirectories(pictures);
        Config->Common.WorkPath.PathCapture = pictures;
    }
    TKESTACanvas& board() { return *form->FKESTACanvas; }
    plat::scene::ImageListBox& list()
    {
        return *dynamic_cast<plat::scene::ImageListBox*>(form->Control("lbCaptureList"));
    }
    // A plain picture listed as a capture, then double-clicked: the usual way into the draw mode
    // here, with a known background.
    std::string enterWithListedPicture(plat::gfx::Color32 colour = kPictureColor, int w = 320, int h = 240)
    {
        return enterWithListedPicture(plat::gfx::Bitmap(w, h, colour));
    }
    std::string enterWithListedPicture(const plat::gfx::Bitmap& pic)
    {
        const std::string file = pictures + "/listed.png";
        EXPECT_TRUE(plat::gfx::writePicture(pic, file));
        form->SetCaptureListVisible(true);
        form->AddToCaptureList(file);
        Driver d = driver();
        EXPECT_TRUE(d.doubleClick(&list())) << d.lastError();
        d.pump();
        return file;
    }
    void click(const std::string& name) { form->DrawMenuClick(*form->Button(name)); }
    // A pen stroke through the scene across the middle of the board's area.
    void stroke(float fromX, float toX, float y)
    {
        using plat::scene::MouseButton;
        const auto r = form->Control("LayoutCanvas")->absoluteRect();
        auto& sc = form->scene();
        sc.mouseDown(MouseButton::Left, plat::scene::ShiftLeft, r.left + fromX, r.top + y);
        for (int i = 1; i <= 10; ++i)
            sc.mouseMove(plat::scene::ShiftLeft, r.left + fromX + (toX - fromX) * i / 10, r.top + y);
        sc.mouseUp(MouseButton::Left, plat::scene::ShiftNone, r.left + toX, r.top + y);
    }
    bool highlighted(const std::string& name)
    {
        TvgButton* b = form->Button(name);
        return samePixels(b->bitmap(), b->bitmapHot());
    }
    size_t objects() { return board().Objects().size(); }
    // The board's picture lies whole in the board's area and fills it one way.
    void expectPictureFitsArea()
    {
        const TvgObject* area = form->Control("LayoutCanvas");
        const float w = area->width(), h = area->height();
        const TvgRect r = board().BackgroundRect();
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, w);
        EXPECT_LE(r.bottom, h);
        EXPECT_TRUE(r.width() >= w - 1 || r.height() >= h - 1)
            << r.width() << " x " << r.height() << " in " << w << " x " << h;
    }
};

TEST_F(DrawMode, APressOnTheBoardThatClosesAPopupAlsoStartsTheStroke)
{
    ready();
    enterWithListedPicture();
    ASSERT_EQ(objects(), 0u);
    Driver d = driver();
    ASSERT_TRUE(d.click("btnMenuDraw_PenWidth")) << d.lastError();
    TvgPopup* widths = form->PopupByName("PopupDraw_PenWidth");
    ASSERT_TRUE(widths->isOpen());
    TvgObject* area = form->Control("LayoutCanvas");
    const plat::scene::Point from{area->width() / 3, area->height() / 2};
    ASSERT_TRUE(d.pressAt(area, from)) << d.lastError();
    EXPECT_FALSE(widths->isOpen());
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(d.moveTo(area, {from.x + 20.f * i, from.y})) << d.lastError();
    ASSERT_TRUE(d.releaseAt(area, {from.x + 200, from.y})) << d.lastError();
    ASSERT_TRUE(pumpUntil([&] { return objects() == 1u; }, 5000)) << "the press was lost";
}

TEST_F(DrawMode, TheBoardIsCreatedOverTheCanvasAreaAndDrawsOnlyInDrawMode)
{
    ready();
    ASSERT_NE(form->FKESTACanvas, nullptr);
    EXPECT_EQ(board().Parent(), form->Control("LayoutCanvas"));
    EXPECT_EQ(board().PenColor(), 0x00FF0000);
    EXPECT_EQ(board().BackgoundColor(), 0x00FFFFFF);
    EXPECT_FALSE(board().EnableDrawing());
    form->SetMenuKind(cmkDraw);
    EXPECT_TRUE(board().EnableDrawing());
    EXPECT_TRUE(form->Control("LayoutCanvas")->visible());
    form->SetMenuKind(cmkPlayer);
    EXPECT_FALSE(board().EnableDrawing());
}

TEST_F(DrawMode, EnteringFromThePreviewPutsTheCameraPictureAsShownUnderANewBoard)
{
    ready();
    TCustomVideoCap& cap = *form->FVideoCap;
    cap.SetZoom(0.5f);   // 960 x 540 inside the panel, centred on the camera's background
    const TPoint at = cap.Location();
    const auto panel = form->pnlVideo()->bounds();
    board().AddText("old", 40, "tahoma");   // what an earlier drawing left
    ASSERT_EQ(objects(), 1u);
    board().SetPenTool(cptMarker);
    board().SetPenWidth(15);

    Driver d = driver();
    ASSERT_TRUE(d.click("btnMenuDraw")) << d.lastError();
    EXPECT_EQ(form->FCustomMenuKind, cmkDraw);
    ASSERT_TRUE(pumpUntil([&] { return !board().BackBitmap().empty(); }, 5000));
    EXPECT_EQ(objects(), 0u);
    EXPECT_EQ(board().PenTool(), cptPen);
    EXPECT_EQ(board().PenWidth(), 2.f);
    const plat::gfx::Bitmap& back = board().BackBitmap();
    ASSERT_EQ(back.width(), panel.width());
    ASSERT_EQ(back.height(), panel.height());
    EXPECT_TRUE(near(back.pixel(2, 2), cap.BackgroundColor()));
    std::vector<uint8_t> page(size_t(1920) * 1080 * 3);
    plat::capture::drawTestPage(page.data(), 1920, 1080, 0, 0);
    for (auto [fx, fy] : {std::pair{0.1, 0.1}, {0.9, 0.1}, {0.1, 0.9}, {0.9, 0.9}}) {
        const uint8_t* p = &page[(size_t(1080 * fy) * 1920 + size_t(1920 * fx)) * 3];
        const plat::gfx::Color32 c = back.pixel(at.X + int(960 * fx), at.Y + int(540 * fy));
        EXPECT_TRUE(near(c, plat::gfx::argb(255, p[2], p[1], p[0]), 48)) << fx << "," << fy;
    }
}

// Behind the board the camera's frames pass its picture branch by: the decoder's pool takes none,
// once the board has the camera's picture. Leaving the mode brings the live picture back.
TEST_F(DrawMode, BehindTheBoardTheCameraDecodesNothingAndItsPictureComesBackOnLeaving)
{
    ready();
    TCustomVideoCap& cap = *form->FVideoCap;
    auto counts = [&] {
        auto f = cap.Graph() ? cap.Graph()->findFilter("KESTAMJPEG") : nullptr;
        auto* n = f ? f->query<plat::capture::FrameCounter>() : nullptr;
        return n ? n->frameCounts() : plat::capture::FramePipeline::Counts{};
    };
    auto shown = [&] { return cap.Windowless() ? cap.Windowless()->framesReceived() : 0; };
    ASSERT_TRUE(pumpUntil([&] { return counts().delivered > 0 && shown() > 0; }, 5000));

    Driver d = driver();
    ASSERT_TRUE(d.click("btnMenuDraw")) << d.lastError();
    ASSERT_TRUE(pumpUntil([&] { return !board().BackBitmap().empty(); }, 5000)) << "no camera picture";
    pumpUntil([] { return false; }, 100);   // a frame already in the pool finishes
    const auto idle = counts();
    pumpUntil([] { return false; }, 400);   // a dozen camera frames pass meanwhile
    EXPECT_EQ(counts().submitted, idle.submitted);

    // A still taken in the mode still gets its frame.
    std::optional<plat::gfx::Bitmap> still;
    cap.OnCapturedEvent = [&](TCustomVideoCap*, TvgBitmap& b) { still = b; };
    cap.CaptureVideo();
    ASSERT_TRUE(pumpUntil([&] { return still.has_value(); }, 5000)) << "a still in the mode got no frame";
    EXPECT_EQ(still->width(), cap.VideoWidth());

    const auto beforeLeaving = shown();
    click("btnMenuDraw_Exit");
    ASSERT_EQ(form->FCustomMenuKind, cmkPreview);
    EXPECT_TRUE(pumpUntil([&] { return shown() > beforeLeaving + 2; }, 5000)) << "the live picture did not come back";
}

TEST_F(DrawMode, FromThePlayerOrAdvancedModeTheBoardKeepsItsContent)
{
    ready();
    enterWithListedPicture();
    board().AddText("kept", 40, "tahoma");
    for (TCustomMenuKind from : {cmkPlayer, cmkAdvanced}) {
        form->SetMenuKind(from);
        form->SetMenuKind(cmkDraw);
        pumpUntil([] { return false; }, 300);   // a camera frame would arrive meanwhile
        EXPECT_EQ(objects(), 1u) << from;
        EXPECT_TRUE(near(board().BackBitmap().pixel(5, 5), kPictureColor)) << from;
    }
}

TEST_F(DrawMode, ADoubleClickOnAListedCaptureDrawsOnItWithoutTakingACameraFrame)
{
    ready();
    enterWithListedPicture();
    EXPECT_EQ(form->FCustomMenuKind, cmkDraw);
    EXPECT_FALSE(form->IsCaptureListVisible());
    EXPECT_TRUE(board().EnableDrawing());
    pumpUntil([] { return false; }, 400);   // time for a camera frame, were one asked for
    const plat::gfx::Bitmap& back = board().BackBitmap();
    ASSERT_EQ(back.width(), 320);
    for (auto [x, y] : {std::pair{1, 1}, {160, 120}, {318, 238}})
        EXPECT_TRUE(near(back.pixel(x, y), kPictureColor, 4)) << x << "," << y;

    // Without a selected item the double click does nothing.
    form->SetMenuKind(cmkPreview);
    form->SetCaptureListVisible(true);
    list().setSelectedIndex(-1);
    form->lbCaptureListDblClick();
    EXPECT_EQ(form->FCustomMenuKind, cmkPreview);
    EXPECT_TRUE(form->IsCaptureListVisible());
}

TEST_F(DrawMode, AListedCaptureThatCanNoLongerBeReadIsToldAndLeavesTheModeAndTheListAsTheyAre)
{
    ready();
    enterWithListedPicture();
    stroke(100, 300, 150);
    ASSERT_TRUE(pumpUntil([&] { return board().UndoCount() == 1; }, 5000));
    form->SetMenuKind(cmkPreview);
    ASSERT_EQ(form->FCustomMenuKind, cmkPreview);

    const std::string damaged = pictures + "/damaged.JPG";
    const std::string good = fileText(pictures + "/listed.png");
    const struct {
        const char* what;
        std::string bytes;   // "gone": no file at all
    } cases[] = {
        {"empty", ""},
        {"random bytes", std::string(4000, '\x5a')},
        {"cut to its first bytes", good.substr(0, 40)},
        {"gone", "gone"},
    };
    for (const auto& c : cases) {
        {
            std::ofstream out(damaged, std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        if (c.bytes == "gone")
            std::remove(damaged.c_str());
        form->SetCaptureListVisible(true);
        form->AddToCaptureList(damaged);   // and selected
        const size_t told = messageTexts().size();
        form->lbCaptureListDblClick();
        EXPECT_EQ(messageTexts().size(), told + 1) << c.what << ": told";
        // Not the draw mode with the board an earlier drawing left behind.
        EXPECT_EQ(form->FCustomMenuKind, cmkPreview) << c.what;
        EXPECT_TRUE(form->IsCaptureListVisible()) << c.what;
        EXPECT_EQ(board().UndoCount(), 1) << c.what;
    }
}

TEST_F(DrawMode, StrokesChangeTheBoardAndUndoRedoBringItBackWithTheButtonsInStep)
{
    ready();
    enterWithListedPicture(plat::gfx::kWhite);
    const plat::gfx::Bitmap blank = board().Snapshot();
    TvgButton* undo = form->Button("btnMenuDraw_Undo");
    TvgButton* redo = form->Button("btnMenuDraw_Redo");

    stroke(100, 300, 150);
    ASSERT_TRUE(pumpUntil([&] { return board().UndoCount() == 1; }, 5000));
    const plat::gfx::Bitmap drawn = board().Snapshot();
    EXPECT_FALSE(samePixels(blank, drawn));
    EXPECT_TRUE(undo->enabled());
    EXPECT_FALSE(redo->enabled());
    EXPECT_EQ(redo->opacity(), 0.5f);

    Driver d = driver();
    ASSERT_TRUE(d.click(undo)) << d.lastError();
    EXPECT_TRUE(samePixels(blank, board().Snapshot()));
    EXPECT_FALSE(undo->enabled());
    EXPECT_TRUE(redo->enabled());
    EXPECT_FALSE(undo->hitTest());   // a disabled button takes no click

    ASSERT_TRUE(d.click(redo)) << d.lastError();
    EXPECT_TRUE(samePixels(drawn, board().Snapshot()));
    EXPECT_TRUE(undo->enabled());
    EXPECT_FALSE(redo->enabled());
}

TEST_F(DrawMode, StrokesDrawnInQuickSuccessionStayApartEachWholeWithItsOwnUndo)
{
    ready();
    enterWithListedPicture(plat::gfx::kWhite);
    TvgObject* area = form->Control("LayoutCanvas");
    const auto r = area->absoluteRect();
    ASSERT_GT(r.width(), 500.f);
    ASSERT_GT(r.height(), 350.f);
    // Three upward strokes through the window's pointer path, the pen lifted between them and the
    // next press following at once, as quick writing comes; the board's workers run as in use.
    Driver d = driver();
    const float xs[] = {150, 250, 350};
    const auto started = std::chrono::steady_clock::now();
    for (float x : xs) {
        ASSERT_TRUE(d.pressAt(area, {x, 320})) << d.lastError();
        for (int i = 1; i <= 10; ++i)
            ASSERT_TRUE(d.moveTo(area, {x, 320 - 24.f * float(i)})) << d.lastError();
        ASSERT_TRUE(d.releaseAt(area, {x, 80})) << d.lastError();
    }
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(pumpUntil([&] { return board().UndoCount() == 3; }, 10000));
    d.pump();
    EXPECT_EQ(objects(), 3u);
    for (TCustomDrawObject* o : board().Objects()) {
        const TvgRect b = o->BoundRect();
        EXPECT_LT(b.width(), 20.f) << "a stroke reaches across to another";
        EXPECT_LE(b.top, 82.f);   // the stroke's end is kept
        EXPECT_GE(b.bottom, 318.f);
    }

    const plat::gfx::Bitmap shot = board().Snapshot();
    const plat::gfx::Bitmap& live = board().DrawingLayer()->bitmap();
    auto ink = [&](float x, float y) { return !near(shot.pixel(int(x), int(y)), plat::gfx::kWhite); };
    for (float x : xs) {
        EXPECT_TRUE(ink(x, 80)) << "the last point of the stroke at " << x;
        EXPECT_TRUE(ink(x, 200)) << x;
    }
    // nothing on the line from a stroke's end to the next one's start, here or on the live layer
    for (int k = 0; k < 2; ++k)
        for (int i = 2; i <= 18; ++i) {
            const float t = float(i) / 20.f;
            const float x = xs[k] + (xs[k + 1] - xs[k]) * t, y = 80 + (320 - 80) * t;
            EXPECT_FALSE(ink(x, y)) << x << "," << y;
            EXPECT_EQ(plat::gfx::alphaOf(live.pixel(int(x), int(y))), 0) << x << "," << y;
        }

    // one undo takes one stroke away
    click("btnMenuDraw_Undo");
    EXPECT_EQ(board().UndoCount(), 2);
    const plat::gfx::Bitmap after = board().Snapshot();
    EXPECT_TRUE(near(after.pixel(int(xs[2]), 200), plat::gfx::kWhite));
    EXPECT_FALSE(near(after.pixel(int(xs[1]), 200), plat::gfx::kWhite));
    // two quick clicks, the second within the double-click time, take two
    ASSERT_TRUE(d.doubleClick(form->Button("btnMenuDraw_Undo"))) << d.lastError();
    EXPECT_EQ(board().UndoCount(), 0);
    std::printf("three strokes through the pointer path in %lld ms\n",
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
}

// A new board has nothing to undo or redo: at start, on entering from the preview (a new board on
// the camera's picture) and after a picture is opened, after strokes before.
TEST_F(DrawMode, ANewBoardOffersNeitherUndoNorRedo)
{
    ready();
    TvgButton* undo = form->Button("btnMenuDraw_Undo");
    TvgButton* redo = form->Button("btnMenuDraw_Redo");
    auto offersNothing = [&] {
        return !undo->enabled() && !undo->hitTest() && undo->opacity() == 0.5f && !redo->enabled() &&
               !redo->hitTest() && redo->opacity() == 0.5f;
    };
    EXPECT_TRUE(offersNothing()) << "at start";
    // The camera's next picture renews the board as its background: strokes come after it.
    auto cameraPicture = [&] { return pumpUntil([&] { return !board().BackBitmap().empty(); }, 5000); };
    form->MainMenuClick(*form->Button("btnMenuDraw"));
    ASSERT_EQ(form->FCustomMenuKind, cmkDraw);
    EXPECT_TRUE(offersNothing()) << "entering from the preview";
    ASSERT_TRUE(cameraPicture());
    stroke(100, 300, 150);
    ASSERT_TRUE(pumpUntil([&] { return board().UndoCount() == 1; }, 5000));
    EXPECT_TRUE(undo->enabled());
    form->DrawMenuClick(*form->Button("btnMenuDraw_Exit"));
    form->MainMenuClick(*form->Button("btnMenuDraw"));
    ASSERT_TRUE(cameraPicture());
    EXPECT_TRUE(offersNothing()) << "entered again from the preview";
    stroke(100, 300, 150);
    ASSERT_TRUE(pumpUntil([&] { return board().UndoCount() == 1; }, 5000));
    const std::string file = pictures + "/opened.png";
    ASSERT_TRUE(plat::gfx::writePicture(plat::gfx::Bitmap(64, 48, kPictureColor), file));
    dialogs.pushText(file);
    click("btnMenuDraw_Open");
    ASSERT_FALSE(board().BackBitmap().empty()) << "the picture was opened";
    EXPECT_TRUE(offersNothing()) << "a picture opened";
}

// Entering from the preview starts a new board that takes the camera's next picture as its
// background; a stroke drawn before that picture comes stays on the board, the picture under it.
TEST_F(DrawMode, AStrokeDrawnBeforeTheCamerasPictureStays)
{
    ready();
    form->MainMenuClick(*form->Button("btnMenuDraw"));
    ASSERT_EQ(form->FCustomMenuKind, cmkDraw);
    stroke(100, 300, 150);
    ASSERT_TRUE(pumpUntil([&] { return objects() == 1 && board().UndoCount() == 1; }, 5000));
    // The camera's picture, late (the real one may come before or after this one).
    TvgBitmap late(320, 240, kPictureColor);
    form->VideoCapCapturedToCanvas(late);
    ASSERT_TRUE(pumpUntil([&] { return !board().BackBitmap().empty(); }, 5000));
    pumpUntil([] { return false; }, 100);   // whatever the picture sets off
    EXPECT_EQ(objects(), 1u) << "the stroke stays";
    EXPECT_EQ(board().UndoCount(), 1) << "and can be undone";
    EXPECT_TRUE(form->Button("btnMenuDraw_Undo")->enabled());
}

TEST_F(DrawMode, ToolButtonsSetTheToolAndOnlyTheClickedOneLightsUp)
{
    ready();
    enterWithListedPicture();
    // The buttons' pressed and normal pictures differ, or no highlight could be seen.
    for (TvgButton* b : form->FPenToolList)
        ASSERT_FALSE(samePixels(b->bitmapHot(), b->bitmap())) << b->name();
    std::vector<std::string> tools;
    for (TvgButton* b : form->FPenToolList)
        tools.push_back(b->name());
    struct Case {
        const char* button;
        TCustomPenTool tool;
        const char* lit;   // the one tool button lit, or none
    };
    const Case cases[] = {
        {"btnMenuDraw_PenTool_Marker", cptMarker, "btnMenuDraw_PenTool_Marker"},
        {"btnMenuDraw_PenTool_Pen", cptPen, "btnMenuDraw_PenTool_Pen"},
        {"btnMenuDraw_EraserTool_Normal", cptEraser, "btnMenuDraw_EraserTool_Normal"},
        {"btnMenuDraw_EraserTool_Rect", cptEraserRect, "btnMenuDraw_EraserTool_Rect"},
        {"btnMenuDraw_ShapeTool_line", cptLine, "btnMenuDraw_ShapeTool_line"},
        {"btnMenuDraw_ShapeTool_Ellipse", cptVector, "btnMenuDraw_ShapeTool_Ellipse"},
        {"btnMenuDraw_ShapeTool_Rect", cptVector, "btnMenuDraw_ShapeTool_Rect"},
        {"btnMenuDraw_ShapeTool_Triangle", cptVector, "btnMenuDraw_ShapeTool_Triangle"},
        {"btnMenuDraw_Cut", cptArea, ""},
    };
    for (const Case& c : cases) {
        click(c.button);
        EXPECT_EQ(board().PenTool(), c.tool) << c.button;
        for (const std::string& t : tools)
            EXPECT_EQ(highlighted(t), t == c.lit) << c.button << ": " << t;
    }
    click("btnMenuDraw_ShapeTool_Ellipse");
    EXPECT_EQ(board().GetVectorData().substr(0, 40), "M 351.860,313.135 C 351.860,321.661 348.");
    EXPECT_EQ(form->FShapeObject, form->Button("btnMenuDraw_ShapeTool_Ellipse"));
    click("btnMenuDraw_ShapeTool_Triangle");
    EXPECT_EQ(board().GetVectorData(), "M 351.860,328.926 L 281.046,328.926 L 316.451,294.551 Z");
}

TEST_F(DrawMode, WidthButtonsSetTheWidthAndLightUpAlone)
{
    ready();
    enterWithListedPicture();
    const std::vector<std::pair<const char*, float>> widths = {{"btnMenuDraw_PenWidth_1", 2},
                                                               {"btnMenuDraw_PenWidth_2", 5},
                                                               {"btnMenuDraw_PenWidth_3", 10},
                                                               {"btnMenuDraw_PenWidth_4", 15},
                                                               {"btnMenuDraw_PenWidth_5", 19}};
    for (auto [name, width] : widths) {
        click(name);
        EXPECT_EQ(board().PenWidth(), width) << name;
        for (auto [other, w] : widths)
            EXPECT_EQ(highlighted(other), other == std::string(name)) << name << ": " << other;
    }
    // A width the buttons do not offer lights none.
    board().SetPenWidth(7);
    for (auto [other, w] : widths)
        EXPECT_FALSE(highlighted(other)) << other;
}

TEST_F(DrawMode, ThePopupsOpenAtTheirToolbarButtonsAndTheirItemsReachTheBoard)
{
    ready();
    enterWithListedPicture();
    Driver d = driver();
    ASSERT_TRUE(d.click("btnMenuDraw_PenTool")) << d.lastError();
    auto* popup = form->PopupByName("PopupDraw_PenTool");
    ASSERT_TRUE(popup->isOpen());
    EXPECT_EQ(popup->placementTarget(), form->Button("btnMenuDraw_PenTool"));
    ASSERT_TRUE(d.click("btnMenuDraw_PenTool_Marker")) << d.lastError();
    EXPECT_EQ(board().PenTool(), cptMarker);
}

TEST_F(DrawMode, SavingAsksBeforeOverwritingOnly)
{
    ready();
    enterWithListedPicture();
    const std::string old = "not a picture yet";
    struct Case {
        bool exists;
        int answer;   // to the overwrite question; 0: no question expected
        bool written;
    };
    const Case cases[] = {{false, 0, true}, {true, plat::ui::mrYes, true}, {true, plat::ui::mrNo, false},
                          {true, plat::ui::mrCancel, false}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = pictures + "/board" + std::to_string(n++) + ".png";
        if (c.exists)
            std::ofstream(file, std::ios::binary) << old;
        dialogs.pushText(file);
        if (c.answer)
            dialogs.pushResult(c.answer);
        const size_t before = dialogs.log().size();
        click("btnMenuDraw_Save");
        const auto& log = dialogs.log();
        ASSERT_EQ(log.size(), before + (c.answer ? 2 : 1)) << file;
        const auto& save = log[before];
        EXPECT_EQ(save.kind, "save");
        EXPECT_FALSE(save.file.confirmOverwrite) << "the board's own question is the only one";
        EXPECT_EQ(save.file.initialDir, pictures);
        EXPECT_EQ(save.file.defaultExt, ".JPG");
        EXPECT_EQ(save.file.filter,
                  "All|*.JPG;*.TIF;*.PNG;*.JPEG;*.BMP;*.GIF;|TIF|*.TIF|PNG|*.PNG|JPG|*.JPG;*.JPEG|BITMAP|*.BMP|GIF|*.GIF");
        if (c.answer)
            EXPECT_EQ(log[before + 1].message.text, Language->Msg.IsoverwriteFile);
        plat::gfx::Bitmap pic;
        EXPECT_EQ(plat::gfx::readPicture(file, pic), c.written) << file;
        if (c.written)
            EXPECT_TRUE(samePixels(pic, board().Snapshot())) << file;
        else
            EXPECT_EQ(fileText(file), old) << file;
    }
    // A cancelled save dialog writes nothing and asks nothing.
    dialogs.pushCancel();
    const size_t before = dialogs.log().size();
    click("btnMenuDraw_Save");
    EXPECT_EQ(dialogs.log().size(), before + 1);
    EXPECT_FALSE(form->FBusy);
}

TEST_F(DrawMode, ASaveThatCannotBeWrittenIsToldWithItsFile)
{
    ready();
    enterWithListedPicture();
    // A folder below a plain file cannot be written, whoever runs the program; a name without a
    // picture extension has no format to be written in.
    const std::string blocker = pictures + "/not-a-folder";
    std::ofstream(blocker) << "x";
    for (const std::string& file : {blocker + "/board.png", pictures + "/board.txt"}) {
        dialogs.pushText(file);
        const size_t before = messageTexts().size();
        click("btnMenuDraw_Save");
        ASSERT_EQ(messageTexts().size(), before + 1) << file << " is not saved silently";
        const std::string told = messageTexts().back();
        EXPECT_EQ(told.rfind("그림을 저장하지 못했습니다.", 0), 0u) << told;
        EXPECT_EQ(told.substr(told.size() - file.size()), file);
        EXPECT_FALSE(plat::core::fileExists(file));
    }
}

// A picture that cannot be read (not a picture, cut short in any format, its middle gone), opened
// from the toolbar or double-clicked in the capture list (damaged, or removed since it was listed),
// is told with its file; the board keeps its picture, its drawing and its history.
TEST_F(DrawMode, APictureThatCannotBeReadIsToldAndTheBoardKeepsWhatItHolds)
{
    ready();
    const std::string listed = enterWithListedPicture();
    board().AddText("x", 40, "tahoma");
    const size_t held = objects();
    const int undo = board().UndoCount();
    ASSERT_GT(undo, 0);
    const std::string good = pictures + "/good.png";
    ASSERT_TRUE(plat::gfx::writePicture(plat::gfx::Bitmap(200, 100, 0xFF0000FF), good));
    const std::string goodBytes = fileText(good);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"garbage.jpg", "not a picture at all"},
        {"truncated.png", goodBytes.substr(0, goodBytes.size() / 3)},
        {"empty.bmp", ""},
        {"head-only.png", goodBytes.substr(0, 33)},
    };
    auto toldAbout = [&](const std::string& file, size_t before) {
        if (messageTexts().size() != before + 1)
            return false;
        const std::string told = messageTexts().back();
        return told.rfind("그림을 열지 못했습니다.", 0) == 0 && told.substr(told.size() - file.size()) == file;
    };
    std::vector<std::string> files;
    for (const Case& c : cases) {
        files.push_back(pictures + "/" + c.name);
        std::ofstream(files.back(), std::ios::binary) << c.bytes;
    }
    const std::string damaged = home.path() + "/damaged";
    plat::core::forceDirectories(damaged);
    for (const std::string& f : test_support::writeDamagedPictures(damaged, {".jpg", ".png", ".bmp", ".tif", ".GIF"}))
        files.push_back(f);
    for (const std::string& file : files) {
        dialogs.pushText(file);
        const size_t before = messageTexts().size();
        click("btnMenuDraw_Open");
        EXPECT_TRUE(toldAbout(file, before)) << file << ::testing::PrintToString(messageTexts());
        EXPECT_TRUE(near(board().BackBitmap().pixel(5, 5), kPictureColor, 4)) << file;
        EXPECT_EQ(objects(), held) << file;
        EXPECT_EQ(board().UndoCount(), undo) << file;
        EXPECT_FALSE(form->FBusy);
    }
    // Listed captures: one cut short, one removed since it was listed.
    form->SetMenuKind(cmkPlayer);
    const std::string cut = pictures + "/cut.jpg";
    std::ofstream(cut, std::ios::binary) << fileText(damaged + "/cut-in-half.jpg");
    ASSERT_EQ(std::remove(listed.c_str()), 0);
    form->SetCaptureListVisible(true);
    form->AddToCaptureList(cut);   // listed after the first, and chosen
    for (const std::string& file : {cut, listed}) {
        SCOPED_TRACE(file);
        list().setSelectedIndex(file == cut ? 1 : 0);
        ASSERT_EQ(list().selected()->tagString, file);
        const size_t before = messageTexts().size();
        Driver d = driver();
        ASSERT_TRUE(d.doubleClick(&list())) << d.lastError();
        d.pump();
        EXPECT_TRUE(toldAbout(file, before)) << ::testing::PrintToString(messageTexts());
        ASSERT_EQ(list().selected()->tagString, file) << "the double click was on the chosen item";
        EXPECT_EQ(form->FCustomMenuKind, cmkPlayer) << "the mode stays as it was";
        EXPECT_EQ(objects(), held);
        EXPECT_EQ(board().UndoCount(), undo);
        EXPECT_TRUE(near(board().BackBitmap().pixel(5, 5), kPictureColor, 4));
    }
}

TEST_F(DrawMode, TheAreaCopyWritesItsFileAndPlacesItPasteAddsItAgain)
{
    ready();
    const TvgObject* canvasArea = form->Control("LayoutCanvas");
    enterWithListedPicture(kPictureColor, roundToInt(canvasArea->width()), roundToInt(canvasArea->height()));   // covers it
    click("btnMenuDraw_Paste");   // before any copy: nothing
    EXPECT_EQ(objects(), 0u);
    EXPECT_TRUE(form->FCopyFilename.empty());

    click("btnMenuDraw_Cut");
    ASSERT_EQ(board().PenTool(), cptArea);
    const auto r = form->Control("LayoutCanvas")->absoluteRect();
    auto& sc = form->scene();
    sc.mouseDown(plat::scene::MouseButton::Left, plat::scene::ShiftLeft, r.left + 20, r.top + 30);
    sc.mouseMove(plat::scene::ShiftLeft, r.left + 60, r.top + 50);
    sc.mouseMove(plat::scene::ShiftLeft, r.left + 100, r.top + 70);
    sc.mouseUp(plat::scene::MouseButton::Left, plat::scene::ShiftNone, r.left + 100, r.top + 70);
    ASSERT_TRUE(pumpUntil([&] { return !form->FCopyFilename.empty(); }, 5000));
    const std::string name = form->FCopyFilename;
    ASSERT_EQ(name.substr(0, DataPath.size() + 1), DataPath + "/");
    EXPECT_EQ(name.substr(name.size() - 4), ".Bmp");
    EXPECT_EQ(name.substr(DataPath.size() + 1, name.size() - DataPath.size() - 5).find_first_not_of("-0123456789"),
              std::string::npos)
        << name;
    plat::gfx::Bitmap copy;
    ASSERT_TRUE(plat::gfx::readPicture(form->FCopyFilename, copy));
    EXPECT_NEAR(copy.width(), 80, 2);
    EXPECT_NEAR(copy.height(), 40, 2);
    EXPECT_TRUE(near(copy.pixel(copy.width() / 2, copy.height() / 2), kPictureColor, 8));
    EXPECT_EQ(objects(), 1u);
    click("btnMenuDraw_Paste");
    EXPECT_EQ(objects(), 2u);

    // Two copies in the same millisecond share the name: the second overwrites the first. The
    // tick stands still only for the two copies, which wait for nothing.
    scopedClock.emplace(clock);
    clock.setTick(123456);
    form->CanvasArea({0, 0, 10, 10});
    const std::string first = form->FCopyFilename;
    form->CanvasArea({0, 0, 30, 20});
    scopedClock.reset();
    EXPECT_EQ(first, DataPath + "/123456.Bmp");
    EXPECT_EQ(form->FCopyFilename, first);
    ASSERT_TRUE(plat::gfx::readPicture(first, copy));
    EXPECT_EQ(copy.width(), 30);

    // A name taken by something that cannot be replaced (here a folder): the copy is told as not
    // written, and nothing of that name is put on the board.
    ASSERT_TRUE(plat::core::forceDirectories(DataPath + "/123457.Bmp"));
    const size_t onBoard = objects(), told = messageTexts().size();
    scopedClock.emplace(clock);
    clock.setTick(123457);
    form->CanvasArea({0, 0, 10, 10});
    scopedClock.reset();
    EXPECT_EQ(objects(), onBoard);
    ASSERT_EQ(messageTexts().size(), told + 1);
    EXPECT_EQ(messageTexts().back(), StillNotWrittenText + DataPath + "/123457.Bmp");
    EXPECT_EQ(form->FCopyFilename, first) << "the copy made before stays the one to paste";

    // A copy file damaged or gone when it is pasted is told like every picture that cannot be
    // read, and the board stays as it is.
    std::string bytes;
    ASSERT_EQ(plat::core::readFileBytes(first, bytes), plat::core::FileRead::Ok);
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "gone" : "cut short");
        if (gone)
            std::filesystem::remove(first);
        else
            std::ofstream(first, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
        const size_t before = messageTexts().size();
        const int undo = board().UndoCount();
        click("btnMenuDraw_Paste");
        EXPECT_EQ(objects(), onBoard);
        EXPECT_EQ(board().UndoCount(), undo);
        ASSERT_EQ(messageTexts().size(), before + 1);
        const std::string told = messageTexts().back();
        EXPECT_EQ(told.rfind("그림을 열지 못했습니다.", 0), 0u) << told;
        EXPECT_EQ(told.substr(told.size() - std::min(told.size(), first.size())), first) << told;
    }
}

// The board is as large as the screen, its area is smaller: a picture is fitted into the area, so
// it never covers the toolbar or the title bar, and an area copy holds what the board shows under
// the dragged rectangle.
TEST_F(DrawMode, TheBoardsPictureStaysInItsAreaAndAnAreaCopyHoldsWhatItShows)
{
    ready();
    constexpr plat::gfx::Color32 kTop = 0xFFFF00FF, kBottom = 0xFF00C0C0, kMark = 0xFF202020;
    plat::gfx::Bitmap pic(3000, 2000, kTop);
    pic.clearRect({0, 1000, 3000, 2000}, kBottom);
    pic.clearRect({1300, 900, 1700, 1100}, kMark);   // a mark across the middle
    enterWithListedPicture(pic);
    ASSERT_EQ(form->FCustomMenuKind, cmkDraw);
    expectPictureFitsArea();

    const plat::gfx::Bitmap shot = driver().screenshot();
    for (const char* name : {"LayoutTitle", "RectToolbar"}) {
        const auto r = form->clientRectOf(*form->Control(name));
        int covered = 0;
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, shot.height()); ++y)
            for (int x = std::max(r.left, 0); x < std::min(r.right, shot.width()); ++x)
                covered += near(shot.pixel(x, y), kTop, 12);
        EXPECT_EQ(covered, 0) << name;
    }

    // A rectangle across the mark: the copy holds the same pixels as the board shows there.
    click("btnMenuDraw_Cut");
    TvgObject* area = form->Control("LayoutCanvas");
    const auto a = area->absoluteRect();
    const auto onScreen = form->clientRectOf(*area);
    const float x0 = a.width() / 2 - 150, y0 = a.height() / 2 - 90, x1 = x0 + 300, y1 = y0 + 180;
    auto& sc = form->scene();
    sc.mouseDown(plat::scene::MouseButton::Left, plat::scene::ShiftLeft, a.left + x0, a.top + y0);
    sc.mouseMove(plat::scene::ShiftLeft, a.left + (x0 + x1) / 2, a.top + (y0 + y1) / 2);
    sc.mouseMove(plat::scene::ShiftLeft, a.left + x1, a.top + y1);
    sc.mouseUp(plat::scene::MouseButton::Left, plat::scene::ShiftNone, a.left + x1, a.top + y1);
    ASSERT_TRUE(pumpUntil([&] { return !form->FCopyFilename.empty(); }, 5000));
    plat::gfx::Bitmap copy;
    ASSERT_TRUE(plat::gfx::readPicture(form->FCopyFilename, copy));
    ASSERT_NEAR(copy.width(), 300, 1);
    ASSERT_NEAR(copy.height(), 180, 1);
    int differ = 0, marked = 0;
    for (int y = 2; y < copy.height() - 2; y += 4)
        for (int x = 2; x < copy.width() - 2; x += 4) {
            const auto shown = shot.pixel(onScreen.left + int(x0) + x, onScreen.top + int(y0) + y);
            differ += !near(copy.pixel(x, y), shown, 24);
            marked += near(shown, kMark, 24);
        }
    EXPECT_GT(marked, 0) << "the rectangle lies across the mark";
    EXPECT_EQ(differ, 0);
}

// What the board's area shows is saved, a piece just cut and still selected included, without its
// frame; opening the saved picture puts it back in place, so saving and opening it again and again
// keeps the same picture.
TEST_F(DrawMode, ASavedBoardOpensInPlaceTimeAfterTimeWithTheSelectedPieceInIt)
{
    ready();
    enterWithListedPicture(plat::gfx::kWhite);
    board().SetBackgoundColor(0x00FFFFFF);   // white also around the picture
    stroke(100, 500, 200);
    ASSERT_TRUE(pumpUntil([&] { return board().UndoCount() == 1; }, 5000));
    // a piece of the stroke cut out: placed at once, selected in its frame
    click("btnMenuDraw_Cut");
    TvgObject* area = form->Control("LayoutCanvas");
    const auto a = area->absoluteRect();
    auto& sc = form->scene();
    sc.mouseDown(plat::scene::MouseButton::Left, plat::scene::ShiftLeft, a.left + 150, a.top + 180);
    sc.mouseMove(plat::scene::ShiftLeft, a.left + 200, a.top + 200);
    sc.mouseMove(plat::scene::ShiftLeft, a.left + 250, a.top + 220);
    sc.mouseUp(plat::scene::MouseButton::Left, plat::scene::ShiftNone, a.left + 250, a.top + 220);
    ASSERT_TRUE(pumpUntil([&] { return objects() == 2u; }, 5000));
    ASSERT_EQ(board().Selections().size(), 1u);
    const TCustomSelection& frame = *board().Selections()[0];
    const TvgRect piece{frame.position().x, frame.position().y, frame.position().x + frame.width(),
                        frame.position().y + frame.height()};
    ASSERT_NEAR(piece.width(), 100, 2);
    // the frame's own lines and knob, as the screen shows them
    auto framePixels = [](const plat::gfx::Bitmap& b) {
        int n = 0;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                n += near(b.pixel(x, y), 0xFFA65EBF, 24) || near(b.pixel(x, y), 0xFF1072C5, 24);
        return n;
    };
    Driver d = driver();
    d.pump();
    ASSERT_GT(framePixels(d.screenshot()), 0);

    const std::string file = pictures + "/board.png";
    dialogs.pushText(file);
    click("btnMenuDraw_Save");
    plat::gfx::Bitmap first;
    ASSERT_TRUE(plat::gfx::readPicture(file, first));
    EXPECT_EQ(first.width(), board().DrawBitmap().width());   // the whole board
    EXPECT_EQ(first.height(), board().DrawBitmap().height());
    // the piece is in it where it lies (the stroke runs across its middle), the frame is not
    EXPECT_FALSE(near(first.pixel(int(piece.left + piece.width() / 2), int(piece.top + piece.height() / 2)),
                      plat::gfx::kWhite));
    EXPECT_EQ(framePixels(first), 0);

    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE("opened " + std::to_string(i) + " times");
        dialogs.pushText(file);
        click("btnMenuDraw_Open");
        dialogs.pushText(file);
        dialogs.pushResult(plat::ui::mrYes);   // overwrite
        click("btnMenuDraw_Save");
        plat::gfx::Bitmap again;
        ASSERT_TRUE(plat::gfx::readPicture(file, again));
        ASSERT_TRUE(samePixels(again, first));
    }
    EXPECT_EQ(board().BackgroundRect(), (TvgRect{0, 0, float(first.width()), float(first.height())}));
}

// The board is the same board at every window size: drawn maximised, saved after the window was
// made small, the file holds all of it, also what the small window no longer shows; opened at a
// third size and saved again, it is the same picture to the pixel.
TEST_F(DrawMode, ABoardDrawnMaximisedSavedSmallAndOpenedAtAThirdSizeSavesTheSamePicture)
{
    ready();
    enterWithListedPicture(plat::gfx::kWhite, 200, 150);   // a small picture, centred
    TvgObject* area = form->Control("LayoutCanvas");
    ASSERT_GT(area->width(), 1800);
    const float right = area->width() - 100, bottom = area->height() - 60;
    stroke(right - 300, right, bottom);   // at the lower right
    stroke(100, 400, 100);
    ASSERT_TRUE(pumpUntil([&] { return board().UndoCount() == 2; }, 5000));
    form->SetCustomWindowState(cwsNormal);
    form->setBounds(100, 100, 800, 600);
    ASSERT_TRUE(pumpUntil([&] { return area->width() < 800 && area->height() < 600; }, 5000));

    const std::string file = pictures + "/whole.png";
    dialogs.pushText(file);
    click("btnMenuDraw_Save");
    plat::gfx::Bitmap first;
    ASSERT_TRUE(plat::gfx::readPicture(file, first));
    ASSERT_EQ(first.width(), board().DrawBitmap().width());
    ASSERT_EQ(first.height(), board().DrawBitmap().height());
    const plat::gfx::Color32 stroke = first.pixel(int(right - 150), int(bottom));
    EXPECT_LT(plat::gfx::redOf(stroke), 100) << "the stroke the small window does not show";
    EXPECT_GT(plat::gfx::blueOf(stroke), 150);
    EXPECT_LT(plat::gfx::redOf(first.pixel(250, 100)), 100);

    form->setBounds(50, 50, 1100, 700);
    ASSERT_TRUE(pumpUntil([&] { return area->width() > 900 && area->width() < 1100; }, 5000));
    dialogs.pushText(file);
    click("btnMenuDraw_Open");
    EXPECT_EQ(board().BackgroundRect(), (TvgRect{0, 0, float(first.width()), float(first.height())}));
    const std::string again = pictures + "/again.png";
    dialogs.pushText(again);
    click("btnMenuDraw_Save");
    plat::gfx::Bitmap second;
    ASSERT_TRUE(plat::gfx::readPicture(again, second));
    EXPECT_TRUE(samePixels(second, first));
}

// A large picture opened on the board fits the board's area whole, maximised and in a small window.
TEST_F(DrawMode, AnOpenedPictureFitsTheBoardsAreaMaximisedAndInASmallWindow)
{
    ready();
    enterWithListedPicture();
    constexpr plat::gfx::Color32 kBorder = 0xFFE02020, kInside = 0xFF2020E0;
    plat::gfx::Bitmap pic(3000, 2000, kBorder);
    pic.clearRect({150, 150, 2850, 1850}, kInside);   // a border of a twentieth all round
    const std::string file = pictures + "/large.png";
    ASSERT_TRUE(plat::gfx::writePicture(pic, file));
    TvgObject* area = form->Control("LayoutCanvas");
    for (bool small : {false, true}) {
        SCOPED_TRACE(small ? "an 800 x 600 window" : "maximised");
        if (small) {
            form->SetCustomWindowState(cwsNormal);
            form->setBounds(100, 100, 800, 600);
            ASSERT_TRUE(pumpUntil([&] { return area->width() < 800 && area->height() < 600; }, 5000));
        } else {
            ASSERT_GT(area->width(), 1800);
        }
        dialogs.pushText(file);
        click("btnMenuDraw_Open");
        expectPictureFitsArea();
        const TvgRect r = board().BackgroundRect();
        // the border shows on all four sides
        Driver d = driver();
        d.pump();
        const plat::gfx::Bitmap shot = d.screenshot();
        const auto onScreen = form->clientRectOf(*area);
        const int cx = int((r.left + r.right) / 2), cy = int((r.top + r.bottom) / 2);
        const std::pair<int, int> borders[] = {
            {cx, int(r.top) + 1}, {cx, int(r.bottom) - 2}, {int(r.left) + 1, cy}, {int(r.right) - 2, cy}};
        for (auto [x, y] : borders)
            EXPECT_TRUE(near(shot.pixel(onScreen.left + x, onScreen.top + y), kBorder, 8)) << x << "," << y;
        EXPECT_TRUE(near(shot.pixel(onScreen.left + cx, onScreen.top + cy), kInside, 8));
    }
}

// A listed capture is opened while the drawing area is hidden (in the preview): it still fits the
// area as the drawing mode shows it, also after the window changed its size in the preview.
TEST_F(DrawMode, APictureOpenedFromTheCaptureListFitsTheAreaAfterTheWindowChangedSize)
{
    ready();
    plat::gfx::Bitmap pic(3000, 2000, 0xFFE02020);
    pic.clearRect({150, 150, 2850, 1850}, 0xFF2020E0);
    TvgObject* body = form->Control("RectBody");
    for (bool small : {true, false}) {
        SCOPED_TRACE(small ? "made small in the preview" : "maximised again in the preview");
        form->SetMenuKind(cmkPreview);
        if (small) {
            form->SetCustomWindowState(cwsNormal);
            form->setBounds(100, 100, 800, 600);
            ASSERT_TRUE(pumpUntil([&] { return body->width() < 800; }, 5000));
        } else {
            form->SetCustomWindowState(cwsMax);
            ASSERT_TRUE(pumpUntil([&] { return body->width() > 1800; }, 5000));
        }
        enterWithListedPicture(pic);
        ASSERT_EQ(form->FCustomMenuKind, cmkDraw);
        expectPictureFitsArea();
    }
}

TEST_F(DrawMode, PrintingHandsTheWholeBoardToThePrinterUnlessCancelled)
{
    ready();
    enterWithListedPicture();
    dialogs.pushCancel();
    click("btnMenuDraw_Print");
    EXPECT_TRUE(dialogs.printed().empty());
    dialogs.push({.confirm = true});
    click("btnMenuDraw_Print");
    ASSERT_EQ(dialogs.printed().size(), 1u);
    EXPECT_TRUE(samePixels(dialogs.printed()[0], board().Snapshot()));
}

TEST_F(DrawMode, TextColourAndOpenTakeTheirDialogsAnswersAndACancelChangesNothing)
{
    ready();
    enterWithListedPicture();
    // Text: titled with the product name, placed when confirmed.
    dialogs.pushCancel();
    click("btnMenuDraw_InputText");
    EXPECT_EQ(objects(), 0u);
    dialogs.pushText("가나다 ABC");
    click("btnMenuDraw_InputText");
    EXPECT_EQ(objects(), 1u);
    const auto& input = dialogs.log().back();
    EXPECT_EQ(input.caption, form->Edition().ProductName);
    EXPECT_EQ(input.prompt, Language->Msg.InputText);
    // confirmed empty or blank: nothing to place, nothing to undo
    const int undo = board().UndoCount();
    for (const char* nothing : {"", "  "}) {
        dialogs.pushText(nothing);
        click("btnMenuDraw_InputText");
        EXPECT_EQ(objects(), 1u) << '"' << nothing << '"';
        EXPECT_EQ(board().UndoCount(), undo) << '"' << nothing << '"';
    }

    // Colour: preset with the pen's colour, the choice in the board's colour order.
    dialogs.pushCancel();
    click("btnMenuDraw_PenColor");
    EXPECT_EQ(board().PenColor(), 0x00FF0000);
    dialogs.pushColor(0xFFFF0000);   // red
    click("btnMenuDraw_PenColor");
    EXPECT_EQ(board().PenColor(), 0x000000FF);

    // Open: the chosen picture becomes the background.
    const std::string file = pictures + "/other.png";
    ASSERT_TRUE(plat::gfx::writePicture(plat::gfx::Bitmap(64, 64, 0xFF0000FF), file));
    dialogs.pushCancel();
    click("btnMenuDraw_Open");
    EXPECT_TRUE(near(board().BackBitmap().pixel(5, 5), kPictureColor, 4));
    dialogs.pushText(file);
    click("btnMenuDraw_Open");
    EXPECT_EQ(dialogs.log().back().file.initialDir, pictures);
    EXPECT_TRUE(near(board().BackBitmap().pixel(5, 5), 0xFF0000FF, 4));

    // Eraser all and the way back to the preview.
    board().AddText("x", 40, "tahoma");
    click("btnMenuDraw_EraserTool_All");
    EXPECT_EQ(objects(), 0u);
    click("btnMenuDraw_Exit");
    EXPECT_EQ(form->FCustomMenuKind, cmkPreview);
    EXPECT_FALSE(board().EnableDrawing());
}

TEST_F(DrawMode, OnATouchScreenTwoFingersDrawTwoStrokesAtOnce)
{
    plat::scene::testing::TouchScreen::install();   // the machine has a touch screen
    ready();
    ASSERT_NE(board().TouchHandler(), nullptr);
    enterWithListedPicture(plat::gfx::kWhite);
    board().SetSingleDraw(false);   // every finger draws
    const auto r = form->Control("LayoutCanvas")->absoluteRect();
    plat::scene::testing::TouchScreen screen(form->sceneHost());
    screen.press(1, {r.left + 100, r.top + 100}).press(2, {r.left + 100, r.top + 200});
    screen.commit();
    for (int i = 1; i <= 20; ++i) {
        const float x = r.left + 100 + 10.f * float(i);
        screen.move(1, {x, r.top + 100}).move(2, {x, r.top + 200});
        screen.commit();
    }
    screen.release(1, {r.left + 300, r.top + 100}).release(2, {r.left + 300, r.top + 200});
    screen.commit();
    ASSERT_TRUE(pumpUntil([&] { return board().UndoCount() == 2; }, 10000));
    ASSERT_EQ(objects(), 2u);
    for (TCustomDrawObject* o : board().Objects())
        EXPECT_EQ(typeid(*o), typeid(TCustomDrawObject_Pen));
    const plat::gfx::Bitmap shot = board().Snapshot();
    for (int y : {100, 200})
        EXPECT_TRUE(near(shot.pixel(200, y), 0xFF0000FF)) << y;   // blue ink on both lines
    EXPECT_TRUE(near(shot.pixel(200, 150), plat::gfx::kWhite));   // and nothing between them
}

TEST_F(DrawMode, OnATouchScreenTheToolbarTakesItsTapsAndAFingerLeftDownWhenTheModeEndsBlocksNothing)
{
    plat::scene::testing::TouchScreen::install();
    ready();
    ASSERT_NE(board().TouchHandler(), nullptr);
    enterWithListedPicture(plat::gfx::kWhite);
    plat::scene::testing::TouchScreen screen(form->sceneHost());
    auto centre = [&](const char* name) {
        const auto r = form->Button(name)->absoluteRect();
        return plat::scene::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    // a tap on a toolbar button presses it: the width popup opens, nothing is drawn
    TvgPopup* widths = form->PopupByName("PopupDraw_PenWidth");
    ASSERT_FALSE(widths->isOpen());
    screen.press(1, centre("btnMenuDraw_PenWidth"));
    screen.commit();
    screen.release(1, centre("btnMenuDraw_PenWidth"));
    screen.commit();
    EXPECT_TRUE(pumpUntil([&] { return widths->isOpen(); }, 3000));
    EXPECT_EQ(objects(), 0u);
    EXPECT_EQ(board().UndoCount(), 0);
    widths->close();

    // a finger on the board when the drawing mode is left: its stroke is kept, nothing is held
    const auto r = form->Control("LayoutCanvas")->absoluteRect();
    screen.press(2, {r.left + 100, r.top + 150});
    screen.commit();
    for (int i = 1; i <= 10; ++i) {
        screen.move(2, {r.left + 100 + 20.f * float(i), r.top + 150});
        screen.commit();
    }
    form->SetMenuKind(cmkPlayer);
    ASSERT_TRUE(pumpUntil([&] { return board().UndoCount() == 1; }, 5000));
    screen.release(2, {r.left + 300, r.top + 150});
    screen.commit();
    form->SetMenuKind(cmkDraw);
    EXPECT_EQ(board().MainDrawThread()->PenID(), -1);
    // the next finger draws a stroke of its own, with no line from the old one's end
    screen.press(3, {r.left + 100, r.top + 300});
    screen.commit();
    for (int i = 1; i <= 10; ++i) {
        screen.move(3, {r.left + 100 + 20.f * float(i), r.top + 300});
        screen.commit();
    }
    screen.release(3, {r.left + 300, r.top + 300});
    screen.commit();
    ASSERT_TRUE(pumpUntil([&] { return board().UndoCount() == 2; }, 5000));
    EXPECT_EQ(objects(), 2u);
    const plat::gfx::Bitmap shot = board().Snapshot();
    for (int i = 2; i <= 8; ++i)   // the way from (300, 150) to (100, 300)
        EXPECT_TRUE(near(shot.pixel(300 - 20 * i, 150 + 15 * i), plat::gfx::kWhite)) << i;
    EXPECT_FALSE(near(shot.pixel(290, 300), plat::gfx::kWhite));
}

TEST_F(DrawMode, TheBoardKnowsTheSizeOfTheMonitorTheWindowIsOnAndItsPicturesComeFromTheStore)
{
    monitors.set({{0, 0, 1920, 1080}, {1920, 0, 1920 + 3840, 2160}}, 0);
    ready();
    const TDrawObjectEnvironment& env = DrawObjectEnvironment();
    EXPECT_EQ(env.ScreenWidth, 1920);
    EXPECT_EQ(env.ScreenHeight, 1080);
    const auto b = form->bounds();
    form->setBounds(2100, 100, b.width(), b.height());
    ASSERT_TRUE(pumpUntil([&] { return env.ScreenWidth == 3840; }, 5000));
    EXPECT_EQ(env.ScreenHeight, 2160);
    form->setBounds(100, 100, b.width(), b.height());
    ASSERT_TRUE(pumpUntil([&] { return env.ScreenWidth == 1920; }, 5000));

    // the play button of a movie's frame and the tools' pointers are the store's pictures
    ASSERT_TRUE(BoardPictureLoader());
    for (const char* name : {"SELECTION_BUTTON_PLAY", "SELECTION_BUTTON_STOP"}) {
        plat::gfx::Bitmap picture;
        EXPECT_TRUE(SelectionPictureLoader()(name, picture)) << name;
        EXPECT_GT(picture.width(), 0) << name;
    }
    for (int id : {crBoard::Pen, crBoard::Eraser, crBoard::Shape})
        EXPECT_EQ(plat::scene::cursorPicture(id).width(), 32) << id;
    form.reset();
    EXPECT_FALSE(BoardPictureLoader());   // the window took its loader with it
}

} // namespace
