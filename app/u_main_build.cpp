// The main window's controls: the title bar, toolbars, popups, work areas and native panels, named
// as the rest of the window finds them.
#include "app/u_main_parts.h"

#include <algorithm>

#include "app/u_screenrecording.h"
#include "platform/scene/cursors.h"
#include "platform/scene/text_edit.h"
#include "platform/scene/viewers.h"

using namespace plat;
using plat::scene::Align;
using plat::scene::MouseButton;
using namespace mainwin;

// ---------------------------------------------------------------------------------------------
// A toolbar that scrolls when its buttons do not fit

TToolbarStrip::TToolbarStrip(TvgObject* parent)
    : scene::Layout(parent), FArrowLeft(new TvgButton(this)), FArrowRight(new TvgButton(this))
{
    setClipChildren(true);
    const float step = 3 * (kButton + 2);   // three buttons at a time
    for (auto [arrow, dx] : {std::pair{FArrowLeft, -step}, {FArrowRight, step}}) {
        arrow->setCanFocus(false);
        arrow->setVisible(false);
        arrow->onClick = [this, dx = dx](TvgObject&) { ScrollBy(dx); };
    }
}

float TToolbarStrip::ContentWidth() const
{
    float w = 0;
    for (const TvgObject* c : children())
        if (c->visible() && c->align() == Align::Left)
            w += c->padding().left + c->width() + c->padding().right;
    return w;
}

void TToolbarStrip::ScrollBy(float dx)
{
    FOffset += dx;
    realign();
    // An open popup of a button that moved goes with it.
    for (TvgObject* c : children())
        if (auto* p = dynamic_cast<TvgPopup*>(c); p && p->isOpen())
            p->reposition();
}

void TToolbarStrip::childrenAligned()
{
    // While the buttons do not fit, the arrows take the two ends and the buttons scroll between.
    const float content = ContentWidth();
    const bool over = content > width() + 0.5f;
    const float last = over ? content - (width() - 2 * kArrowWidth) : 0;
    FOffset = std::clamp(FOffset, 0.0f, std::max(last, 0.0f));
    const scene::Bounds want{over ? kArrowWidth - FOffset : 0, 0, 0, 0};
    if (!(margins() == want)) {
        setMargins(want);   // places the buttons again and comes back here
        return;
    }
    for (TvgButton* arrow : {FArrowLeft, FArrowRight}) {
        arrow->setVisible(over);
        if (over)
            arrow->bringToFront();
    }
    if (!over)
        return;
    FArrowLeft->setBounds(0, 1, kArrowWidth, height() - 2);
    FArrowRight->setBounds(width() - kArrowWidth, 1, kArrowWidth, height() - 2);
    SetControlEnabled(FArrowLeft, FOffset > 0);
    SetControlEnabled(FArrowRight, FOffset < last);
}

// ---------------------------------------------------------------------------------------------
// Construction of the window's controls

template <class T>
T* TMainForm::Add(TvgObject* parent, const std::string& name)
{
    T* o = new T(parent);
    o->setName(name);
    Register(o);
    return o;
}

void TMainForm::Register(TvgObject* o)
{
    if (!o->name().empty())
        FControls[o->name()] = o;
}

TvgButton* TMainForm::AddButton(TvgObject* parent, const std::string& name, float width, float height, Align align)
{
    // Sized before it is aligned: a docked button takes its parent's height (or width) across its
    // docking side, and a parent not laid out yet would leave it with none when it is docked
    // another way afterwards.
    auto* b = Add<TvgButton>(parent, name);
    b->setSize(width, height);
    b->setPadding({1, 1, 1, 1});
    b->setCanFocus(false);
    b->setAlign(align);
    return b;
}

TvgPopup* TMainForm::AddPopup(TvgObject* parent, const std::string& name)
{
    auto* p = Add<TvgPopup>(parent, name);
    p->setSize(kPopupButton, kPopupButton);
    p->setVisible(false);
    return p;
}

