// The main window's compare panel: a picture or a web page beside the camera picture.
#include "app/u_main_parts.h"

#include "foundation/u_Config.h"
#include "platform/core/dispatcher.h"
#include "platform/core/log.h"
#include "platform/core/strings.h"
#include "platform/core/text.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/transfer.h"
#include "platform/scene/text_edit.h"

using namespace plat;
using namespace mainwin;

namespace {
// Said when the web side is asked for and no browser can start on this computer.
const char* const kMsgNoWebPage = "이 컴퓨터에서는 웹 페이지를 열 수 없어 그림 보기로 돌아갑니다.";
// Said for a typed address that is not opened (only web addresses and this computer's files are).
const char* const kMsgAddressRefused =
    "이 주소는 열 수 없습니다. 웹 주소(http, https)나 이 컴퓨터에 있는 파일을 입력해 주세요 :\r\n";
// Said when the page's process stopped again soon after it was opened again.
const char* const kMsgPageStoppedAgain = "웹 페이지가 다시 멈췄습니다. 페이지를 다시 열까요?";
// Said when a page asks to save a file: the compare panel only shows pages.
const char* const kMsgDownloadRefused = "비교 화면의 웹 페이지에서는 파일을 내려받을 수 없습니다 :\r\n";
constexpr float kSplitterMin = 20;
}

void TMainForm::CompareMenuClick(TvgObject& Sender) { ToolbarClick(TToolbar::Compare, Sender); }

void TMainForm::OpenComparePictureAsked()
{
    std::string path;
    if (!AskPictureToOpen(this, path))
        return;
    if (auto* viewer = FUI.ivCompare) {
        gfx::Bitmap picture;
        if (gfx::readPicture(path, picture)) {
            viewer->bitmap() = std::move(picture);
            viewer->bitmapChanged();
        } else {
            TellPictureNotRead(path);   // the panel keeps the picture it shows
        }
    }
}

void TMainForm::RotateComparePicture()
{
    if (auto* viewer = FUI.ivCompare; viewer && !viewer->bitmap().empty()) {
        viewer->bitmap() = gfx::rotated(viewer->bitmap(), 90);
        viewer->bitmapChanged();
    }
}

bool TMainForm::IsCompareVisible() const { return FUI.LayoutCompare->visible(); }

bool TMainForm::IsCompareWeb() const { return FUI.LayoutCompareMenuIE->visible(); }

void TMainForm::SetCompare(bool Value)
{
    if (Value == FCompareOpen)
        return;
    FCompareOpen = Value;
    TvgObject* panel = FUI.LayoutCompare;
    if (TvgObject* parent = panel->parent())
        panel->setWidth(parent->width() / 2);
    ShowComparePanel(FCustomMenuKind);
    if (Value)
        SetCompareWeb(false);
    SetButtonPressed(FUI.btnMenuPreview_Compare, Value);
    if (auto* app = ui::Application::instance())
        app->processMessages();
    if (Closing())
        return;
    PlaceVideoPanel();
    if (FVideoCap)
        FVideoCap->FitScreen();
}

void TMainForm::ShowComparePanel(TCustomMenuKind Kind)
{
    // The panel belongs to the preview area: the other modes have the whole work area.
    const bool shown = FCompareOpen && (Kind == cmkPreview || Kind == cmkRotate180);
    FUI.LayoutCompare->setVisible(shown);
    FUI.SplitterCompare->setVisible(shown);
    FPnlWB->setVisible(shown && IsCompareWeb());
    PlaceWebBrowser();
}

