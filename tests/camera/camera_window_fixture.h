#pragma once
// The camera windows on the offscreen display: the foundation units in a temporary home (captions,
// camera table, settings, the picture store of the program folder), two virtual cameras (the
// second one is the window's), a virtual microphone, scripted dialogs, a recording launcher, a
// fake notification area and a clock whose ticks follow the real time but can jump ahead, so that
// a recording of many minutes ends at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera/u_MJPEGFilter.h"
#include "camera/u_RotateFilter.h"
#include "foundation/foundation_units.h"
#include "foundation/u_Config.h"
#include "foundation/u_Language.h"
#include "foundation/u_Resource.h"
#include "foundation/u_systeminfo.h"
#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/core/log.h"
#include "platform/core/process.h"
#include "platform/core/program_dir.h"
#include "platform/core/temp_dir.h"
#include "platform/core/units.h"
#include "platform/media/capture/capture_test_util.h"
#include "platform/media/capture/devices.h"
#include "platform/media/record/audio_devices.h"
#include "support/media/media_probe.h"
#include "platform/media/record/virtual_microphone.h"
#include "platform/ui/application.h"
#include "support/named_control.h"
#include "support/same_pixels.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/notify_icon.h"

namespace camwin_test {

using test_support::Named;
using test_support::NamedButton;

using capture_test::waitFor;

// Ticks follow the real time plus every jump; the local time is fixed by the test.
class JumpingClock : public plat::core::Clock {
public:
    uint64_t tickMs() override
    {
        using namespace std::chrono;
        return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) + jumped.load();
    }
    plat::core::LocalTime now() override { return local; }
    void sleepMs(uint32_t ms) override { jumped += ms; }
    void jump(uint64_t ms) { jumped += ms; }
    plat::core::LocalTime local{2014, 12, 15, 9, 30, 0, 0};

private:
    std::atomic<uint64_t> jumped{0};
};

// Two cameras: the main one, and the second one with the sizes given.
inline std::string TwoCameras(const std::string& secondFormats = "640x480 MJPG,1280x720 MJPG")
{
    return "Cameras=2\n[Camera1]\nFormats=640x480 MJPG,1280x720 MJPG\n[Camera2]\nFormats=" + secondFormats +
           "\n";
}

constexpr const char* kProduct = "Lumivue UHD 13M";

struct CameraWindowFixture : ::testing::Test {
    explicit CameraWindowFixture(const std::string& devices = TwoCameras()) : devicesIni(devices) {}

    plat::core::TempDir home{"camwin-home"};
    std::string savedHome = env("HOME");
    std::string devicesIni;
    std::optional<capture_test::VirtualDevices> devices;
    plat::record::VirtualMicrophones mics{plat::record::VirtualMicSettings{}};
    plat::record::ScopedAudioBackends useMics{{&mics}};
    plat::ui::ScriptedDialogs dialogs;
    plat::ui::ScopedDialogService scopedDialogs{dialogs};
    plat::core::RecordingLauncher launcher;
    plat::core::ScopedLauncher scopedLauncher{launcher};
    plat::ui::FakeNotifyArea tray;
    plat::ui::ScopedNotifyArea scopedTray{tray};
    JumpingClock clock;
    plat::core::ScopedClock scopedClock{clock};
    plat::core::LogCapture log;
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    std::unique_ptr<plat::ui::Application> app;
    std::unique_ptr<plat::core::UnitList> units;

    static std::string env(const char* n)
    {
        const char* v = std::getenv(n);
        return v ? v : "";
    }

    void SetUp() override
    {
        plat::core::Dispatcher::main().bindToCurrentThread();
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        devices.emplace(devicesIni);
        app = std::make_unique<plat::ui::Application>(argc, argv);
        app->setTitle(kProduct);
        LoadMJPEGFilterLibrary(plat::core::programDir());
        LoadRotateFilterLibrary(plat::core::programDir());
        units = std::make_unique<plat::core::UnitList>();
        AddFoundationUnits(*units, kProduct);
        units->startAll();
        ASSERT_TRUE(Config && Language && SystemInfo && CustomResource);
        ASSERT_TRUE(CustomResource->Open()) << "the picture store of the program folder";
        Config->SubVideo.VideoDevice = 1;
        Config->SubVideo.AudioDevice = 0;
        Config->MainVideo.AudioDevice = 0;
        Config->Common.RecordFrame = vrfLow;
    }
    void TearDown() override
    {
        plat::core::Dispatcher::main().processPending();
        if (units)
            units->finishAll();
        units.reset();
        app.reset();
        devices.reset();
        setenv("HOME", savedHome.c_str(), 1);
    }

    // Replaces the camera table by one read from text.
    void useCameraTable(const std::string& text)
    {
        const std::string table = home.file("screen.sys");
        plat::core::writeFile(table, text);
        delete SystemInfo;
        SystemInfo = new TSystemInfo(table);
    }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> t;
        for (const auto& e : dialogs.log())
            if (e.kind == "message")
                t.push_back(e.message.text);
        return t;
    }
    // The files of a folder, by name.
    static std::vector<std::string> filesIn(const std::string& folder)
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Frames of the second camera flow (n more than now).
    static bool secondCameraRuns(int n = 3)
    {
        auto st = plat::capture::virtualCameraState(1);
        if (!st)
            return false;
        const uint64_t start = st->framesDelivered();
        return waitFor([&] { return st->framesDelivered() >= start + uint64_t(n); });
    }
};

using test_support::samePixels;

} // namespace camwin_test
