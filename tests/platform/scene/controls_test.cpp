// The kinds with behaviour and their painting: track bar, selection frame (move, resize with
// minimum size and proportion, rotation), text editing keys, popups' placement, and what shapes,
// images and paths draw (through the recording canvas), opacity included.
#include "platform/scene/controls.h"
#include "platform/scene/picture_button.h"
#include "platform/scene/scene.h"
#include "platform/scene/selection.h"
#include "platform/scene/shapes.h"
#include "platform/scene/text_edit.h"
#include "platform/scene/viewers.h"

#include "platform/gfx/recording_canvas.h"
#include "support/scene_picture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plat;
using namespace plat::scene;
using test_support::scenePicture;

namespace {

struct Fixture : ::testing::Test {
    Scene scene;
    Fixture() { scene.setSize(800, 600); }
    void drag(float x0, float y0, float x1, float y1)
    {
        scene.mouseDown(MouseButton::Left, ShiftLeft, x0, y0);
        scene.mouseMove(ShiftLeft, x1, y1);
        scene.mouseUp(MouseButton::Left, ShiftNone, x1, y1);
    }
};

TEST_F(Fixture, TrackBarReportsEveryChangeAndFollowsTheThumb)
{
    auto* tb = new TrackBar(&scene.root());
    tb->setBounds(0, 0, 112, 20);   // 100 units of travel
    tb->setRange(0, 100);
    std::vector<float> changes;
    int downs = 0, ups = 0;
    tb->onChange = [&](TrackBar& t) { changes.push_back(t.value()); };
    tb->onThumbDown = [&](TrackBar&) { ++downs; };
    tb->onThumbUp = [&](TrackBar&) { ++ups; };
    tb->setValue(30);   // a write by the program is reported too
    tb->setValue(30);   // no change, no report
    tb->setValue(500);  // clamped
    EXPECT_EQ(changes, (std::vector<float>{30, 100}));

    changes.clear();
    drag(106, 10, 56, 10);   // thumb centre at 106 (value 100) down to 56 (value 50)
    EXPECT_EQ(changes, (std::vector<float>{50}));
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);

    // Vertical bars have their minimum at the bottom.
    tb->setOrientation(Orientation::Vertical);
    tb->setBounds(0, 100, 20, 112);
    EXPECT_FLOAT_EQ(tb->valueAt({10, 106}), 0);
    EXPECT_FLOAT_EQ(tb->valueAt({10, 6}), 100);
    // Reversed, at the top; the thumb stands where a press chooses its value.
    tb->setReversed(true);
    EXPECT_FLOAT_EQ(tb->valueAt({10, 6}), 0);
    EXPECT_FLOAT_EQ(tb->valueAt({10, 106}), 100);
    for (float v : {0.f, 25.f, 100.f}) {
        tb->setValue(v);
        const Rect t = tb->thumbRect();
        EXPECT_FLOAT_EQ(tb->valueAt({10, (t.top + t.bottom) / 2}), v) << v;
    }
    EXPECT_FLOAT_EQ(tb->thumbRect().bottom, 112);   // the maximum at the bottom
    tb->setReversed(false);
    tb->setRange(10, 5);   // a reversed range collapses
    EXPECT_EQ(tb->max(), 10);
    EXPECT_EQ(tb->value(), 10);
}