std::vector<TvgButton*> TMainForm::AddActionButtons(TActionPlace Place, TvgObject* parent)
{
    struct Style {
        float size;
        Align align;
    };
    auto style = [](TActionPlace p) -> Style {
        switch (p) {
        case TActionPlace::Title:
        case TActionPlace::ToolbarAlign: return {20, p == TActionPlace::Title ? Align::Right : Align::None};
        case TActionPlace::PreviewFocus: return {kPopupButton, Align::Top};
        case TActionPlace::PreviewFilter:
        case TActionPlace::PreviewTranspen:
        case TActionPlace::PreviewResolution:
        case TActionPlace::PreviewRecord:
        case TActionPlace::DrawPenTool:
        case TActionPlace::DrawPenWidth:
        case TActionPlace::DrawEraserTool:
        case TActionPlace::DrawShapeTool: return {kPopupButton, Align::Left};
        case TActionPlace::CaptureList: return {20, Align::Right};
        default: return {kButton, Align::Left};
        }
    };
    const Style st = style(Place);
    float stacked = 1;   // the toolbar-position buttons, one above the other
    std::vector<TvgButton*> made;
    const auto rows = ActionTable();
    FActionButtons.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const TMainAction& a = rows[i];
        if (a.Place != Place || !a.Name)
            continue;
        TvgButton* b = AddButton(parent, a.Name, st.size, st.size, st.align);
        FActionButtons[i] = b;
        made.push_back(b);
        if (Place == TActionPlace::Title)
            b->setPadding({1, 0, 1, 0});
        if (Place == TActionPlace::ToolbarAlign) {
            b->setPosition({1, stacked});
            stacked += 22;
        }
    }
    return made;
}

TvgObject* TMainForm::Control(const std::string& name) const
{
    auto it = FControls.find(name);
    if (it != FControls.end())
        return it->second;
    ReportControlNameFault("The main window", name);
    return nullptr;
}

TvgButton* TMainForm::Button(const std::string& name) const { return dynamic_cast<TvgButton*>(Control(name)); }
TvgPopup* TMainForm::PopupByName(const std::string& name) const { return dynamic_cast<TvgPopup*>(Control(name)); }

void TMainForm::OpenPopup(TvgPopup* popup, TvgObject* target)
{
    popup->setPlacementTarget(target);
    popup->open();
}

TvgButton* TMainForm::ActionButton(const TMainAction& Row) const
{
    const auto rows = ActionTable();
    const size_t i = size_t(&Row - rows.data());
    return i < FActionButtons.size() ? FActionButtons[i] : nullptr;
}
void TMainForm::BuildTitleBar(TvgObject& root)
{
    auto* title = Add<scene::Layout>(&root, "LayoutTitle");
    title->setAlign(Align::Top);
    title->setHeight(20);
    title->setHitTest(true);
    title->onMouseDown = [this](TvgObject&, MouseButton b, scene::ShiftState, float x, float y) { LayoutTitleMouseDown(b, x, y); };
    title->onMouseMove = [this](TvgObject&, scene::ShiftState, float x, float y) { LayoutTitleMouseMove(x, y); };
    title->onMouseUp = [this](TvgObject&, MouseButton, scene::ShiftState, float, float) { LayoutTitleMouseUp(); };
    title->onDblClick = [this](TvgObject& o) { Dispatch(TToolbar::Title, 777, o); };   // the size button's action
    auto* logo = Add<scene::Image>(title, "imgTitle");
    logo->setAlign(Align::Left);
    logo->setWidth(86);
    logo->setHitTest(false);
    logo->setPadding({4, 1, 0, 1});
    auto* version = Add<scene::Text>(title, "txtVersion");
    version->setAlign(Align::Left);
    version->setWidth(48);
    version->setHitTest(false);
    version->setAlignment(gfx::TextAlign::Leading, gfx::TextAlign::Center);
    AddActionButtons(TActionPlace::Title, title);
    auto* image1 = Add<scene::Image>(title, "Image1");
    image1->setAlign(Align::Right);
    image1->setWidth(4);
    image1->setHitTest(false);
    // The product name in the middle of the title bar: a borderless window shows its caption here.
    auto* caption = Add<scene::Text>(title, "txtCaption");
    caption->setAlign(Align::Client);
    caption->setHitTest(false);
    gfx::Font f;
    f.size = 12;
    f.bold = true;
    caption->setFont(f);
    caption->setColor(gfx::argb(255, 0x33, 0x3B, 0x47));
}

