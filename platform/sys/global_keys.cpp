#include "platform/sys/global_keys.h"

namespace plat::sys {

HotKeyResult FakeGlobalKeys::registerHotKey(const std::string& name, int virtualKey)
{
    std::lock_guard lk(m);
    if (registerResult == HotKeyResult::Registered)
        hotKeys[name] = virtualKey;
    return registerResult;
}

void FakeGlobalKeys::unregisterHotKey(const std::string& name)
{
    std::lock_guard lk(m);
    hotKeys.erase(name);
}

uint16_t FakeGlobalKeys::asyncKeyState(int virtualKey)
{
    std::lock_guard lk(m);
    State& s = keys[virtualKey];
    uint16_t v = (s.down ? kKeyStateDown : 0) | (s.pressed ? kKeyStatePressed : 0);
    s.pressed = false;
    return v;
}

void FakeGlobalKeys::setDown(int virtualKey, bool down)
{
    std::lock_guard lk(m);
    State& s = keys[virtualKey];
    if (down && !s.down)
        s.pressed = true;
    s.down = down;
}

void FakeGlobalKeys::press(int virtualKey)
{
    setDown(virtualKey, true);
    fireHotKey(virtualKey);
}

void FakeGlobalKeys::release(int virtualKey) { setDown(virtualKey, false); }

bool FakeGlobalKeys::isRegistered(int virtualKey) const
{
    std::lock_guard lk(m);
    for (const auto& [name, key] : hotKeys)
        if (key == virtualKey)
            return true;
    return false;
}

void FakeGlobalKeys::fireHotKey(int virtualKey)
{
    if (isRegistered(virtualKey) && onHotKey)
        onHotKey(virtualKey);
}

} // namespace plat::sys
