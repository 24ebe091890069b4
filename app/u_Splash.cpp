/*
 * Shows a frameless, topmost picture window with a progress bar along its bottom edge. The
 * constructor builds the controls, then loads the picture, which also sizes and centres the
 * window. Callers then advance the bar step by step, and each step also pumps the application's
 * messages.
 */
#include "app/u_Splash.h"

#include <algorithm>
#include <cmath>

#include "platform/core/monitors.h"
#include "platform/core/program_dir.h"
#include "platform/scene/controls.h"
#include "platform/scene/shapes.h"
#include "platform/ui/application.h"

namespace {
constexpr int kBarHeight = 8;
}

TSplashForm::TSplashForm(plat::ui::Form* owner) : plat::ui::Form(owner)
{
    setFrameless(true);
    setStayOnTop(true);
    auto& root = scene().root();
    Image1 = new plat::scene::Image(&root);
    Image1->setName("Image1");
    Image1->setAlign(plat::scene::Align::Client);
    Image1->setWrapMode(plat::scene::WrapMode::Stretch);
    Image1->setHitTest(false);
    ProgressBar1 = new plat::scene::ProgressBar(Image1);
    ProgressBar1->setName("ProgressBar1");
    ProgressBar1->setAlign(plat::scene::Align::Bottom);
    ProgressBar1->setHeight(kBarHeight);
    ProgressBar1->setPadding({12, 0, 12, 12});
    SetFilename(plat::core::programFile("splash.png"));
    ProgressBar1->setRange(0, 10);
    ProgressBar1->setValue(0);
}

TSplashForm::~TSplashForm() = default;

void TSplashForm::SetFilename(const std::string& f)
{
    FFilename = f;
    // Dropping the old picture first means a failed load leaves no image and the 400 by 240
    // default size.
    Image1->bitmap() = plat::gfx::Bitmap();
    plat::gfx::Bitmap pic;
    auto& mons = plat::core::monitors();
    plat::core::ScreenRect screen = mons.bounds(mons.primaryIndex());
    if (screen.isEmpty())
        screen = {0, 0, 1920, 1080};
    int w = 400, h = 240;
    if (pic.loadFromFile(f) && !pic.empty()) {
        // The cap of 1.0 prevents enlarging: 2400 by 1200 on a 1920 by 1080 screen gives min(1,
        // 0.8, 0.9) = 0.8, so 1920 by 960.
        double scale = std::min({1.0, double(screen.width()) / pic.width(), double(screen.height()) / pic.height()});
        w = std::max(1, int(std::lround(pic.width() * scale)));
        h = std::max(1, int(std::lround(pic.height() * scale)));
        Image1->bitmap() = std::move(pic);
    }
    Image1->bitmapChanged();
    setBounds(screen.left + screen.width() / 2 - w / 2, screen.top + screen.height() / 2 - h / 2, w, h);
}

int TSplashForm::StepMin() const { return int(ProgressBar1->min()); }
void TSplashForm::SetStepMin(int v) { ProgressBar1->setRange(float(v), ProgressBar1->max()); }
int TSplashForm::StepMax() const { return int(ProgressBar1->max()); }
void TSplashForm::SetStepMax(int v) { ProgressBar1->setRange(ProgressBar1->min(), float(v)); }
int TSplashForm::StepValue() const { return int(ProgressBar1->value()); }

void TSplashForm::SetStepValue(int v)
{
    // The inner max keeps the bounds ordered, as std::clamp requires; with minimum 5 and maximum
    // 3, every value becomes 5.
    ProgressBar1->setValue(float(std::clamp(v, StepMin(), std::max(StepMin(), StepMax()))));
    // Handlers can run inside this call, before the setter returns.
    if (auto* app = plat::ui::Application::instance())
        app->processMessages();
}

// At the maximum the bar stays full, but messages are still pumped.
void TSplashForm::Process() { SetStepValue(StepValue() + 1); }