void TMainForm::BuildToolbars(TvgObject& root)
{
    auto* bar = Add<scene::Rectangle>(&root, "RectToolbar");
    bar->setAlign(Align::Top);
    bar->setHeight(44);
    bar->setFill(kFrameColour);
    bar->setStrokeStyle(gfx::BrushStyle::None);

    auto* menus = Add<scene::Layout>(bar, "LayoutMenus");
    menus->setAlign(Align::Right);
    menus->setWidth(4 * kButton + 22);
    menus->setPadding({4, 0, 0, 0});
    auto* align = Add<scene::Layout>(menus, "LayoutAlign");
    align->setAlign(Align::Right);
    align->setWidth(22);
    AddActionButtons(TActionPlace::ToolbarAlign, align);
    AddActionButtons(TActionPlace::Modes, menus);

    auto* l3 = Add<scene::Layout>(bar, "Layout3");
    l3->setAlign(Align::Right);
    l3->setWidth(112);
    auto* res = Add<scene::Image>(l3, "imgResolution");
    res->setAlign(Align::Left);
    res->setWidth(42);
    res->setWrapMode(scene::WrapMode::Center);
    auto* img3 = Add<scene::Image>(l3, "Image3");
    img3->setAlign(Align::Left);
    img3->setWidth(4);
    img3->setHitTest(false);
    auto* zoom = Add<scene::Text>(l3, "txtZoomValue");
    zoom->setAlign(Align::Client);
    zoom->setText("100%");
    zoom->setHitTest(false);

    // The four toolbars fill what is left of the row; each scrolls when its buttons do not fit.
    auto strip = [this, bar](const std::string& name, const std::string& buttons) {
        auto* s = Add<TToolbarStrip>(bar, name);
        s->setAlign(Align::Client);
        s->ArrowLeft()->setName(buttons + "ScrollLeft");
        s->ArrowRight()->setName(buttons + "ScrollRight");
        Register(s->ArrowLeft());
        Register(s->ArrowRight());
        return s;
    };

    // The preview toolbar and its popups.
    auto* preview = strip("LayoutMenuPreview", "btnMenuPreview_");
    AddActionButtons(TActionPlace::Preview, preview);
    auto* recordTime = Add<scene::Text>(preview, "txtRecordTime");
    recordTime->setAlign(Align::Left);
    recordTime->setWidth(70);
    recordTime->setText("00:00:00");
    recordTime->setVisible(false);

    auto* focus = AddPopup(preview, "PopupPreview_Focus");
    // A focus button's release is lost when its popup closes under the pressed button (a click
    // elsewhere, a hot key): any close of the popup ends the hold.
    focus->onClose = [this](scene::Popup&) { EndMFHold(); };
    focus->setClosesOnItemClick(false);   // a panel of focus controls, used several times in a row
    {
        // From the top: autofocus, manual focus up, the focus track, manual focus down.
        AddActionButtons(TActionPlace::PreviewFocus, &focus->content()).back()->setAlign(Align::Bottom);
        auto* rect = Add<scene::Rectangle>(&focus->content(), "RectMF");
        rect->setAlign(Align::Client);
        rect->setFill(gfx::kWhite);
        auto* track = Add<scene::TrackBar>(rect, "tbFocus");
        track->setOrientation(scene::Orientation::Vertical);
        // Up steps the focus value down: the small values lie at the top, beside the Up button.
        track->setReversed(true);
        track->setAlign(Align::Client);
        focus->setSize(kPopupButton, 200);
    }
    auto* filter = AddPopup(preview, "PopupPreview_Filter");
    AddActionButtons(TActionPlace::PreviewFilter, &filter->content());
    filter->setStaysOpen(true);
    AddActionButtons(TActionPlace::PreviewTranspen, &AddPopup(preview, "PopupPreview_Transpen")->content());
    AddActionButtons(TActionPlace::PreviewResolution, &AddPopup(preview, "PopupPreview_Resolution")->content());
    AddActionButtons(TActionPlace::PreviewRecord, &AddPopup(preview, "PopupPreview_Record")->content());

    // The drawing toolbar and its popups.
    auto* draw = strip("LayoutMenuDraw", "btnMenuDraw_");
    AddActionButtons(TActionPlace::Draw, draw);
    AddActionButtons(TActionPlace::DrawPenTool, &AddPopup(draw, "PopupDraw_PenTool")->content());
    AddActionButtons(TActionPlace::DrawPenWidth, &AddPopup(draw, "PopupDraw_PenWidth")->content());
    AddActionButtons(TActionPlace::DrawEraserTool, &AddPopup(draw, "PopupDraw_EraserTool")->content());
    AddActionButtons(TActionPlace::DrawShapeTool, &AddPopup(draw, "PopupDraw_ShapeTool")->content());

    AddActionButtons(TActionPlace::Player, strip("LayoutMenuPlayer", "btnMenuPlayer_"));
    AddActionButtons(TActionPlace::Advanced, strip("LayoutMenuAdvanced", "btnMenuAdvanced_"));
}

