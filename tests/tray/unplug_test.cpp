// The camera unplugged: which removals end the main program, in what order, and how it is ended.
#include "tray_fixture.h"

#include "platform/core/strings.h"

using namespace tray;
using tray::testing::TrayFixture;

namespace {

// The identifiers are in upper case, as GetHardwareIdList returns them; one case below gives the
// setting in lower case to show that both sides are folded.
const char* const kCamera = "USB\\VID_1D6C&PID_0103&REV_0100";
const char* const kCameraButtons = "HID\\VID_1D6C&PID_0103&REV_0100&MI_02";

struct UnplugCase {
    const char* name;
    const char* pID1;
    const char* pID2;
    std::vector<std::string> present;   // hardware identifiers after the removal
    bool running;
    bool ends;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const UnplugCase& c, std::ostream* os) { *os << c.name; }

class Unplug : public TrayFixture, public ::testing::WithParamInterface<UnplugCase> {};

TEST_P(Unplug, EndsTheMainProgramOnlyWhenTheCameraIsGoneAndItRuns)
{
    const UnplugCase& c = GetParam();
    info.pID1 = c.pID1;
    info.pID2 = c.pID2;
    hardware.ids = c.present;
    create();
    if (c.running)
        mainRuns(4242);
    // The path has no part in the result: DoUSBRemove ignores the device name and compares the
    // settings with hardware.ids, so that list must be set before this call.
    devices.remove("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.2/0003:1D6C:0103.0007");
    if (c.ends) {
        ASSERT_EQ(icon.balloons.size(), 1u);
        EXPECT_EQ(icon.balloons[0].title, "");
        EXPECT_EQ(icon.balloons[0].text, "카메라 오류가 발생하여 프로그램을 종료합니다.");
        ASSERT_EQ(processes.ends().size(), 1u);
        EXPECT_EQ(processes.ends()[0].pid, 4242);
        EXPECT_EQ(taskbar, std::vector<std::string>{"show"});
    } else {
        EXPECT_TRUE(icon.balloons.empty());
        EXPECT_TRUE(processes.ends().empty());
        EXPECT_TRUE(taskbar.empty());
    }
}

// An empty setting counts as present. In onlySecondSetAndGone pID1 is "" and passes, but
// kCameraButtons is not in {kCamera}, so the program ends; with both settings empty the handler
// returns before it compares.
INSTANTIATE_TEST_SUITE_P(
    Tray, Unplug,
    ::testing::Values(
        UnplugCase{"noIdentifiers", "", "", {}, true, false},
        UnplugCase{"anotherDeviceWhileTheCameraStays", kCamera, kCameraButtons, {"X", kCamera, kCameraButtons}, true,
                   false},
        UnplugCase{"onlyFirstSetAndPresent", kCamera, "", {kCamera}, true, false},
        UnplugCase{"onlyFirstSetAndGone", kCamera, "", {"USB\\VID_046D&PID_C52B&REV_1201"}, true, true},
        UnplugCase{"onlySecondSetAndGone", "", kCameraButtons, {kCamera}, true, true},
        UnplugCase{"lowerCaseInSettingsStillMatch", "usb\\vid_1d6c&pid_0103&rev_0100", "", {kCamera}, true, false},
        UnplugCase{"secondGoneFirstStays", kCamera, kCameraButtons, {kCamera}, true, true},
        UnplugCase{"cameraGone", kCamera, kCameraButtons, {}, true, true},
        UnplugCase{"cameraGoneWhileMainProgramIsNotRunning", kCamera, kCameraButtons, {}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Only pID1 is set and the tests list no present devices, so a removal here counts as the camera
// gone.
class UnplugEnd : public TrayFixture {
protected:
    void SetUp() override
    {
        info.pID1 = kCamera;
        create();
    }
};

TEST_F(UnplugEnd, TheTaskbarComesBackAfterTheBalloonAndTheEnd)
{
    std::vector<std::string> seen;
    // This takes effect after create() because the form keeps a reference to services. The counts
    // are taken inside the call, which proves that the balloon and the end request came before it.
    services.ShowTaskbar = [&](bool show) {
        seen.push_back(plat::core::format("show=%d balloons=%zu ends=%zu", show, icon.balloons.size(),
                                          processes.ends().size()));
    };
    mainRuns(4242);
    devices.remove("x");
    EXPECT_EQ(seen, std::vector<std::string>{"show=1 balloons=1 ends=1"});
}

TEST_F(UnplugEnd, TheMainProgramIsAskedFirstAndEndedHardOnlyWhenItStays)
{
    // The fake keeps the process in its table after the request, so FinishKill still finds pid
    // 4242 when the grace time is over.
    processes.endRemoves = false;   // it does not end by itself
    mainRuns(4242);
    mainRuns(4243);                 // only the first process is ended
    devices.remove("x");
    ASSERT_EQ(processes.ends().size(), 1u);
    EXPECT_EQ(processes.ends()[0].mode, plat::sys::EndMode::Request);
    // With KillGraceMs at 5000, nothing more happens up to 4999 ms, and the next millisecond fires
    // the timer.
    timers.advance(KillGraceMs - 1);
    EXPECT_EQ(processes.ends().size(), 1u);
    timers.advance(1);
    ASSERT_EQ(processes.ends().size(), 2u);
    EXPECT_EQ(processes.ends()[1].pid, 4242);
    EXPECT_EQ(processes.ends()[1].mode, plat::sys::EndMode::Force);
    // FinishKill turns its timer off, so another 15000 ms bring no third end.
    timers.advance(3 * KillGraceMs);
    EXPECT_EQ(processes.ends().size(), 2u);
}

TEST_F(UnplugEnd, AProgramThatEndsInTimeIsNotEndedHard)
{
    mainRuns(4242);
    devices.remove("x");
    // The timer still fires at 5000 ms, but pid 4242 has left the table by then and no Force
    // follows.
    timers.advance(2 * KillGraceMs);
    ASSERT_EQ(processes.ends().size(), 1u);
    EXPECT_EQ(processes.ends()[0].mode, plat::sys::EndMode::Request);
}

TEST_F(UnplugEnd, ArrivalsAreNotLookedAt)
{
    mainRuns(4242);
    devices.arrive("x");
    EXPECT_EQ(hardware.calls, 0);
    EXPECT_TRUE(processes.ends().empty());
}

TEST_F(UnplugEnd, AFailingHandlerIsReportedAndTheTrayGoesOn)
{
    // This replaces the form's own handler; Dispatch catches the exception before it can reach the
    // device watch.
    form->ComponentUSB()->OnUSBRemove = [](const std::string&) { throw std::runtime_error("broken"); };
    EXPECT_NO_THROW(devices.remove("x"));
}

} // namespace
