// The drawing board component: tools from press to stored object, the pixels they leave on the
// board's back buffer, the history glue, erasing, selection, zoom and pan, touch routing and the
// end of the board with its workers running.
#include "board_fixture.h"

#include "platform/core/log.h"
#include "platform/core/temp_dir.h"
#include "platform/gfx/codec.h"
#include "support/scene_picture.h"

#include <chrono>
#include <functional>

#include <cmath>
#include <thread>

using namespace board_test;
using plat::scene::MouseButton;
using plat::scene::ShiftLeft;
using plat::scene::ShiftNone;
using plat::scene::ShiftTouch;
using test_support::scenePicture;

namespace {

TEST_F(BoardTest, StartsAsThePenOnWhiteWithNothingToUndo)
{
    EXPECT_EQ(board->PenTool(), cptPen);
    EXPECT_EQ(board->PenColor(), kBlue);
    EXPECT_EQ(board->PenWidth(), 4.f);
    EXPECT_EQ(board->BackgoundColor(), 0x00FFFFFF);
    EXPECT_TRUE(board->SingleDraw());
    EXPECT_TRUE(board->isMultitouch());
    EXPECT_EQ(board->GestureRadius(), 0.f);   // no touch handler
    EXPECT_EQ(board->UndoCount() + board->RedoCount(), 0);
    EXPECT_EQ(board->PaintBox()->cursor(), crBoard::Pen);
    // paint box, drawing layer, drag layer from bottom to top
    const auto& kids = scene.root().children();
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(kids[0], board->PaintBox());
    EXPECT_EQ(kids[1], board->DrawingLayer());
    EXPECT_EQ(kids[2], board->DragLayer());
    // the scene shows the white board
    const plat::gfx::Bitmap shown = scenePicture(scene);
    EXPECT_EQ(shown.pixel(200, 150), plat::gfx::kWhite);
}

TEST_F(BoardTest, EachToolStoresItsOwnKindWithOneCreateEntryAndInkOnTheBackBuffer)
{
    struct Case {
        TCustomPenTool tool;
        const std::type_info& kind;
    };
    const Case cases[] = {
        {cptPen, typeid(TCustomDrawObject_Pen)},         {cptBrush, typeid(TCustomDrawObject_Brush)},
        {cptMarker, typeid(TCustomDrawObject_Marker)},   {cptLine, typeid(TCustomDrawObject_Line)},
        {cptRectangle, typeid(TCustomDrawObject_Rectangle)}, {cptEllipse, typeid(TCustomDrawObject_Ellipse)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tool));
        board->New();
        const int events = cmdEvents;
        stroke(c.tool, {100, 100}, {300, 200});
        ASSERT_EQ(board->Objects().size(), 1u);
        EXPECT_EQ(typeid(*board->Objects()[0]), c.kind);
        EXPECT_EQ(board->UndoCount(), 1);
        EXPECT_GT(cmdEvents, events);
        EXPECT_FALSE(board->IsDrawing());
        EXPECT_GT(inkIn(board->DrawBitmap(), 90, 90, 310, 210), 100);
        // the live stroke is gone from the layers: the stored object alone shows it
        EXPECT_EQ(inkIn(board->DrawingLayer()->bitmap(), 0, 0, kBoardW, kBoardH), 0);
        EXPECT_EQ(inkIn(board->DragLayer()->bitmap(), 0, 0, kBoardW, kBoardH), 0);
    }
}

TEST_F(BoardTest, APenStrokeIsBlueOnTheBackBufferAndUndoRedoTakeItAwayAndBringItBack)
{
    stroke(cptPen, {50, 150}, {350, 150}, 30);
    const plat::gfx::Bitmap& bb = board->DrawBitmap();
    EXPECT_TRUE(isBlue(bb.pixel(200, 150)));
    EXPECT_EQ(alphaAt(bb, 200, 170), 0);   // nothing far off the line

    board->Undo();
    EXPECT_EQ(board->UndoCount(), 0);
    EXPECT_EQ(board->RedoCount(), 1);
    EXPECT_EQ(alphaAt(bb, 200, 150), 0);
    EXPECT_EQ(scenePicture(scene).pixel(200, 150), plat::gfx::kWhite);

    board->Redo();
    EXPECT_EQ(board->UndoCount(), 1);
    EXPECT_TRUE(isBlue(bb.pixel(200, 150)));
    EXPECT_TRUE(isBlue(scenePicture(scene).pixel(200, 150)));

    // a new stroke after an undo drops the redo entry and frees the undone object
    board->Undo();
    stroke(cptPen, {50, 50}, {350, 50}, 30);
    EXPECT_EQ(board->RedoCount(), 0);
    EXPECT_EQ(board->Objects().size(), 1u);
}

TEST_F(BoardTest, AStrokeFinishedAfterTheToolChangedIsStoredAsItsOwnTool)
{
    board->SetPenTool(cptEllipse);
    scene.mouseDown(MouseButton::Left, ShiftLeft, 100, 100);
    scene.mouseMove(ShiftLeft, 200, 180);
    scene.mouseUp(MouseButton::Left, ShiftNone, 200, 180);
    board->SetPenTool(cptSelect);   // before the thread handed over
    drain();
    ASSERT_EQ(board->Objects().size(), 1u);
    EXPECT_EQ(typeid(*board->Objects()[0]), typeid(TCustomDrawObject_Ellipse));
    EXPECT_TRUE(board->Selections().empty());
}

TEST_F(BoardTest, AStoredStrokeKeepsTheColourAndWidthOfItsOwnPress)
{
    // Two strokes made before the draw thread's step: the second press changes colour and width
    // first, and the first stroke is handed over only in that step.
    for (TCustomPenTool tool : {cptPen, cptLine, cptRectangle}) {
        SCOPED_TRACE(int(tool));
        board->New();
        board->SetPenTool(tool);
        auto strokeAt = [&](TColor colour, float width, float y) {
            board->SetPenColor(colour);
            board->SetPenWidth(width);
            scene.mouseDown(MouseButton::Left, ShiftLeft, 100, y);
            scene.mouseMove(ShiftLeft, 200, y + 20);
            scene.mouseMove(ShiftLeft, 300, y + 40);
            scene.mouseUp(MouseButton::Left, ShiftNone, 300, y + 40);
        };
        strokeAt(kBlue, 4, 100);
        strokeAt(kRed, 10, 200);
        drain();
        const TCustomDrawObjectList objects = board->Objects();
        ASSERT_EQ(objects.size(), 2u);
        auto* first = dynamic_cast<TCustomDrawPolygonObject*>(objects[0]);
        auto* second = dynamic_cast<TCustomDrawPolygonObject*>(objects[1]);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->Color(), kBlue);
        EXPECT_EQ(first->Thickness(), 4.f);
        EXPECT_EQ(second->Color(), kRed);
        EXPECT_EQ(second->Thickness(), 10.f);
        EXPECT_TRUE(isBlue(board->DrawBitmap().pixel(100, 100)));
        EXPECT_TRUE(isRed(board->DrawBitmap().pixel(100, 200)));
    }
}