TEST_F(Fixture, CheckBoxTogglesOnClick)
{
    auto* cb = new CheckBox(&scene.root());
    cb->setBounds(0, 0, 100, 20);
    std::vector<bool> seen;
    cb->onChange = [&](CheckBox& c) { seen.push_back(c.isChecked()); };
    drag(5, 5, 5, 5);
    drag(5, 5, 5, 5);
    cb->setChecked(false);   // no change, no report
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(Fixture, SelectionFrameResizesWithMinimumSizeAndProportion)
{
    struct Case { float w, h; bool proportional; float wantW, wantH; };
    const Case cases[] = {
        {200, 100, true, 30, 15},    // ratio 2: the minimum height gives the width
        {100, 200, true, 15, 30},    // ratio 0.5: the minimum width gives the height
        {200, 100, false, 15, 100},  // each side on its own: the height stays where the pointer is
    };
    for (const Case& c : cases) {
        auto* f = new SelectionFrame(&scene.root());
        f->setBounds(300, 200, c.w, c.h);
        f->setProportional(c.proportional);
        // Grip at the bottom-right corner, dragged far to the left of the left edge.
        drag(300 + c.w, 200 + c.h, 100, 200 + c.h);
        EXPECT_EQ(f->width(), c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(f->height(), c.wantH) << c.w << "x" << c.h;
        EXPECT_EQ(f->position(), (Point{300, 200}));   // the top-left corner stays
        delete f;
    }
}

TEST_F(Fixture, SelectionFrameMovesTurnsAndKeepsItsCornerWhenTurned)
{
    auto* f = new SelectionFrame(&scene.root());
    f->setBounds(100, 100, 200, 100);
    int changes = 0;
    f->onChange = [&](SelectionFrame&) { ++changes; };
    drag(150, 150, 170, 130);
    EXPECT_EQ(f->position(), (Point{120, 80}));

    // The knob above the top edge turns the frame about its centre and does not move it.
    const Point centre = f->localToAbsolute({100, 50});
    const Point knob = f->localToAbsolute({100, -SelectionFrame::kKnobDistance});
    EXPECT_EQ(scene.objectAt(knob), f);
    drag(knob.x, knob.y, centre.x + 80, centre.y);   // a quarter turn, clockwise
    EXPECT_NEAR(f->rotateAngle(), 90, 0.01);
    EXPECT_EQ(f->position(), (Point{120, 80}));
    EXPECT_EQ(changes, 2);

    // Resizing a turned frame through its local rectangle keeps its top-left corner on screen.
    const Point corner = f->localToAbsolute({0, 0});
    f->setLocalBounds({0, 0, 300, 50});
    const Point after = f->localToAbsolute({0, 0});
    EXPECT_NEAR(after.x, corner.x, 1e-3);
    EXPECT_NEAR(after.y, corner.y, 1e-3);
    EXPECT_EQ(f->width(), 300);
}

TEST_F(Fixture, TextEditingKeysSelectionAndLimits)
{
    auto* memo = new Memo(&scene.root());
    memo->setBounds(0, 0, 200, 100);
    memo->setFocus();
    auto type = [&](int k, char16_t ch = 0, ShiftState s = ShiftNone) { scene.keyDown(k, ch, s); };
    for (char16_t c : std::u16string(u"ab"))
        type(0, c);
    type(key::Return);
    for (char16_t c : std::u16string(u"cde"))
        type(0, c);
    EXPECT_EQ(memo->text(), u"ab\ncde");
    EXPECT_EQ(memo->caretPosition(), (CaretPosition{1, 3}));
    type(key::Up);
    EXPECT_EQ(memo->caretPosition(), (CaretPosition{0, 2}));   // the shorter line's end
    type(key::Home);
    type(key::Right, 0, ShiftShift);
    EXPECT_EQ(memo->selectedText(), u"a");
    type(0, u'X');
    EXPECT_EQ(memo->text(), u"Xb\ncde");
    type(key::End);
    type(key::Delete);   // joins the lines
    EXPECT_EQ(memo->text(), u"Xbcde");
    type(key::Back);
    EXPECT_EQ(memo->text(), u"Xcde");
    EXPECT_EQ(memo->lineCount(), 1);
    memo->setCaretPosition({5, 99});   // clamped
    EXPECT_EQ(memo->caretPosition(), (CaretPosition{0, 4}));

    auto* box = new TextBox(&scene.root());
    box->setBounds(0, 200, 200, 24);
    box->setMaxLength(4);
    box->setFocus();
    bool entered = false;
    box->onEnter = [&](TextEditBase&) { entered = true; };
    box->setText(u"abc");
    box->setSelStart(3);
    box->insertText(u"de\nf");   // no line breaks, and the limit holds
    EXPECT_EQ(box->text(), u"abcd");
    type(key::Return);
    EXPECT_TRUE(entered);
    box->setReadOnly(true);
    type(key::Back);
    EXPECT_EQ(box->text(), u"abcd");
    box->setSelStart(99);
    EXPECT_EQ(box->selStart(), 4);
}

TEST_F(Fixture, ClicksPlaceTheCaretAndDragsSelect)
{
    auto* memo = new Memo(&scene.root());
    memo->setBounds(0, 0, 300, 200);
    memo->setText(u"iiii\nWWWW");
    scene.mouseDown(MouseButton::Left, ShiftLeft, 1, 5);   // left of the first character
    EXPECT_EQ(memo->caret(), 0);
    EXPECT_TRUE(memo->isFocused());
    scene.mouseUp(MouseButton::Left, ShiftNone, 1, 5);
    scene.mouseDown(MouseButton::Left, ShiftLeft, 290, 5);   // behind the end of the line
    scene.mouseUp(MouseButton::Left, ShiftNone, 290, 5);
    EXPECT_EQ(memo->caretPosition(), (CaretPosition{0, 4}));
    scene.mouseDown(MouseButton::Left, ShiftLeft, 290, 150);   // below the last line
    scene.mouseUp(MouseButton::Left, ShiftNone, 290, 150);
    EXPECT_EQ(memo->caretPosition(), (CaretPosition{1, 4}));
    // Press at the last line's start and drag to its end: the line is selected.
    scene.mouseDown(MouseButton::Left, ShiftLeft, 2, 190);
    scene.mouseMove(ShiftLeft, 290, 190);
    scene.mouseUp(MouseButton::Left, ShiftNone, 290, 190);
    EXPECT_EQ(memo->selectedText(), u"WWWW");
    // A quick second press is a double click here: it selects the word under it.
    scene.mouseDown(MouseButton::Left, ShiftLeft, 6, 5);
    scene.mouseUp(MouseButton::Left, ShiftNone, 6, 5);
    scene.mouseDown(MouseButton::Left, ShiftLeft | ShiftDouble, 6, 5);
    scene.mouseUp(MouseButton::Left, ShiftNone, 6, 5);
    EXPECT_EQ(memo->selectedText(), u"iiii");
}

// A text three times as wide as its box scrolls sideways: the caret stays in view wherever the keys,
// a paste or the program put it, a click lands on the character under it, and a read-only box
// shows the end of a text it is given.
TEST_F(Fixture, ALongTextScrollsToKeepTheCaretInView)
{
    auto* box = new TextBox(&scene.root());
    box->setBounds(10, 10, 120, 24);
    box->setFocus();
    gfx::RecordingCanvas measure(0, 0, false);
    measure.setFont(box->font());
    std::u16string text = u"https://";
    while (measure.textWidth(std::u16string_view(text)) < 3 * box->width())
        text += u"school.example/";
    const int n = int(text.size());
    auto type = [&](int k, ShiftState s = ShiftNone) { scene.keyDown(k, 0, s); };
    // The caret's line lies inside the box, and a click on it lands at the caret.
    auto caretInView = [&] {
        const Rect c = box->caretRect();
        return c.left >= 2 && c.left <= box->width() - 2 && box->indexAt({c.left, 12}) == box->caret();
    };

    box->insertText(text);   // as a paste does
    EXPECT_EQ(box->caret(), n);
    EXPECT_GT(box->scrollX(), 2 * box->width());
    EXPECT_TRUE(caretInView());
    EXPECT_EQ(box->indexAt({box->width() - 5, 12}), n);   // the end is what shows at the right

    // The caret is drawn where it is said to be: the focused box differs from the unfocused one
    // in the caret's column only.
    const gfx::Bitmap withCaret = scenePicture(scene);
    scene.setFocused(nullptr);
    const gfx::Bitmap without = scenePicture(scene);
    box->setFocus();
    const int caretX = int(std::floor(10 + box->caretRect().left));
    int differ = 0, elsewhere = 0;
    for (int y = 12; y < 32; ++y)
        for (int x = 12; x < 128; ++x)
            if (withCaret.pixel(x, y) != without.pixel(x, y))
                ++(std::abs(x - caretX) <= 1 ? differ : elsewhere);
    EXPECT_GT(differ, 5);
    EXPECT_EQ(elsewhere, 0);

    type(key::Home);
    EXPECT_EQ(box->scrollX(), 0);
    EXPECT_TRUE(caretInView());
    type(key::End, ShiftShift);   // selecting follows the caret too
    EXPECT_EQ(box->selLength(), n);
    EXPECT_TRUE(caretInView());
    type(key::Home);
    for (int i = 0; i < 40; ++i)
        type(key::Right);
    EXPECT_GT(box->scrollX(), 0);
    EXPECT_TRUE(caretInView());
    for (int i = 0; i < 40; ++i)
        type(key::Left);
    EXPECT_EQ(box->scrollX(), 0);

    // Text taken away takes the scroll back with it.
    type(key::End);
    box->selectAll();
    type(key::Back);
    EXPECT_EQ(box->scrollX(), 0);

    // The program sets a folder into a read-only box: its end shows.
    box->setReadOnly(true);
    box->setText(text);
    EXPECT_EQ(box->caret(), n);
    EXPECT_TRUE(caretInView());
    box->setSelStart(0);
    EXPECT_EQ(box->scrollX(), 0);
    // A narrower box keeps the caret in view.
    box->setSelStart(n);
    box->setWidth(80);
    EXPECT_TRUE(caretInView());
}

TEST_F(Fixture, PopupPlacementBesideItsTarget)
{
    auto* target = new Object(&scene.root());
    target->setBounds(100, 50, 40, 30);
    auto* popup = new Popup(&scene.root());
    popup->setSize(120, 60);
    popup->setPlacementTarget(target);
    struct Case { Placement p; Point want; };
    for (const Case& c : {Case{Placement::Bottom, {100, 80}}, Case{Placement::BottomCenter, {60, 80}},
                          Case{Placement::Top, {100, -10}}, Case{Placement::TopCenter, {60, -10}}}) {
        popup->setPlacement(c.p);
        EXPECT_EQ(popup->placementPoint(), c.want);
    }
    // The popup's content is a scene of its own, found by name from the window's scene, and
    // never hit or drawn in the window's scene.
    auto* inside = new Object(&popup->content());
    inside->setName("inside");
    inside->setBounds(0, 0, 10, 10);
    EXPECT_EQ(scene.findByName("inside"), inside);
    EXPECT_EQ(popup->popupScene().width(), 120);
    EXPECT_EQ(scene.objectAt({105, 85}), nullptr);
    int closed = 0;
    popup->onClose = [&](Popup&) { ++closed; };
    popup->open();
    EXPECT_TRUE(popup->isOpen());
    popup->close();
    popup->close();
    EXPECT_EQ(closed, 1);
}

TEST_F(Fixture, ShapesImagesAndPathsDrawWhatTheySay)
{
    auto* layer = new Layout(&scene.root());
    layer->setBounds(10, 10, 400, 300);
    layer->setOpacity(0.5f);
    auto* rect = new Rectangle(layer);
    rect->setBounds(0, 0, 100, 50);
    rect->setFill(0xFF102030u);
    rect->setStroke(0xFFA65EBFu);
    rect->setThickness(2);
    rect->setRadius(5, 5);
    auto* img = new Image(rect);
    img->bitmap().setSize(4, 2);
    img->setWrapMode(WrapMode::Stretch);
    img->setDisableInterpolation(true);
    img->setBounds(10, 10, 40, 20);
    auto* path = new PathObject(layer);
    path->setBounds(200, 0, 30, 30);
    path->setStrokeStyle(gfx::BrushStyle::None);
    path->setFill(gfx::kBlack);
    ASSERT_TRUE(path->setDataText("M 0,0 L 10,0 L 5,10 Z"));
    auto* hidden = new Rectangle(layer);
    hidden->setVisible(false);

    gfx::RecordingCanvas canvas(800, 600, false);
    scene.render(canvas);
    std::vector<std::string> draws;
    for (const std::string& l : canvas.lines())
        draws.push_back(l.substr(0, l.find(' ')));
    EXPECT_EQ(draws, (std::vector<std::string>{"fillRect", "drawRect", "drawBitmap", "fillPath"}));
    const std::string all = canvas.text();
    // Inside the stroke, with the radii and half opacity from the layout.
    EXPECT_NE(all.find("fillRect 1,1,99,49 rx=5 ry=5 corners=15 o=0.5"), std::string::npos) << all;
    EXPECT_NE(all.find("drawBitmap 4x2 src=0,0,4,2 dst=0,0,40,20 o=0.5 fast"), std::string::npos) << all;
    // The path is stretched over its object's whole rectangle.
    EXPECT_NE(all.find("] 0,0,30,30 o=0.5"), std::string::npos) << all;
}

TEST_F(Fixture, RepaintsCoverWhatIsDrawnAndPartialRendersSkipTheRest)
{
    auto* panel = new Layout(&scene.root());
    panel->setBounds(100, 100, 50, 50);
    auto* outside = new Rectangle(panel);   // sticks out of its parent
    outside->setBounds(60, 0, 20, 20);
    scene.takeDirty();
    panel->setPosition({200, 100});
    const Rect dirty = scene.takeDirty();
    EXPECT_TRUE(rectContains(dirty, {175, 105}));   // where the child was
    EXPECT_TRUE(rectContains(dirty, {275, 105}));   // and where it is

    auto* frame = new SelectionFrame(&scene.root());
    frame->setBounds(400, 300, 100, 50);
    scene.takeDirty();
    frame->repaint();
    EXPECT_TRUE(rectContains(scene.takeDirty(), {450, 300 - SelectionFrame::kKnobDistance}));   // the knob

    gfx::RecordingCanvas canvas(800, 600, false);
    const Rect clip{0, 0, 250, 250};
    scene.render(canvas, &clip);
    ASSERT_EQ(canvas.lines().size(), 0u) << canvas.text();   // the rectangle at 260.. and the frame lie outside
    const Rect clip2{250, 90, 300, 130};
    scene.render(canvas, &clip2);
    EXPECT_EQ(canvas.lines().size(), 2u) << canvas.text();   // the rectangle's fill and outline
}

TEST_F(Fixture, SplitterResizesItsDockedNeighbourWithinLimits)
{
    auto* panel = new Layout(&scene.root());
    panel->setBounds(0, 0, 400, 100);
    auto* left = new Object(panel);
    left->setWidth(100);
    left->setAlign(Align::Left);
    auto* split = new Splitter(panel);
    split->setWidth(4);
    split->setAlign(Align::Left);
    auto* rest = new Object(panel);
    rest->setAlign(Align::Client);
    EXPECT_EQ(split->target(), left);
    EXPECT_EQ(split->position().x, 100);
    drag(102, 50, 152, 50);
    EXPECT_EQ(left->width(), 150);
    EXPECT_EQ(split->position().x, 150);
    EXPECT_EQ(rest->position().x, 154);
    drag(152, 50, -300, 50);
    EXPECT_EQ(left->width(), 20);   // the minimum
    drag(22, 50, 900, 50);
    EXPECT_EQ(left->width(), 376);  // the client keeps its minimum too
}

TEST_F(Fixture, ImageViewerScalesAboutItsCentre)
{
    auto* iv = new ImageViewer(&scene.root());
    iv->setBounds(0, 0, 200, 100);
    iv->bitmap().setSize(40, 20);
    EXPECT_EQ(iv->pictureRect(), (Rect{80, 40, 120, 60}));
    scene.mouseWheel(ShiftNone, 120, 100, 50);
    EXPECT_FLOAT_EQ(iv->bitmapScale(), 1.1f);
    iv->setBitmapScale(2);
    EXPECT_EQ(iv->pictureRect(), (Rect{60, 30, 140, 70}));
    iv->setBitmapScale(0);
    EXPECT_FLOAT_EQ(iv->bitmapScale(), 0.01f);
    iv->setBitmapScale(std::nanf(""));
    EXPECT_FLOAT_EQ(iv->bitmapScale(), 0.01f);
}

TEST_F(Fixture, ImageListBoxThumbnailsSelectionAndScrolling)
{
    const std::string dir = ::testing::TempDir();
    gfx::Bitmap wide(400, 100, 0xFF2040C0u);
    ASSERT_TRUE(wide.saveToFile(dir + "list_wide.png"));
    auto* lb = new ImageListBox(&scene.root());
    lb->setBounds(0, 0, 120, 250);
    lb->addFile(dir + "list_wide.png");
    lb->addFile(dir + "list_missing.png");   // unreadable: an item without a picture
    for (int i = 0; i < 3; ++i)
        lb->addFile(dir + "list_wide.png");
    ASSERT_EQ(lb->count(), 5u);
    EXPECT_EQ(lb->item(0).tagString, dir + "list_wide.png");
    EXPECT_LE(lb->item(0).picture.width(), 112);   // fitted to the item
    EXPECT_GT(lb->item(0).picture.width(), 0);
    EXPECT_TRUE(lb->item(1).picture.empty());

    int dbl = 0;
    lb->onDblClick = [&](Object&) { ++dbl; };
    scene.mouseDown(MouseButton::Left, ShiftLeft, 50, 150);
    scene.mouseUp(MouseButton::Left, ShiftNone, 50, 150);
    EXPECT_EQ(lb->selectedIndex(), 1);
    scene.mouseDown(MouseButton::Left, ShiftLeft | ShiftDouble, 50, 150);
    scene.mouseUp(MouseButton::Left, ShiftNone, 50, 150);
    EXPECT_EQ(dbl, 1);

    lb->setSelectedIndex(4);   // the last item comes into view
    EXPECT_FLOAT_EQ(lb->scrollOffset(), 250);
    EXPECT_EQ(lb->itemAt({50, 240}), 4);
    scene.mouseWheel(ShiftNone, 10 * 120, 50, 50);
    EXPECT_FLOAT_EQ(lb->scrollOffset(), 0);
    lb->setSelectedIndex(9);
    EXPECT_EQ(lb->selected(), nullptr);
}

TEST_F(Fixture, SubtreeScreenshotLeavesOutTheObjectsOwnTurn)
{
    auto* rect = new Rectangle(&scene.root());
    rect->setBounds(50, 50, 20, 10);
    rect->setFill(0xFF00FF00u);
    rect->setStrokeStyle(gfx::BrushStyle::None);
    rect->setRotateAngle(45);
    const gfx::Bitmap shot = rect->makeScreenshot();
    ASSERT_EQ(shot.width(), 20);
    ASSERT_EQ(shot.height(), 10);
    EXPECT_EQ(shot.pixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(shot.pixel(18, 8), 0xFF00FF00u);
    EXPECT_EQ(rect->rotateAngle(), 45);
    EXPECT_EQ(rect->position(), (Point{50, 50}));
}

} // namespace
