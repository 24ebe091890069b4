/*
 * Imitates desktop keys with three maps under one mutex: the latest request for each name, the
 * keys actually held, and the up or down state. A registration fills the first and, if granted at
 * once or later by settle, the second. Callbacks run after the mutex is released, so they may call
 * back into this object.
 */
#include "platform/sys/global_keys.h"

namespace plat::sys {

HotKeyResult FakeGlobalKeys::registerHotKey(const std::string& name, int virtualKey, const std::string& description)
{
    std::lock_guard lk(m);
    // Dropped before the answer is known: a name registered again without success loses its
    // earlier key.
    hotKeys.erase(name);
    asked[name] = {virtualKey, description};
    if (registerResult == HotKeyResult::Registered)
        hotKeys[name] = virtualKey;
    return registerResult;
}

void FakeGlobalKeys::unregisterHotKey(const std::string& name)
{
    std::lock_guard lk(m);
    hotKeys.erase(name);
    asked.erase(name);
}

void FakeGlobalKeys::settle(const std::string& name, HotKeyResult result)
{
    {
        std::lock_guard lk(m);
        auto it = asked.find(name);
        // A name unregistered in the meantime gets no answer.
        if (it == asked.end())
            return;
        if (result == HotKeyResult::Registered)
            hotKeys[name] = it->second.first;
        else
            hotKeys.erase(name);
    }
    if (onHotKeySettled)
        onHotKeySettled(name, result);
}

std::string FakeGlobalKeys::description(const std::string& name) const
{
    std::lock_guard lk(m);
    auto it = asked.find(name);
    return it == asked.end() ? std::string() : it->second.second;
}

uint16_t FakeGlobalKeys::asyncKeyState(int virtualKey)
{
    std::lock_guard lk(m);
    State& s = keys[virtualKey];
    uint16_t v = (s.down ? kKeyStateDown : 0) | (s.pressed ? kKeyStatePressed : 0);
    // Reading clears the latch: a key pressed and released between two reads still shows as
    // pressed once.
    s.pressed = false;
    return v;
}

void FakeGlobalKeys::setDown(int virtualKey, bool down)
{
    std::lock_guard lk(m);
    State& s = keys[virtualKey];
    // Only the change from up to down latches, so repeating down on a held key adds no press.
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
    // isRegistered takes the mutex itself, which is not recursive, so it must not be held here.
    if (isRegistered(virtualKey) && onHotKey)
        onHotKey(virtualKey);
}

} // namespace plat::sys
