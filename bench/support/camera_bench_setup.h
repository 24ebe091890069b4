#pragma once
// What a camera benchmark sets up for itself: a headless display, the virtual cameras its INI
// text describes and no real one, a scratch folder, the filter modules of the program folder, and
// the machine's load printed beside its figures.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "camera/u_MJPEGFilter.h"
#include "camera/u_RotateFilter.h"
#include "platform/core/program_dir.h"
#include "platform/media/capture/devices.h"

namespace bench {

class CameraBenchSetup {
public:
    // Before the application is made: devicesIni follows "[Devices]\nRealCameras=0\n".
    CameraBenchSetup(const std::string& tag, const std::string& devicesIni)
        : folder(std::filesystem::temp_directory_path() / ("lumi-" + tag + "-" + std::to_string(::getpid()))) {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("LUMI_VIRTUAL_CAMERA", "1", 1);
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "devices.ini") << "[Devices]\nRealCameras=0\n" << devicesIni;
        setenv("LUMI_VIRTUAL_DEVICES", (folder / "devices.ini").c_str(), 1);
        plat::capture::reloadVirtualDevices();
    }
    ~CameraBenchSetup() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    CameraBenchSetup(const CameraBenchSetup&) = delete;
    CameraBenchSetup& operator=(const CameraBenchSetup&) = delete;
    const std::filesystem::path& scratch() const { return folder; }

    // After the application is made: the filter modules lie in the program folder; run from the
    // build, beside it.
    static void loadFilterModules() {
        for (const std::string& dir : {plat::core::programDir(), plat::core::programDir() + "/../bin"}) {
            LoadMJPEGFilterLibrary(dir);
            LoadRotateFilterLibrary(dir);
        }
    }

    static void printLoad() {
        std::string a;
        std::ifstream("/proc/loadavg") >> a;
        std::printf("load average %s on %u cores\n", a.c_str(), std::thread::hardware_concurrency());
    }

private:
    std::filesystem::path folder;
};

}  // namespace bench
