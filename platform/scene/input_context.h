#pragma once
// What the input method can tell about a window: whether a context for it can be had now, and
// whether the keyboard layout in use is Korean. The real one asks the window system; tests
// install a fake.
#include <cstdint>

namespace plat::scene {

class InputContext {
public:
    virtual ~InputContext() = default;
    // A context for the window with this handle can be obtained (0: any window).
    virtual bool available(uintptr_t window) = 0;
    // The language of the keyboard layout in use is Korean.
    virtual bool koreanLayout() = 0;
};

// The context in force: the window system's unless a test installed another.
InputContext& inputContext();

// Installs c for the lifetime of the guard, then restores the previous one.
class ScopedInputContext {
public:
    explicit ScopedInputContext(InputContext& c);
    ~ScopedInputContext();
    ScopedInputContext(const ScopedInputContext&) = delete;
    ScopedInputContext& operator=(const ScopedInputContext&) = delete;

private:
    InputContext* previous;
};

// A context with fixed answers, for tests.
class FakeInputContext : public InputContext {
public:
    bool isAvailable = true;
    bool isKorean = true;
    bool available(uintptr_t) override { return isAvailable; }
    bool koreanLayout() override { return isKorean; }
};

} // namespace plat::scene