void TMainForm::BuildBody(TvgObject& root)
{
    // Nothing of the work area shows outside it: the board is as large as the screen and its
    // picture may reach above its area, over the toolbar and the title bar.
    auto* body = Add<scene::Rectangle>(&root, "RectBody");
    body->setAlign(Align::Client);
    body->setFill(gfx::kWhite);
    body->setStrokeStyle(gfx::BrushStyle::None);
    body->setClipChildren(true);

    auto* list = Add<scene::Layout>(body, "layoutCaptureList");
    list->setAlign(Align::Right);
    list->setWidth(180);
    auto* header = Add<scene::Rectangle>(list, "Rectangle10");
    header->setAlign(Align::Top);
    header->setHeight(24);
    header->setStrokeStyle(gfx::BrushStyle::None);
    auto* headerText = Add<scene::Text>(header, "txtCapturePreview");
    headerText->setAlign(Align::Client);
    AddActionButtons(TActionPlace::CaptureList, header);
    auto* thumbs = Add<scene::ImageListBox>(list, "lbCaptureList");
    thumbs->setAlign(Align::Client);
    thumbs->setItemHeight(100);
    thumbs->onDblClick = [this](TvgObject&) { lbCaptureListDblClick(); };

    auto* compare = Add<scene::Layout>(body, "LayoutCompare");
    compare->setAlign(Align::Left);
    compare->setWidth(400);
    compare->setClipChildren(true);
    compare->setVisible(false);
    auto* splitter = Add<scene::Rectangle>(body, "SplitterCompare");
    splitter->setAlign(Align::Left);
    splitter->setWidth(4);
    splitter->setFill(kFrameColour);
    splitter->setStrokeStyle(gfx::BrushStyle::None);
    splitter->setCursor(scene::cursor::SizeWE);
    splitter->setHitTest(true);
    splitter->setVisible(false);
    // The splitter's events give the pointer in the body's coordinates (the splitter moves with it).
    splitter->onMouseDown = [this](TvgObject& o, MouseButton b, scene::ShiftState, float x, float y) {
        if (b == MouseButton::Left)
            SplitterCompareMouseDown(o.localToAbsolute({x, y}).x);
    };
    splitter->onMouseMove = [this](TvgObject& o, scene::ShiftState, float x, float y) {
        SplitterCompareMouseMove(o.localToAbsolute({x, y}).x);
    };
    splitter->onMouseUp = [this](TvgObject&, MouseButton b, scene::ShiftState, float, float) {
        if (b == MouseButton::Left)
            SplitterCompareMouseUp();
    };
    auto* cmpImage = Add<scene::Layout>(compare, "LayoutCompareMenuImage");
    cmpImage->setAlign(Align::Client);
    auto* cmpImageMenu = Add<scene::Rectangle>(cmpImage, "RectCompareMenu");
    cmpImageMenu->setAlign(Align::Top);
    cmpImageMenu->setHeight(kButton + 2);
    AddActionButtons(TActionPlace::CompareImage, cmpImageMenu);
    auto* viewer = Add<scene::Image>(cmpImage, "ivCompare");
    viewer->setAlign(Align::Client);
    viewer->setWrapMode(scene::WrapMode::Fit);
    auto* cmpIE = Add<scene::Layout>(compare, "LayoutCompareMenuIE");
    cmpIE->setAlign(Align::Client);
    cmpIE->setVisible(false);
    auto* wbMenu = Add<scene::Rectangle>(cmpIE, "RectWbMenu");
    wbMenu->setAlign(Align::Top);
    wbMenu->setHeight(kButton + 2);
    AddActionButtons(TActionPlace::CompareWeb, wbMenu);
    auto* addrArea = Add<scene::Layout>(wbMenu, "NonVGLayout1");
    addrArea->setAlign(Align::Client);
    addrArea->setMargins({6, 9, 6, 9});
    auto* addr = Add<scene::TextBox>(addrArea, "edtCompareMenuIE_Addr");
    addr->setAlign(Align::Client);
    addr->onEnter = [this](scene::TextEditBase&) { CompareWebGo(); };
    auto* pageArea = Add<scene::Layout>(cmpIE, "layoutWB");
    pageArea->setAlign(Align::Client);
    {
        // Seen while the browser starts: the page's panel lies over it once the browser runs.
        auto* loading = Add<scene::Text>(pageArea, "txtWebLoading");
        loading->setAlign(Align::Client);
        loading->setColor(gfx::argb(0xFF, 0x40, 0x40, 0x40));
        gfx::Font f;
        f.size = 18;
        loading->setFont(f);
        loading->setText(kMsgWebLoading);
    }

    Add<scene::Layout>(body, "layoutPreview")->setAlign(Align::Client);
    auto* canvas = Add<scene::Layout>(body, "LayoutCanvas");
    canvas->setAlign(Align::Client);
    canvas->setClipChildren(true);   // nor over the compare panel or the capture list beside it
    auto* player = Add<scene::Rectangle>(body, "LayoutPlayer");
    player->setAlign(Align::Client);
    player->setFill(gfx::kWhite);
    player->setStrokeStyle(gfx::BrushStyle::None);
    auto* controls = Add<scene::Layout>(player, "LayoutPlayer_Controls");
    controls->setAlign(Align::Bottom);
    controls->setHeight(30);
    auto* speaker = Add<scene::Image>(controls, "imgPlayerSpeaker");
    speaker->setAlign(Align::Right);
    speaker->setWidth(30);
    auto* volume = Add<scene::TrackBar>(controls, "tbPlayer_Volume");
    volume->setAlign(Align::Right);
    volume->setWidth(100);
    auto* playTime = Add<scene::Text>(controls, "txtPlayer_PlayTime");
    playTime->setText("00:00:00 / 00:00:00");
    playTime->setAlign(Align::Right);
    playTime->setWidth(140);
    Add<scene::TrackBar>(controls, "tbPlayer_Frameposition")->setAlign(Align::Client);
    Add<scene::Layout>(player, "LayoutPlayer_Screen")->setAlign(Align::Client);

    // The text-to-speech panel: hidden for good; only its names are kept.
    auto* tts = Add<scene::Layout>(body, "LayoutTTS");
    tts->setAlign(Align::Client);
    tts->setVisible(false);
    Add<scene::Image>(tts, "imgTTS_TextView_Title");
    AddActionButtons(TActionPlace::TTS, tts);
    for (const char* n : {"txtTTS_TextView_Voice", "txtTTS_TextView_Option", "chkTTS_TextView_Option_Parentheses",
                          "chkTTS_TextView_Option_Line", "txtTTS_TextView_Speed", "txtTTS_TextView_Repeat",
                          "txtTTS_TextView_Volume", "txtTTS_TextView_Repeat_max", "moTTS_TextView_Text"})
        Add<scene::Text>(tts, n);
    Add<scene::Image>(tts, "ivTTS_CameraView_Image");
    Add<scene::TrackBar>(tts, "tbTTS_CameraView_Zoom");
}