// Ink on a white board at the point (x, y): the pen's blue, at any opacity the tools draw with, in
// one of the four pixels that meet there.
bool inkAt(const plat::gfx::Bitmap& shown, int x, int y)
{
    for (int py = y - 1; py <= y; ++py)
        for (int px = x - 1; px <= x; ++px) {
            const plat::gfx::Color32 c = shown.pixel(px, py);
            if (plat::gfx::redOf(c) < 240 && plat::gfx::blueOf(c) > 200)
                return true;
        }
    return false;
}

// The largest difference of one colour channel between two pictures of one size (256 for sizes
// that differ).
int largestDifference(const plat::gfx::Bitmap& a, const plat::gfx::Bitmap& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int shift : {0, 8, 16, 24})
                most = std::max(most, std::abs(int((a.pixel(x, y) >> shift) & 0xFF) - int((b.pixel(x, y) >> shift) & 0xFF)));
    return most;
}

TEST_F(BoardTest, TheInkIsAtThePointerWhileItRestsAndTheSettledLineTakesOverItsEnd)
{
    TCustomDrawThread* t = board->MainDrawThread();
    // every event so far taken and drawn, as the worker does when the pointer rests
    auto settle = [&] {
        for (int n = 0; t->ProcessStep() && n < 1000; ++n) {
        }
        ASSERT_EQ(t->QueueCount(), 0u);
    };
    // (the brush at the default width 4 draws a hairline; it is seen at a wider pen)
    const std::pair<TCustomPenTool, float> cases[] = {{cptPen, 4}, {cptMarker, 4}, {cptBrush, 12}};
    for (const auto& [tool, width] : cases) {
        SCOPED_TRACE(int(tool));
        board->New();
        board->SetPenTool(tool);
        board->SetPenWidth(width);
        // 100 pixels to the right in ten motions, then the pointer rests
        scene.mouseDown(MouseButton::Left, ShiftLeft, 100, 150);
        for (int i = 1; i <= 10; ++i)
            scene.mouseMove(ShiftLeft, 100.f + 10 * i, 150);
        settle();
        plat::gfx::Bitmap shown = scenePicture(scene);
        EXPECT_TRUE(inkAt(shown, 200, 150));
        EXPECT_TRUE(inkAt(shown, 150, 150));
        EXPECT_FALSE(inkAt(shown, 215, 150));   // and not beyond it

        // A sharp turn back to the left: the settled line cuts the corner that the resting
        // pointer's end went into; that end is drawn again from the settled line.
        for (int i = 1; i <= 10; ++i)
            scene.mouseMove(ShiftLeft, 200.f - 9 * i, 150.f + 5 * i);
        settle();
        shown = scenePicture(scene);
        EXPECT_TRUE(inkAt(shown, 110, 200));
        EXPECT_FALSE(inkAt(shown, 203, 150));

        // Released: the stored stroke alone shows, ending where the pointer was lifted.
        scene.mouseUp(MouseButton::Left, ShiftNone, 110, 200);
        drain();
        ASSERT_EQ(board->Objects().size(), 1u);
        EXPECT_FALSE(t->ProvisionalRect());
        shown = scenePicture(scene);
        EXPECT_TRUE(inkAt(shown, 110, 200));
        EXPECT_FALSE(inkAt(shown, 203, 150));
    }
}

// The ink at rest shows exactly what it will be once lifted there: no darker seam where the
// provisional end meets the line already drawn (the translucent marker showed two), no quad or
// segment more or less anywhere, not one level of one pixel apart, on the board's own layers.
TEST_F(BoardTest, TheInkRestingLooksExactlyLikeTheFinishedStroke)
{
    TCustomDrawThread* t = board->MainDrawThread();
    const std::pair<TCustomPenTool, float> cases[] = {{cptMarker, 4},  {cptMarker, 12}, {cptMarker, 30},
                                                      {cptPen, 4},     {cptPen, 19},    {cptBrush, 12},
                                                      {cptBrush, 19}};
    for (const auto& [tool, width] : cases) {
        SCOPED_TRACE(testing::Message() << int(tool) << " " << width);
        board->New();
        board->SetPenTool(tool);
        board->SetPenWidth(width);
        // a curve in uneven motions, slow and fast, then the pointer rests
        scene.mouseDown(MouseButton::Left, ShiftLeft, 60, 150);
        const TvgPoint path[] = {{61, 150}, {70, 148}, {95, 140}, {140, 120}, {150, 121}, {152, 122},
                                 {200, 160}, {260, 200}, {262, 201}, {300, 190}};
        for (const TvgPoint& p : path) {
            scene.mouseMove(ShiftLeft, p.x, p.y);
            t->ProcessStep();   // the pointer rests a moment at every point: an end shown and taken back
        }
        for (int n = 0; t->ProcessStep() && n < 1000; ++n) {
        }
        ASSERT_TRUE(t->ProvisionalRect());
        const plat::gfx::Bitmap resting = scenePicture(scene);
        scene.mouseUp(MouseButton::Left, ShiftNone, 300, 190);
        drain();
        ASSERT_EQ(board->Objects().size(), 1u);
        EXPECT_FALSE(t->ProvisionalRect());
        const plat::gfx::Bitmap finished = scenePicture(scene);
        EXPECT_EQ(largestDifference(resting, finished), 0);
    }
}

