#pragma once
// A flag raised for one scope: set when the scope begins and cleared when it ends, however it ends
// (a return or an exception). Guards an action against running again inside itself: a second
// click or key while the first is still at work, or a handler called back from inside a wait.

namespace plat::core {

class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~ScopedFlag() { flag_ = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag_;
};

} // namespace plat::core