void TMainForm::BuildWaitPanel()
{
    FLblWaiting = std::make_unique<ui::Panel>(*this);
    FLblWaiting->setBounds(0, 0, 420, 64);
    auto& msgRoot = FLblWaiting->scene().root();
    auto* rect = new scene::Rectangle(&msgRoot);
    rect->setAlign(Align::Client);
    rect->setFill(gfx::argb(0xFF, 0x00, 0xA1, 0xE4));
    rect->setStrokeStyle(gfx::BrushStyle::None);
    FTxtMsg = new scene::Text(rect);
    FTxtMsg->setName("txtMsg");
    FTxtMsg->setAlign(Align::Client);
    FTxtMsg->setColor(gfx::kWhite);
    gfx::Font f;
    f.size = 15;
    f.bold = true;
    FTxtMsg->setFont(f);
    FLblWaiting->setVisible(false);
}

void TMainForm::BuildForm()
{
    setFrameless(true);
    setClientSize(1336, 760);
    setMinimumSize(640, 480);
    setPadding({6, 6, 6, 6});
    auto& root = scene().root();
    root.setName("Root1");
    BuildTitleBar(root);
    BuildToolbars(root);
    BuildBody(root);
    FPnlVideo = std::make_unique<ui::Panel>(*this);
    FPnlVideo->setColor(gfx::kBlack);
    FPnlWB = std::make_unique<ui::Panel>(*this);
    FPnlWB->setVisible(false);
    BuildWaitPanel();

    onShow = [this](ui::Form&) { FormShow(); };
    onResize = [this](ui::Form&) { FormResize(); };
    onMove = [this](ui::Form&) { UpdateBoardScreen(); };
    onMouseDown = [this](ui::Form&, MouseButton b, scene::ShiftState, int x, int y) {
        if (b == MouseButton::Left)
            FormMouseDown(x, y);
        else if (b == MouseButton::Right)
            FormRightMouseDown(x, y);
    };
    onMouseMove = [this](ui::Form&, scene::ShiftState, int x, int y) { FormMouseMove(x, y); };
    onMessage = [this](const core::Message& m) -> intptr_t {
        if (FClosing)
            return 0;
        switch (m.id) {
        case WM_AFTERSHOW: WMAfterShow(); break;
        case WM_FIRSTFOCUS: WMFirstFocus(); break;
        case WM_AUTOFOCUS: WMAutofocus(); break;
        case WM_CLOSECAPTURELIST: SetCaptureListVisible(false); break;
        case WM_OPENPLAYERFILE:
            // Posted on entering player mode; the mode may have changed meanwhile.
            if (!FBusy && FCustomMenuKind == cmkPlayer) {
                BusyGuard busy(FBusy);
                WMPlayerOpen();
            }
            break;
        case WM_RECORDFAILED:
            // Posted only for a recording: told (with its file and why) also when a stop has
            // ended it meanwhile (its file could not be finished), ended here when it still runs.
            // The end tells its own.
            if (FExiting)
                break;
            ShowMessageBox(FVideoCap ? RecordFailText(FVideoCap->RecordFilename(), FVideoCap->RecordError())
                                     : L().Msg.RecordFail);
            if (FVideoCap && FVideoCap->Recording())
                StopRecord();
            break;
        case WM_SCREENRECORDFAILED: {
            // A recorder whose file broke off is ended and the button comes back up; one that a
            // stop has ended meanwhile (its end found no room) only needs the word. Both with the
            // file and why.
            if (FExiting)
                break;
            std::string text = std::exchange(FScreenRecordFailure, {});
            if (ScreenRecordingFailed(FScreenRecord)) {
                const std::string file = ScreenRecordingFile(FScreenRecord);
                text = RecordFailText(file, StopScreenRecording(std::exchange(FScreenRecord, nullptr)));
                SetButtonPressed(FUI.btnMenuPreview_SubRecord, false);
            }
            ShowMessageBox(text.empty() ? L().Msg.RecordFail : text);
            break;
        }
        default: break;
        }
        return 0;
    };
}