TEST_F(BoardTest, WritingTheToolRaisesItsEventEvenUnchangedAndKeepsTheSelection)
{
    stroke(cptPen, {50, 150}, {350, 150}, 30);
    board->SetPenTool(cptSelect);
    click(200, 150);
    ASSERT_EQ(board->Selections().size(), 1u);
    const int before = toolEvents;
    board->SetPenTool(cptSelect);
    EXPECT_EQ(toolEvents, before + 1);
    EXPECT_EQ(board->Selections().size(), 1u);
    board->SetPenTool(cptPen);
    EXPECT_TRUE(board->Selections().empty());
    EXPECT_EQ(toolEvents, before + 2);
}

TEST_F(BoardTest, DragGroupToolsShowTheDragLayerAndMoveEveryThreadOntoIt)
{
    const TCustomPenTool drag[] = {cptRectangle, cptVector, cptEraserRect, cptSelect, cptArea, cptAccent};
    const TCustomPenTool plain[] = {cptPen, cptBrush, cptMarker, cptLine, cptEllipse, cptEraser, cptMove, cptZoomRect};
    for (TCustomPenTool t : drag) {
        board->SetPenTool(cptNone);
        board->SetPenTool(t);
        EXPECT_TRUE(board->DragLayer()->visible()) << int(t);
        EXPECT_EQ(board->MainDrawThread()->Canvas(), &board->DragLayer()->bitmap().canvas());
        EXPECT_EQ(board->PoolThread(4)->Canvas(), &board->DragLayer()->bitmap().canvas());
        EXPECT_EQ(scene.root().children().back(), board->DragLayer());
    }
    for (TCustomPenTool t : plain) {
        board->SetPenTool(t);
        EXPECT_FALSE(board->DragLayer()->visible()) << int(t);
        EXPECT_EQ(board->PoolThread(0)->Canvas(), &board->DrawingLayer()->bitmap().canvas());
    }
}

TEST_F(BoardTest, CursorsFollowTheToolUnlessHidden)
{
    using namespace plat::scene;
    const std::pair<TCustomPenTool, int> cases[] = {
        {cptPen, crBoard::Pen},       {cptBrush, crBoard::Brush},  {cptMarker, crBoard::Marker},
        {cptLine, crBoard::Shape},    {cptEllipse, crBoard::Shape}, {cptEraser, crBoard::Eraser},
        {cptEraserRect, crBoard::Eraser}, {cptSelect, cursor::Cross}, {cptArea, cursor::Cross},
        {cptZoomRect, cursor::Cross}, {cptMove, cursor::Hand},
    };
    for (auto [tool, cur] : cases) {
        board->SetPenTool(tool);
        EXPECT_EQ(board->PaintBox()->cursor(), cur) << int(tool);
    }
    board->SetPenTool(cptAccent);   // keeps the last one
    EXPECT_EQ(board->PaintBox()->cursor(), cursor::Hand);
    board->SetShowCursor(false);
    EXPECT_EQ(board->PaintBox()->cursor(), cursor::Default);
}

TEST_F(BoardTest, TheCursorPicturesComeFromTheProgramsPictureStore)
{
    using namespace plat::scene;
    // the program's store: each picture a plain colour from its name
    std::vector<std::string> asked;
    BoardPictureLoader() = [&](const std::string& name, plat::gfx::Bitmap& pic) {
        asked.push_back(name);
        pic.setSize(32, 32);
        pic.clear(name == "CURSOR_ERASER" ? 0xFF00FF00u : 0xFF0000FFu);
        return name != "CURSOR_MOVE";   // one the store lacks
    };
    clearCursors();
    board = makeBoard({});
    BoardPictureLoader() = nullptr;
    EXPECT_EQ(asked, (std::vector<std::string>{"CURSOR_PEN", "CURSOR_BRUSH", "CURSOR_MARKER", "CURSOR_ERASER",
                                                "CURSOR_SHAPE", "CURSOR_MOVE"}));
    const plat::gfx::Bitmap eraser = cursorPicture(crBoard::Eraser);
    ASSERT_EQ(eraser.width(), 32);
    EXPECT_EQ(eraser.pixel(16, 16), 0xFF00FF00u);
    EXPECT_EQ(cursorPicture(crBoard::Pen).pixel(5, 5), 0xFF0000FFu);
    int hx = 0, hy = 0;
    ASSERT_TRUE(cursorHotSpot(crBoard::Eraser, hx, hy));
    EXPECT_EQ(hx, 10);
    EXPECT_EQ(hy, 22);
    ASSERT_TRUE(cursorHotSpot(crBoard::Shape, hx, hy));
    EXPECT_EQ(hx, 5);
    EXPECT_EQ(hy, 4);
    EXPECT_FALSE(hasCursor(crBoard::Move));   // missing from the store: the default pointer
    clearCursors();
}

TEST_F(BoardTest, SelectBandUnderFivePixelsClicksTheTopmostObjectLargerBandsTakeAllTouchedInOneFrame)
{
    stroke(cptPen, {100, 100}, {300, 100}, 20);   // bottom
    stroke(cptPen, {200, 50}, {200, 250}, 20);    // top, crossing it at (200, 100)
    stroke(cptPen, {50, 280}, {350, 280}, 20);    // far below
    const auto objs = board->Objects();
    board->SetPenTool(cptSelect);

    drag({{198, 98}, {202, 102}});   // 4 x 4: a click at (200, 100)
    ASSERT_EQ(board->Selections().size(), 1u);
    ASSERT_EQ(board->Selections()[0]->DrawObjectList().size(), 1u);
    EXPECT_EQ(board->Selections()[0]->DrawObjectList()[0], objs[1]);
    EXPECT_EQ(board->UndoCount(), 4);
    EXPECT_EQ(board->Selections()[0]->childCount(), 2u);   // its view and the delete button
    EXPECT_EQ(board->DeleteButton()->parent(), board->Selections()[0]);

    board->ClearSelection();
    drag({{150, 60}, {150, 120}});   // 0 x 60: a band touching the two upper strokes
    ASSERT_EQ(board->Selections().size(), 1u);
    EXPECT_EQ(board->Selections()[0]->DrawObjectList().size(), 1u);   // only the horizontal one
    board->ClearSelection();
    drag({{90, 40}, {310, 120}});
    ASSERT_EQ(board->Selections().size(), 1u);
    EXPECT_EQ(board->Selections()[0]->DrawObjectList().size(), 2u);
    EXPECT_EQ(board->UndoCount(), 6);   // one resize entry per selection

    // a click on nothing selects nothing and adds nothing
    board->ClearSelection();
    click(380, 20);
    EXPECT_TRUE(board->Selections().empty());
    EXPECT_EQ(board->UndoCount(), 6);
}

