#pragma once
// Helpers of the capture tests: a virtual-device configuration written by the test, a counting
// frame callback, and waiting for frames while the main thread keeps serving messages.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/dispatcher.h"
#include "platform/media/capture/devices.h"
#include "platform/media/capture/filters.h"

namespace capture_test {

// Writes the INI text, points LUMI_VIRTUAL_DEVICES at it and rebuilds the virtual devices; the
// destructor restores the default devices.
class VirtualDevices {
public:
    explicit VirtualDevices(const std::string& ini) {
        path = std::filesystem::temp_directory_path() /
               ("lumi_vdev_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++) + ".ini");
        std::ofstream(path) << "[Devices]\nRealCameras=0\n" << ini;
        ::setenv("LUMI_VIRTUAL_DEVICES", path.c_str(), 1);
        plat::capture::reloadVirtualDevices();
    }
    ~VirtualDevices() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        ::unsetenv("LUMI_VIRTUAL_DEVICES");
        plat::capture::reloadVirtualDevices();
    }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path path;
};

class CountingCallback : public plat::capture::GrabberCallback {
public:
    plat::capture::Result bufferCB(double, uint8_t* buf, long len) override {
        std::lock_guard<std::mutex> g(lock);
        last.assign(buf, buf + len);
        if (edit) edit(buf, len);
        ++count;
        return plat::capture::kOk;
    }
    std::vector<uint8_t> lastFrame() {
        std::lock_guard<std::mutex> g(lock);
        return last;
    }
    std::atomic<int> count{0};
    std::function<void(uint8_t*, long)> edit;

private:
    std::mutex lock;
    std::vector<uint8_t> last;
};

// Serves the main thread until pred holds or the time is up.
inline bool waitFor(const std::function<bool()>& pred, int ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    plat::core::Dispatcher::main().pumpWhile(
        [&] { return !pred() && std::chrono::steady_clock::now() < end; }, 2);
    return pred();
}

}  // namespace capture_test
