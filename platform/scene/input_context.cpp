#include "platform/scene/input_context.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QLocale>

namespace plat::scene {

namespace {

// The window system's input method. A context exists while the application runs; the layout is
// taken as Korean when the input method reports a Korean locale, or, when it reports none of its
// own, when the user's locale is Korean.
class SystemInputContext : public InputContext {
public:
    bool available(uintptr_t) override { return QGuiApplication::instance() && QGuiApplication::inputMethod(); }
    bool koreanLayout() override
    {
        if (!QGuiApplication::instance())
            return false;
        if (QInputMethod* im = QGuiApplication::inputMethod())
            if (im->locale().language() == QLocale::Korean)
                return true;
        return QLocale::system().language() == QLocale::Korean;
    }
};

SystemInputContext g_system;
InputContext* g_current = nullptr;

} // namespace

InputContext& inputContext() { return g_current ? *g_current : g_system; }

ScopedInputContext::ScopedInputContext(InputContext& c) : previous(g_current) { g_current = &c; }

ScopedInputContext::~ScopedInputContext() { g_current = previous; }

} // namespace plat::scene