TEST_F(BoardTest, SelectedObjectsAreLeftOutOfTheBackBufferAndComeBackOnTopWhenReleased)
{
    stroke(cptPen, {50, 150}, {350, 150}, 30);
    stroke(cptPen, {200, 50}, {200, 250}, 30);
    TCustomDrawObject* first = board->Objects()[0];
    board->SetPenTool(cptSelect);
    click(100, 150);
    ASSERT_EQ(board->Selections().size(), 1u);
    EXPECT_EQ(alphaAt(board->DrawBitmap(), 100, 150), 0);
    EXPECT_TRUE(isBlue(board->DrawBitmap().pixel(200, 100)));
    board->ClearSelection();
    EXPECT_TRUE(isBlue(board->DrawBitmap().pixel(100, 150)));
    EXPECT_EQ(board->Objects().back(), first);   // moved to the top
}

TEST_F(BoardTest, ThePressOnAFrameNeverDrawsAndDrivesTheFrame)
{
    stroke(cptPen, {50, 150}, {350, 150}, 30);
    board->SetPenTool(cptSelect);
    click(200, 150);
    ASSERT_EQ(board->Selections().size(), 1u);
    TCustomSelection* frame = board->Selections()[0];
    const TvgPoint before = frame->position();
    // a touch press on the frame drives it (the mouse reaches it through the scene anyway)
    board->TouchDown(7, 200, 150);
    EXPECT_FALSE(board->IsDrawing());
    EXPECT_EQ(board->MainDrawThread()->QueueCount(), 0u);
    board->TouchMove(7, 220, 170);
    board->TouchUp(7, 220, 170);
    EXPECT_FALSE(board->IsDrawing());
    EXPECT_EQ(board->Objects().size(), 1u);
    ASSERT_EQ(board->Selections().size(), 1u);
    EXPECT_NEAR(frame->position().x, before.x + 20, 0.01);
    EXPECT_NEAR(frame->position().y, before.y + 20, 0.01);
}

TEST_F(BoardTest, AToolChangeWhileATouchHoldsAFrameLeavesTheTouchHarmless)
{
    stroke(cptPen, {50, 150}, {350, 150}, 30);
    board->SetPenTool(cptSelect);
    click(200, 150);
    board->TouchDown(3, 200, 150);       // holds the frame
    board->SetPenTool(cptPen);           // frees the frame under the finger
    board->TouchMove(3, 230, 160);
    board->TouchUp(3, 230, 160);
    drain();
    EXPECT_EQ(board->Objects().size(), 1u);
    EXPECT_TRUE(board->Selections().empty());
}

TEST_F(BoardTest, TheVectorStampNeedsMoreThanFivePixelsEachWay)
{
    board->SetVectorData("M 351.860,328.926 L 281.046,328.926 L 316.451,294.551 Z");
    struct Case {
        float w, h;
        size_t objects;
    };
    for (const Case c : {Case{5, 40, 0}, Case{40, 5, 0}, Case{6, 6, 1}, Case{80, 60, 1}}) {
        board->New();
        board->SetPenTool(cptVector);
        drag({{100, 100}, {100 + c.w / 2, 100 + c.h / 2}, {100 + c.w, 100 + c.h}});
        EXPECT_EQ(board->Objects().size(), c.objects) << c.w << "x" << c.h;
        EXPECT_EQ(board->UndoCount(), int(c.objects));
    }
    EXPECT_EQ(typeid(*board->Objects()[0]), typeid(TCustomDrawObject_Vector));
    EXPECT_GT(inkIn(board->DrawBitmap(), 98, 98, 182, 162), 50);
}

TEST_F(BoardTest, TheEraserAddsOneDeleteEntryForEachEventThatHitsAndNoneForAMiss)
{
    stroke(cptPen, {50, 100}, {350, 100}, 30);
    stroke(cptPen, {50, 200}, {350, 200}, 30);
    ASSERT_EQ(board->UndoCount(), 2);
    board->SetPenTool(cptEraser);
    drag({{100, 20}, {100, 40}, {100, 60}});   // misses: press, move, release
    EXPECT_EQ(board->UndoCount(), 2);
    drag({{100, 20}, {100, 95}, {100, 195}, {100, 260}});   // the move hits one, the next move the other
    EXPECT_EQ(board->UndoCount(), 4);
    EXPECT_TRUE(board->VisibleObjects().empty());
    EXPECT_EQ(inkIn(board->DrawBitmap(), 0, 0, kBoardW, kBoardH), 0);
    board->Undo();
    board->Undo();
    EXPECT_EQ(board->VisibleObjects().size(), 2u);
    EXPECT_TRUE(isBlue(board->DrawBitmap().pixel(200, 200)));

    // the rectangle eraser deletes all it touches in one entry
    board->SetPenTool(cptEraserRect);
    drag({{40, 90}, {360, 210}});
    EXPECT_TRUE(board->VisibleObjects().empty());
    EXPECT_EQ(board->UndoCount(), 3);
}

TEST_F(BoardTest, EraserAllEmptiesBoardAndHistoryAndCentresTheBackgroundNewSaysNothing)
{
    plat::gfx::Bitmap bg(100, 50, 0xFF00FF00u);
    board->setBackground(bg);
    EXPECT_EQ(board->BackgroundRect(), (TvgRect{150, 125, 250, 175}));
    stroke(cptPen, {50, 100}, {350, 100}, 10);
    board->SetPenTool(cptMove);
    drag({{100, 100}, {130, 110}});   // pans the board and its background
    EXPECT_EQ(board->Position(), (TvgPoint{30, 10}));
    board->Undo();                    // the stroke's create entry

    int events = cmdEvents;
    board->EraserAll();
    EXPECT_EQ(cmdEvents, events + 1);
    EXPECT_EQ(board->UndoCount(), 0);
    EXPECT_EQ(board->RedoCount(), 0);
    EXPECT_TRUE(board->Objects().empty());
    EXPECT_EQ(board->Position(), (TvgPoint{0, 0}));
    EXPECT_EQ(board->BackgroundRect(), (TvgRect{150, 125, 250, 175}));
    EXPECT_FALSE(board->BackBitmap().empty());

    stroke(cptPen, {50, 100}, {350, 100}, 10);
    events = cmdEvents;
    board->New();
    EXPECT_EQ(cmdEvents, events);
    EXPECT_EQ(board->UndoCount() + board->RedoCount(), 0);
    EXPECT_TRUE(board->Objects().empty());
    EXPECT_TRUE(board->BackBitmap().empty());
    EXPECT_EQ(inkIn(board->DrawBitmap(), 0, 0, kBoardW, kBoardH), 0);
}

