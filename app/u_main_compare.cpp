// The main window's compare panel: a picture or a web page beside the camera picture.
#include "app/u_main_parts.h"

#include "foundation/u_Config.h"
#include "platform/core/dispatcher.h"
#include "platform/core/text.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/transfer.h"
#include "platform/scene/text_edit.h"

using namespace plat;
using namespace mainwin;

namespace {
// Said once when the web side is asked for and no page can be shown on this computer.
const char* const kMsgNoWebPage = "이 컴퓨터에서는 웹 페이지를 열 수 없어 그림 보기로 돌아갑니다.";
constexpr float kSplitterMin = 20;
}

void TMainForm::CompareMenuClick(TvgObject& Sender)
{
    const int tag = Sender.tag();
    Dispatch(tag, false, [this, tag] {
        switch (tag) {
        case 401: {
            std::string path;
            if (!AskPictureToOpen(this, path))
                break;
            if (auto* viewer = dynamic_cast<scene::Image*>(Control("ivCompare"))) {
                gfx::Bitmap picture;
                if (gfx::readPicture(path, picture)) {
                    viewer->bitmap() = std::move(picture);
                    viewer->bitmapChanged();
                }
            }
            break;
        }
        case 402: SetCompareWeb(true); break;
        case 403:
            if (auto* viewer = dynamic_cast<scene::Image*>(Control("ivCompare")); viewer && !viewer->bitmap().empty()) {
                viewer->bitmap() = gfx::rotated(viewer->bitmap(), 90);
                viewer->bitmapChanged();
            }
            break;
        case 404: SetCompare(false); break;
        case 405:
            if (FWebBrowser)
                FWebBrowser->goBack();   // nothing to go back to: nothing happens
            break;
        case 406:
            if (FWebBrowser)
                FWebBrowser->goForward();
            break;
        case 407: CompareWebGo(); break;
        case 408: SetCompareWeb(false); break;
        default: TagReachedNothing(tag); break;
        }
    });
}

bool TMainForm::IsCompareVisible() const { return Control("LayoutCompare")->visible(); }

bool TMainForm::IsCompareWeb() const { return Control("LayoutCompareMenuIE")->visible(); }

void TMainForm::SetCompare(bool Value)
{
    if (Value == FCompareOpen)
        return;
    FCompareOpen = Value;
    TvgObject* panel = Control("LayoutCompare");
    if (TvgObject* parent = panel->parent())
        panel->setWidth(parent->width() / 2);
    ShowComparePanel(FCustomMenuKind);
    if (Value)
        SetCompareWeb(false);
    SetButtonPressed(BtnPreview("Compare"), Value);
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
    Control("LayoutCompare")->setVisible(shown);
    Control("SplitterCompare")->setVisible(shown);
    FPnlWB->setVisible(shown && IsCompareWeb());
    PlaceWebBrowser();
}

void TMainForm::SetCompareWeb(bool Value)
{
    if (Value && !FWebBrowser) {
        // No page can be shown here: say so and stay with the picture.
        ShowMessageBox(kMsgNoWebPage);
        Value = false;
    }
    Control("LayoutCompareMenuImage")->setVisible(!Value);
    Control("LayoutCompareMenuIE")->setVisible(Value);
    FPnlWB->setVisible(Value && IsCompareVisible());
    PlaceWebBrowser();
    if (!FWebBrowser)
        return;
    if (!FWebBrowserFailure.empty()) {
        // The engine stopped working after it had started: the page side is given up.
        FWebBrowser.reset();
        SetCompareWeb(Value);
        return;
    }
    FWebBrowser->stop();
    FWebBrowser->navigate("about:blank");
    if (auto* app = ui::Application::instance())
        app->processMessages();
    if (FWebBrowser && FPnlWB->visible() && Config)
        FWebBrowser->navigate(ui::webAddressFor(Config->Common.DefaultURL));
}

void TMainForm::CompareWebGo()
{
    auto* box = dynamic_cast<scene::TextEditBase*>(Control("edtCompareMenuIE_Addr"));
    if (!box || !FWebBrowser)
        return;
    FWebBrowser->stop();
    const std::string address = ui::webAddressFor(core::utf16ToUtf8(box->text()));
    if (!address.empty())
        FWebBrowser->navigate(address);   // anything but a web address or a local file is not opened
    box->setFocus();
}

void TMainForm::WebBrowserDocumentComplete(const std::string& Url)
{
    if (auto* box = dynamic_cast<scene::TextEditBase*>(Control("edtCompareMenuIE_Addr")))
        box->setTextUtf8(Url == "about:blank" ? std::string() : Url);
}

void TMainForm::SplitterCompareMouseDown(float X)
{
    FSplitterDragging = true;
    FSplitterGrab = X - Control("LayoutCompare")->width();
}

void TMainForm::SplitterCompareMouseMove(float X)
{
    if (!FSplitterDragging)
        return;
    TvgObject* panel = Control("LayoutCompare");
    TvgObject* parent = panel->parent();
    const float room = parent ? parent->width() - kSplitterMin - Control("SplitterCompare")->width() : panel->width();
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
    TvgObject* area = Control("LayoutCompareMenuIE");
    if (!area || !area->isShown() || !FPnlWB)
        return;
    const scene::Rect r = Control("layoutWB")->absoluteRect();
    const scene::Bounds& pad = padding();
    FPnlWB->setBounds(Round(r.left) + int(pad.left), Round(r.top) + int(pad.top), Round(r.width()), Round(r.height()));
    if (FWebBrowser)
        FWebBrowser->setBounds(0, 0, FPnlWB->bounds().width(), FPnlWB->bounds().height());
}