void TMainForm::SetCompareWeb(bool Value)
{
    if (Value && FWebBrowser && IsCompareVisible() && !FPnlWB->visible()) {
        // The first opening starts the browser, which takes a while: the web side, with its
        // loading text, is on the screen before that begins.
        FUI.LayoutCompareMenuImage->setVisible(false);
        FUI.LayoutCompareMenuIE->setVisible(true);
        if (auto* app = ui::Application::instance())
            app->processMessages();
        if (Closing() || !FWebBrowser)
            return;
    }
    std::string why;
    bool refused = false;
    if (Value && (!FWebBrowser || !FWebBrowser->open(why))) {
        // No page can be shown here: back to the picture, and say so.
        if (!why.empty())
            core::debugLog("web page: " + why);
        refused = true;
        Value = false;
    }
    FUI.LayoutCompareMenuImage->setVisible(!Value);
    FUI.LayoutCompareMenuIE->setVisible(Value);
    FPnlWB->setVisible(Value && IsCompareVisible());
    PlaceWebBrowser();
    if (refused)
        ShowMessageBox(kMsgNoWebPage);
    if (!FWebBrowser)
        return;
    AddressFollowsPage();
    FWebBrowser->stop();
    FWebBrowser->navigate("about:blank");
    if (auto* app = ui::Application::instance())
        app->processMessages();
    if (FWebBrowser && FPnlWB->visible() && Config)
        FWebBrowser->navigate(ui::webAddressFor(Config->Common.DefaultURL));
}

void TMainForm::CompareWebGo()
{
    auto* box = FUI.edtCompareMenuIE_Addr;
    if (!box || !FWebBrowser)
        return;
    FWebBrowser->stop();
    const std::string typed = core::utf16ToUtf8(box->text());
    const std::string address = ui::webAddressFor(typed);
    AddressFollowsPage();
    if (!address.empty())
        FWebBrowser->navigate(address);
    else
        ShowMessageBox(kMsgAddressRefused + core::trim(typed));   // neither a web address nor a file here
    box->setFocus();
}

void TMainForm::WebBrowserDocumentComplete(const std::string& Url)
{
    auto* box = FUI.edtCompareMenuIE_Addr;
    if (!box)
        return;
    // An address being typed stays: a page that finishes meanwhile does not write over it.
    if (scene().focused() == box && box->text() != core::utf8ToUtf16(FAddressShown))
        return;
    FAddressShown = Url == "about:blank" ? std::string() : Url;
    box->setTextUtf8(FAddressShown);
}

void TMainForm::AddressFollowsPage()
{
    if (auto* box = FUI.edtCompareMenuIE_Addr)
        FAddressShown = core::utf16ToUtf8(box->text());
}

void TMainForm::WebBrowserPageProcessEnded(bool Reloading)
{
    if (Reloading || Closing() || !FWebBrowser || !FPnlWB->visible())
        return;   // opened again by the view, or out of sight (the next use starts anew)
    if (AskYesNoCancel(kMsgPageStoppedAgain, this) && FWebBrowser)
        FWebBrowser->reload();
}

void TMainForm::WebBrowserDownloadRefused(const std::string& FileName)
{
    if (!Closing())
        ShowMessageBox(kMsgDownloadRefused + FileName);
}

void TMainForm::SplitterCompareMouseDown(float X)
{
    FSplitterDragging = true;
    FSplitterGrab = X - FUI.LayoutCompare->width();
}

void TMainForm::SplitterCompareMouseMove(float X)
{
    if (!FSplitterDragging)
        return;
    TvgObject* panel = FUI.LayoutCompare;
    TvgObject* parent = panel->parent();
    const float room = parent ? parent->width() - kSplitterMin - FUI.SplitterCompare->width() : panel->width();
    panel->setWidth(std::clamp(X - FSplitterGrab, kSplitterMin, std::max(kSplitterMin, room)));
    if (parent)
        parent->realign();
    PlaceWebBrowser();
    PlaceVideoPanel();
    if (FVideoCap)
        FVideoCap->FitScreen();
}

void TMainForm::SplitterCompareMouseUp()
{
    FSplitterDragging = false;
    PlaceWebBrowser();
}

void TMainForm::PlaceWebBrowser()
{
    // The web page's panel lies over layoutWB; the page fills the panel.
    TvgObject* area = FUI.LayoutCompareMenuIE;
    if (!area || !area->isShown() || !FPnlWB)
        return;
    const scene::Rect r = FUI.layoutWB->absoluteRect();
    const scene::Bounds& pad = padding();
    FPnlWB->setBounds(roundToInt(r.left) + int(pad.left), roundToInt(r.top) + int(pad.top), roundToInt(r.width()), roundToInt(r.height()));
    if (FWebBrowser)
        FWebBrowser->setBounds(0, 0, FPnlWB->bounds().width(), FPnlWB->bounds().height());
}