TEST_F(BoardTest, TheBackgroundPictureIsPaintedUnderTheDrawingAndAnUnreadableFileChangesNothing)
{
    plat::gfx::Bitmap bg(100, 50, 0xFF00FF00u);
    board->setBackground(bg);
    stroke(cptPen, {150, 150}, {250, 150}, 10);
    const plat::gfx::Bitmap shown = scenePicture(scene);
    EXPECT_EQ(shown.pixel(160, 130), 0xFF00FF00u);
    EXPECT_TRUE(isBlue(shown.pixel(200, 150)));
    EXPECT_EQ(shown.pixel(100, 100), plat::gfx::kWhite);

    EXPECT_FALSE(board->setBackground(std::string("no such picture.png")));
    EXPECT_EQ(board->Objects().size(), 1u);
    EXPECT_FALSE(board->BackBitmap().empty());
}

TEST_F(BoardTest, ZoomCapsAtFiveBringsThePointToTheCentreAndTheSameFactorOnlyEndsTheSelection)
{
    stroke(cptLine, {100, 100}, {140, 100});
    TCustomDrawObject* line = board->Objects()[0];
    board->ZoomAt({120, 100}, 7);
    EXPECT_EQ(board->Zoom(), 5.f);
    const TvgRect b = line->BoundRect();
    EXPECT_NEAR((b.left + b.right) / 2, 200, 0.5);   // the point went to the centre
    EXPECT_NEAR((b.top + b.bottom) / 2, 150, 0.5);
    EXPECT_NEAR(b.width(), 5 * 40 + 5 * 4, 2);        // scaled five times (its width too)
    EXPECT_TRUE(isBlue(board->DrawBitmap().pixel(200, 150)));

    const TvgRect before = line->BoundRect();
    board->SetPenTool(cptSelect);
    click(200, 150);
    ASSERT_EQ(board->Selections().size(), 1u);
    board->ZoomAt({0, 0}, 5);
    EXPECT_TRUE(board->Selections().empty());
    EXPECT_EQ(line->BoundRect(), before);

    board->ZoomAt({200, 150}, 0);   // no factor: nothing collapses
    EXPECT_EQ(board->Zoom(), 5.f);
    board->SetZoom(1);
    EXPECT_NEAR(line->BoundRect().width(), 40 + 4, 2);
}

TEST_F(BoardTest, TheZoomRectangleFillsTheBoardWidthAndTheAreaBandIsReported)
{
    std::vector<TvgRect> areas;
    board->OnArea = [&](const TvgRect& r) { areas.push_back(r); };
    board->SetPenTool(cptArea);
    drag({{300, 200}, {250, 150}, {100, 50}});
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0], (TvgRect{100, 50, 300, 200}));
    EXPECT_EQ(board->UndoCount(), 0);

    board->SetPenTool(cptZoomRect);
    drag({{100, 100}, {200, 150}});
    EXPECT_FLOAT_EQ(board->Zoom(), 4.f);   // 400 / 100
    drag({{50, 50}, {50, 120}});            // no width: nothing
    EXPECT_FLOAT_EQ(board->Zoom(), 4.f);
}

