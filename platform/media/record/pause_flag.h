#pragma once
// A pause flag that an audio input reads on its driver thread: registered under a small number,
// so that option texts can name it without carrying a memory address.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace plat::record {

class PauseFlag {
public:
    explicit PauseFlag(int initial = 0);
    ~PauseFlag();
    PauseFlag(const PauseFlag&) = delete;
    PauseFlag& operator=(const PauseFlag&) = delete;

    int32_t id() const { return ident; }
    std::string idText() const { return std::to_string(ident); }
    void set(int v) { value->store(v); }
    int get() const { return value->load(); }

    // The flag registered under id; it stays valid for the holder even after the PauseFlag goes.
    static std::shared_ptr<std::atomic<int>> find(int64_t id);

private:
    std::shared_ptr<std::atomic<int>> value;
    int32_t ident;
};

} // namespace plat::record
