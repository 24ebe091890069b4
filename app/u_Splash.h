#pragma once
// The splash window: the picture "splash.png" of the program folder with a progress bar, shown
// while the main window is created and first shown.
#include <string>

#include "platform/ui/form.h"

namespace plat::scene {
class Image;
class ProgressBar;
}

class TSplashForm : public plat::ui::Form {
public:
    explicit TSplashForm(plat::ui::Form* owner);
    ~TSplashForm() override;

    const std::string& Filename() const { return FFilename; }
    // Clears the picture, loads the file scaled down to fit the screen, sizes the window to it and
    // centres it on the screen. A missing or damaged file leaves no picture.
    void SetFilename(const std::string& f);

    int StepMin() const;
    void SetStepMin(int v);
    int StepMax() const;
    void SetStepMax(int v);
    int StepValue() const;
    // Sets the bar (clamped to [StepMin, StepMax]) and lets pending window messages run once.
    void SetStepValue(int v);
    // One step on; steps beyond the end stay at the end.
    void Process();

    plat::scene::Image* Image1 = nullptr;
    plat::scene::ProgressBar* ProgressBar1 = nullptr;

private:
    std::string FFilename;
};