// A quick stroke is still queued, part drawn, when the board is started anew (the drawing mode left
// and entered again at once, a picture opened, everything erased, a board read in): none of it
// reaches the new board, neither as an object with an entry nor as ink; the next stroke draws as
// usual.
TEST_F(BoardTest, StrokesStillQueuedWhenTheBoardIsRenewedNeverReachTheNewBoard)
{
    TMemoryStream empty;
    board->SaveToStream(empty);
    struct Case {
        const char* name;
        std::function<void()> renew;
    };
    const Case cases[] = {
        {"new", [&] { board->New(); }},
        {"erase all", [&] { board->EraserAll(); }},
        {"a new background", [&] { board->setBackground(plat::gfx::Bitmap(40, 30, 0xFF808080u)); }},
        {"a board read in", [&] { empty.SetPosition(0); board->LoadFromStream(empty); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->New();
        board->SetPenTool(cptPen);
        scene.mouseDown(MouseButton::Left, ShiftLeft, 50, 100);
        board->TouchDown(1, 50, 200);
        for (int x = 60; x <= 200; x += 10) {
            scene.mouseMove(ShiftLeft, float(x), 100);
            board->TouchMove(1, float(x), 200);
        }
        board->MainDrawThread()->ProcessStep();   // partly drawn
        for (int x = 210; x <= 350; x += 10) {
            scene.mouseMove(ShiftLeft, float(x), 100);
            board->TouchMove(1, float(x), 200);
        }
        scene.mouseUp(MouseButton::Left, ShiftNone, 350, 100);
        board->TouchUp(1, 350, 200);
        ASSERT_GT(board->MainDrawThread()->QueueCount(), 0u);
        ASSERT_GT(inkIn(board->DrawingLayer()->bitmap(), 0, 0, kBoardW, kBoardH), 0);

        c.renew();
        drain();
        EXPECT_TRUE(board->Objects().empty());
        EXPECT_EQ(board->UndoCount(), 0);
        EXPECT_EQ(inkIn(board->DrawBitmap(), 0, 0, kBoardW, kBoardH), 0);
        EXPECT_EQ(inkIn(board->DrawingLayer()->bitmap(), 0, 0, kBoardW, kBoardH), 0);

        stroke(cptPen, {50, 150}, {350, 150});
        board->TouchDown(2, 50, 250);
        board->TouchMove(2, 200, 250);
        board->TouchUp(2, 350, 250);
        drain();
        EXPECT_EQ(board->Objects().size(), 2u);
        EXPECT_EQ(board->UndoCount(), 2);
    }
}

// The board started anew from inside a hand-over (here by the area band's handler): the stroke
// queued behind it is dropped as well, and the thread draws the next stroke as usual.
TEST_F(BoardTest, ABoardRenewedWhileAStrokeIsHandedOverDropsTheStrokeQueuedBehindIt)
{
    int areas = 0;
    board->OnArea = [&](const TvgRect&) {
        ++areas;
        board->New();
    };
    board->SetPenTool(cptArea);
    scene.mouseDown(MouseButton::Left, ShiftLeft, 100, 100);
    scene.mouseMove(ShiftLeft, 150, 120);
    scene.mouseMove(ShiftLeft, 200, 150);
    scene.mouseUp(MouseButton::Left, ShiftNone, 200, 150);
    board->SetPenTool(cptPen);
    scene.mouseDown(MouseButton::Left, ShiftLeft, 50, 250);
    for (int x = 60; x <= 350; x += 10)
        scene.mouseMove(ShiftLeft, float(x), 250);
    scene.mouseUp(MouseButton::Left, ShiftNone, 350, 250);
    drain();
    EXPECT_EQ(areas, 1);
    EXPECT_TRUE(board->Objects().empty());
    EXPECT_EQ(board->UndoCount(), 0);
    EXPECT_EQ(inkIn(board->DrawBitmap(), 0, 0, kBoardW, kBoardH), 0);
    EXPECT_EQ(inkIn(board->DrawingLayer()->bitmap(), 0, 0, kBoardW, kBoardH), 0);

    stroke(cptPen, {50, 150}, {350, 150});
    EXPECT_EQ(board->Objects().size(), 1u);
    EXPECT_EQ(board->UndoCount(), 1);
    EXPECT_EQ(areas, 1);
}

TEST_F(BoardTest, UndoEndsMoveFramesRedoKeepsThem)
{
    stroke(cptPen, {50, 100}, {350, 100}, 10);
    stroke(cptPen, {50, 200}, {350, 200}, 10);
    board->Undo();
    board->SetPenTool(cptMove);
    EXPECT_EQ(board->Selections().size(), 1u);   // one move frame per visible object
    board->Redo();
    EXPECT_EQ(board->Selections().size(), 1u);
    board->Undo();
    EXPECT_TRUE(board->Selections().empty());
}

TEST_F(BoardTest, TheMoveToolPansTheWholeDrawingWhichKeepsItsPlaceWhenTheToolChanges)
{
    stroke(cptPen, {50, 100}, {350, 100}, 30);
    board->SetShowNavigation(true);
    board->SetPenTool(cptMove);
    scene.mouseDown(MouseButton::Left, ShiftLeft, 200, 100);
    EXPECT_FALSE(board->Navigation()->visible());   // hidden while panning
    scene.mouseMove(ShiftLeft, 200, 150);
    scene.mouseUp(MouseButton::Left, ShiftNone, 200, 150);
    EXPECT_TRUE(board->Navigation()->visible());
    board->SetPenTool(cptPen);
    EXPECT_TRUE(isBlue(board->DrawBitmap().pixel(200, 150)));
    EXPECT_EQ(alphaAt(board->DrawBitmap(), 200, 100), 0);
    EXPECT_EQ(board->UndoCount(), 1);
}

TEST_F(BoardTest, TheAccentPulsesOnTheDragLayerWithoutHistoryAndGoesAtTheNextPress)
{
    stroke(cptAccent, {50, 150}, {350, 150}, 30);
    EXPECT_EQ(board->UndoCount(), 0);
    EXPECT_EQ(countOf<TCustomDrawObject_Accent>(), 1);
    EXPECT_GT(inkIn(board->DragLayer()->bitmap(), 190, 140, 210, 160), 0);
    EXPECT_EQ(alphaAt(board->DrawBitmap(), 200, 150), 0);
    const plat::gfx::Bitmap snap = board->Snapshot();
    EXPECT_EQ(snap.pixel(200, 150), plat::gfx::kWhite);   // never in the snapshot

    int downs = 0;
    board->OnDown = [&](TKESTACanvas*) {
        ++downs;
        EXPECT_EQ(countOf<TCustomDrawObject_Accent>(), 0);   // removed before the press is told
    };
    scene.mouseDown(MouseButton::Left, ShiftLeft, 10, 10);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(inkIn(board->DragLayer()->bitmap(), 0, 0, kBoardW, kBoardH), 0);
    scene.mouseUp(MouseButton::Left, ShiftNone, 10, 10);
    drain();
}

TEST_F(BoardTest, TheDeleteButtonHidesTheSelectedObjectsInOneEntry)
{
    stroke(cptPen, {50, 150}, {350, 150}, 30);
    board->SetPenTool(cptSelect);
    click(200, 150);
    ASSERT_EQ(board->Selections().size(), 1u);
    board->DeleteButton()->click();
    EXPECT_TRUE(board->Selections().empty());
    EXPECT_TRUE(board->VisibleObjects().empty());
    EXPECT_EQ(board->UndoCount(), 3);   // create, resize, delete
    EXPECT_EQ(board->DeleteButton()->parent(), nullptr);
    board->Undo();
    EXPECT_TRUE(isBlue(board->DrawBitmap().pixel(200, 150)));
}

TEST_F(BoardTest, DisabledDrawingTakesNoPointerInput)
{
    board->SetEnableDrawing(false);
    drag({{50, 150}, {350, 150}});
    EXPECT_TRUE(board->Objects().empty());
    board->SetEnableDrawing(true);
    drag({{50, 150}, {200, 150}, {350, 150}});
    EXPECT_EQ(board->Objects().size(), 1u);
}

TEST_F(BoardTest, SingleDrawTakesOneFingerMultiDrawFiveAndTheMouseWaitsForATouch)
{
    board->SetPenTool(cptPen);
    board->TouchDown(1, 100, 100);
    board->TouchDown(2, 100, 200);   // second finger: ignored
    EXPECT_EQ(board->MainDrawThread()->PenID(), 1);
    board->TouchMove(2, 150, 200);
    EXPECT_EQ(board->MainDrawThread()->QueueCount(), 1u);
    board->TouchMove(1, 0, 0);       // the screen's origin: ignored
    EXPECT_EQ(board->MainDrawThread()->QueueCount(), 1u);
    // the mouse waits while the touch draws on the same thread
    scene.mouseDown(MouseButton::Left, ShiftLeft, 300, 50);
    scene.mouseUp(MouseButton::Left, ShiftNone, 300, 50);
    EXPECT_EQ(board->MainDrawThread()->QueueCount(), 1u);
    board->TouchMove(1, 200, 100);
    board->TouchUp(1, 300, 100);
    drain();
    EXPECT_EQ(board->Objects().size(), 1u);
    EXPECT_EQ(board->MainDrawThread()->PenID(), -1);

    board->SetSingleDraw(false);
    for (int id = 1; id <= 6; ++id)
        board->TouchDown(id, 50, 40.f * id);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(board->PoolThread(i)->PenID(), int(i) + 1);
    EXPECT_EQ(board->MainDrawThread()->PenID(), -1);   // the sixth has no thread
    // in single-draw mode the mouse also waits for a touch on pool thread 0
    board->SetSingleDraw(true);
    scene.mouseDown(MouseButton::Left, ShiftLeft, 300, 50);
    EXPECT_EQ(board->MainDrawThread()->QueueCount(), 0u);
    scene.mouseUp(MouseButton::Left, ShiftNone, 300, 50);
    board->SetSingleDraw(false);
    for (int id = 1; id <= 6; ++id) {
        board->TouchMove(id, 300, 40.f * id);
        board->TouchUp(id, 300, 40.f * id);
    }
    drain();
    EXPECT_EQ(board->Objects().size(), 6u);   // the earlier stroke and five fingers
    EXPECT_EQ(board->UndoCount(), 6);
}

// A touch handler that accepts the window (or refuses it) and shifts screen points by (1000, 500).
class FakeTouch : public TTouchHandler {
public:
    explicit FakeTouch(bool accept) : accept(accept) {}
    bool RegisterTouchWindow() override { return accept; }
    void UnregisterTouchWindow() override { ++unregistered; }
    TvgPoint ScreenToClient(TvgPoint p) const override { return {p.x - 1000, p.y - 500}; }
    bool accept;
    int unregistered = 0;
};

TEST_F(BoardTest, ATouchHandlerGetsGesturesForTheSelectToolAndScreenPointsAreConverted)
{
    FakeTouch* touch = nullptr;
    TKESTACanvasSetup setup;
    setup.TouchHandler = [&](TvgScene*) {
        auto t = std::make_unique<FakeTouch>(true);
        touch = t.get();
        return t;
    };
    board = makeBoard(setup);
    ASSERT_EQ(board->TouchHandler(), touch);
    EXPECT_FALSE(touch->AllowInertia);
    board->SetGestureRadius(12);
    EXPECT_EQ(board->GestureRadius(), 12.f);
    board->SetPenTool(cptSelect);
    EXPECT_TRUE(touch->AllowGesture);
    board->SetPenTool(cptPen);
    EXPECT_FALSE(touch->AllowGesture);

    touch->Callback_InhertiaDown(4, 1050.4f, 600.f);
    for (float x = 1060; x <= 1350; x += 10)
        touch->Callback_InhertiaMove(4, x, 600.f);
    touch->Callback_InhertiaUp(4, 1350.f, 600.f);
    drain();
    ASSERT_EQ(board->Objects().size(), 1u);
    const TvgRect b = board->Objects()[0]->BoundRect();
    EXPECT_NEAR(b.left, 48, 0.5);
    EXPECT_NEAR(b.right, 345, 8);   // the smoothed end falls a little short of the last point
    EXPECT_TRUE(isBlue(board->DrawBitmap().pixel(200, 100)));

    // mouse messages made from touches are left to the touch path
    scene.mouseDown(MouseButton::Left, ShiftLeft | ShiftTouch, 50, 250);
    scene.mouseUp(MouseButton::Left, ShiftTouch, 50, 250);
    EXPECT_EQ(board->MainDrawThread()->QueueCount(), 0u);

    // a pinch over a frame scales it
    board->SetPenTool(cptSelect);
    click(200, 100);
    ASSERT_EQ(board->Selections().size(), 1u);
    const float w = board->Selections()[0]->width();
    touch->Callback_Gesture(nullptr, 1200, 600, 1.504f, 0);
    EXPECT_NEAR(board->Selections()[0]->width(), w * 1.5f, 1);
    EXPECT_EQ(touch->Callback_ObjectByPoint(1200, 600), board->Selections()[0]);
    EXPECT_EQ(touch->Callback_ObjectByPoint(1010, 510), nullptr);

    board.reset();
}

TEST_F(BoardTest, ARefusedTouchWindowLeavesTheMouseAlone)
{
    plat::core::LogCapture log;
    TKESTACanvasSetup setup;
    setup.TouchHandler = [](TvgScene*) { return std::make_unique<FakeTouch>(false); };
    board = makeBoard(setup);
    EXPECT_EQ(board->TouchHandler(), nullptr);
    EXPECT_TRUE(log.contains("RegisterTouchWindow Fail"));
    board->SetGestureRadius(5);
    EXPECT_EQ(board->GestureRadius(), 0.f);
    stroke(cptPen, {50, 150}, {350, 150});
    EXPECT_EQ(board->Objects().size(), 1u);
}

TEST(BoardLife, EndingTheBoardWithItsWorkersMidStrokeNeitherHangsNorLeaks)
{
    plat::core::Dispatcher::main().bindToCurrentThread();
    plat::scene::Scene scene;
    scene.setSize(kBoardW, kBoardH);
    for (int round = 0; round < 3; ++round) {
        auto b = std::make_unique<TKESTACanvas>(&scene, kBoardW, kBoardH, 40, 30);
        b->SetParent(&scene.root());
        scene.mouseDown(MouseButton::Left, ShiftLeft, 10, 10);
        for (int i = 1; i < 40; ++i)
            scene.mouseMove(ShiftLeft, 10.f + i * 8, 10.f + i * 5);
        // let the worker ask for its steps until the queue is drawn: the stroke is left live, held
        // (a fast machine draws it all in one step, so no count of steps can be waited for)
        TCustomDrawThread* t = b->MainDrawThread();
        plat::core::Dispatcher::main().pumpWhile([&] { return t->StepRequests() == 0u || t->QueueCount() > 0; }, 1);
        ASSERT_NE(t->DrawObject(), nullptr);
        if (round == 2)
            scene.mouseUp(MouseButton::Left, ShiftNone, 300, 200);
        b.reset();
        EXPECT_EQ(scene.root().childCount(), 0u);
    }
    plat::core::Dispatcher::main().processPending();
}

TEST_F(BoardTest, AnUndoneDeletionAfterAZoomOrAPanBringsTheObjectBackWithTheRestOfTheDrawing)
{
    stroke(cptLine, {100, 100}, {140, 100});
    stroke(cptLine, {100, 200}, {140, 200});
    TCustomDrawObject* line = board->Objects()[0];
    TCustomDrawObject* erased = board->Objects()[1];
    board->SetPenTool(cptEraser);
    click(120, 200);
    ASSERT_FALSE(erased->Visible());
    board->ZoomAt({200, 150}, 2);
    board->SetPenTool(cptMove);
    drag({{200, 150}, {230, 150}});
    board->SetPenTool(cptPen);
    board->Undo();
    ASSERT_TRUE(erased->Visible());
    const TvgRect kept = line->BoundRect();
    const TvgRect back = erased->BoundRect();
    EXPECT_NEAR(back.width(), kept.width(), 0.5);   // zoomed alike
    EXPECT_NEAR(back.left, kept.left, 0.5);         // and panned alike
    EXPECT_NEAR(back.top - kept.top, 200, 0.5);     // 100 apart, twice as large
}

// The line through (150, 100) selected (one resize entry with its snapshot) and moved 40 to the
// right in its frame, which then ends.
static void selectAndMove(TKESTACanvas& board, const std::function<void(float, float)>& click)
{
    board.SetPenTool(cptSelect);
    click(150, 100);
    ASSERT_EQ(board.Selections().size(), 1u);
    board.TouchDown(7, 150, 100);
    board.TouchMove(7, 170, 100);
    board.TouchMove(7, 190, 100);
    board.TouchUp(7, 190, 100);
    board.SetPenTool(cptPen);
}

TEST_F(BoardTest, AnUndoneMoveAfterAZoomOrAPanComesBackWithTheRestOfTheDrawing)
{
    stroke(cptLine, {50, 100}, {250, 100});
    stroke(cptLine, {50, 200}, {250, 200});
    TCustomDrawObject* moved = board->Objects()[0];
    TCustomDrawObject* still = board->Objects()[1];
    selectAndMove(*board, [this](float x, float y) { click(x, y); });
    ASSERT_NEAR(moved->BoundRect().left - still->BoundRect().left, 40, 0.5);

    board->ZoomAt({200, 150}, 2);
    board->SetPenTool(cptMove);
    drag({{200, 150}, {230, 160}});
    board->SetPenTool(cptPen);
    board->Undo();   // the move: back above the other line, zoomed and panned alike
    const TvgRect back = moved->BoundRect(), other = still->BoundRect();
    EXPECT_NEAR(back.width(), other.width(), 0.5);
    EXPECT_NEAR(back.left, other.left, 0.5);
    EXPECT_NEAR(other.top - back.top, 200, 0.5);
}

TEST_F(BoardTest, RedoWithTheMoveToolPutsTheObjectWhereTheStepLeftIt)
{
    stroke(cptLine, {50, 100}, {250, 100});
    TCustomDrawObject* line = board->Objects()[0];
    const TvgRect start = line->BoundRect();
    selectAndMove(*board, [this](float x, float y) { click(x, y); });
    const TvgRect moved = line->BoundRect();
    ASSERT_NEAR(moved.left - start.left, 40, 0.5);
    board->Undo();
    ASSERT_NEAR(line->BoundRect().left, start.left, 0.5);

    board->SetPenTool(cptMove);
    board->Redo();
    EXPECT_EQ(board->Selections().size(), 1u);   // the move frames stay
    board->SetPenTool(cptPen);
    EXPECT_NEAR(line->BoundRect().left, moved.left, 0.5);
    EXPECT_NEAR(line->BoundRect().top, moved.top, 0.5);
    EXPECT_TRUE(isBlue(board->DrawBitmap().pixel(int(moved.left + moved.right) / 2, 100)));
}

TEST_F(BoardTest, ABackgroundFileIsFittedIntoTheBoardAndCentred)
{
    plat::core::TempDir dir("board_background");
    plat::gfx::Bitmap big(800, 200, 0xFF204060u);
    const std::string file = dir.file("wide.png");
    ASSERT_TRUE(plat::gfx::writePicture(big, file));
    stroke(cptPen, {50, 150}, {350, 150});
    ASSERT_TRUE(board->setBackground(file));
    EXPECT_TRUE(board->Objects().empty());   // a new board
    EXPECT_EQ(board->BackBitmap().width(), 400);
    EXPECT_EQ(board->BackBitmap().height(), 100);
    EXPECT_EQ(board->BackgroundRect(), (TvgRect{0, 100, 400, 200}));
    EXPECT_EQ(scenePicture(scene).pixel(200, 150), 0xFF204060u);
}

TEST(BoardLife, RunningWorkersPaceAStrokeOntoTheBoardThroughTheMainThread)
{
    plat::core::Dispatcher::main().bindToCurrentThread();
    plat::scene::Scene scene;
    scene.setSize(kBoardW, kBoardH);
    auto b = std::make_unique<TKESTACanvas>(&scene, kBoardW, kBoardH, 40, 30);
    b->SetParent(&scene.root());
    scene.mouseDown(MouseButton::Left, ShiftLeft, 50, 150);
    for (int x = 60; x <= 350; x += 10)
        scene.mouseMove(ShiftLeft, float(x), 150);
    scene.mouseUp(MouseButton::Left, ShiftNone, 350, 150);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    plat::core::Dispatcher::main().pumpWhile(
        [&] { return b->Objects().empty() && std::chrono::steady_clock::now() < deadline; }, 1);
    ASSERT_EQ(b->Objects().size(), 1u);
    EXPECT_EQ(b->UndoCount(), 1);
    EXPECT_TRUE(isBlue(b->DrawBitmap().pixel(200, 150)));
    b.reset();
    plat::core::Dispatcher::main().processPending();
}

} // namespace
