// A stand-in for the main program in the desktop tests: one window of the program's own kind; the
// process ends with code 0 when the window is closed from outside.
#include "platform/ui/application.h"
#include "platform/ui/form.h"

int main(int argc, char** argv)
{
    plat::ui::Application app(argc, argv);
    plat::ui::Form form;
    form.setCaption("stand-in");
    form.setBounds(10, 10, 200, 120);
    form.onClose = [&](plat::ui::Form&) { app.terminate(); };
    form.show();
    app.run();
    return 0;
}
