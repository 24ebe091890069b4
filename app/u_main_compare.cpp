// The main window's compare panel beside the camera picture.
#include "app/u_main_parts.h"

using namespace plat;
using plat::scene::Align;
using plat::scene::MouseButton;
using namespace mainwin;

void TMainForm::CompareMenuClick(TvgObject& Sender)
{
    const int tag = Sender.tag();
    Dispatch(tag, false, [this, tag] {
        if (tag == 404 || tag == 408) {
            Control("LayoutCompare")->setVisible(false);
            Control("SplitterCompare")->setVisible(false);
            PlaceVideoPanel();
        }
    });
}

bool TMainForm::IsCompareVisible() const { return Control("LayoutCompare")->visible(); }

void TMainForm::PlaceWebBrowser()
{
    // The web view joins with the compare panel; its panel follows layoutWB meanwhile.
    TvgObject* area = Control("LayoutCompareMenuIE");
    if (!area || !area->isShown() || !FPnlWB)
        return;
    const scene::Rect r = Control("layoutWB")->absoluteRect();
    const scene::Bounds& pad = padding();
    FPnlWB->setBounds(Round(r.left) + int(pad.left), Round(r.top) + int(pad.top), Round(r.width()), Round(r.height()));
}
