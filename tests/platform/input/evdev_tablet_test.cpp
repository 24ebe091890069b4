// The tablet's event decoding, the packet hand-over, the reader thread over a pipe that stands for
// an event device, and the pen-tablet module's exports.
#include <gtest/gtest.h>

#include <linux/input.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/core/dynlib.h"
#include "platform/core/program_dir.h"
#include "platform/input/evdev_tablet.h"

using namespace plat::input;

namespace {

// Follows pen input from raw kernel events to the packets a program takes. A decoder gathers axis
// and key events and gives a packet at a report while the pen is near, a bounded queue hands
// packets over, and a reader thread joins both behind a file descriptor. The last test loads the
// built module and calls its exports in the order a user would. The decoder tests and the reader
// test share this tablet: x from 0 to 1000, y from 0 to 500, pressure up to 2047.
const TabletAxes kAxes{0, 1000, 0, 500, 2047};

// The decoder keeps its state between events, so the steps depend on their order. The x sent
// before the pen came near still counts in the first packet: 500 of 1000 on a screen 101 wide
// gives 50, as the last pixel is 100.
TEST(PenEventDecoder, MapsAxesOntoTheScreenAtEachReport) {
    PenEventDecoder d(kAxes, 101, 51);
    PenPacket p;
    struct Step {
        uint16_t type, code;
        int32_t value;
        bool packet;
        PenPacket expected;
    };
    const Step steps[] = {
        {EV_ABS, ABS_X, 500, false, {}},
        {EV_SYN, SYN_REPORT, 0, false, {}},                    // pen not near the tablet yet
        {EV_KEY, BTN_TOOL_PEN, 1, false, {}},
        {EV_ABS, ABS_Y, 250, false, {}},
        {EV_SYN, SYN_REPORT, 0, true, {50, 25, 0}},           // hovering
        {EV_ABS, ABS_PRESSURE, 1024, false, {}},
        {EV_ABS, ABS_X, 1000, false, {}},
        {EV_SYN, SYN_REPORT, 0, true, {100, 25, 1024}},
        {EV_ABS, ABS_PRESSURE, 9999, false, {}},              // beyond the range: clamped
        {EV_ABS, ABS_Y, -40, false, {}},
        {EV_SYN, SYN_REPORT, 0, true, {100, 0, 2047}},
        {EV_KEY, BTN_TOOL_PEN, 0, false, {}},
        {EV_SYN, SYN_REPORT, 0, false, {}},                    // gone: no packets
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        EXPECT_EQ(d.feed(s.type, s.code, s.value, p), s.packet);
        // Without a packet there is no expected value, so p is not looked at.
        if (s.packet) {
            EXPECT_EQ(p, s.expected);
        }
    }
    // Scaling by an empty range would divide by zero; the expected position is 0, even after an x
    // of 7.
    PenEventDecoder broken({0, 0, 0, 0, 0}, 100, 100);   // an axis without range
    broken.feed(EV_KEY, BTN_TOOL_PEN, 1, p);
    broken.feed(EV_ABS, ABS_X, 7, p);
    ASSERT_TRUE(broken.feed(EV_SYN, SYN_REPORT, 0, p));
    EXPECT_EQ(p, (PenPacket{0, 0, 0}));
}

TEST(PenEventDecoder, FollowsTheWindowSystemsMappingOfTheTablet) {
    struct Case {
        const char* what;
        // Nine numbers, row by row, applied to positions scaled to 0..1. For the right monitor x
        // becomes 0.5 * x + 0.5, so the left edge lands at 0.5, which is pixel 100 of 0..200. The
        // half turn uses 1 - x.
        ScreenTransform t;
        PenPacket topLeft, bottomRight;
    } cases[] = {
        {"whole screen", {}, {0, 0, 0}, {200, 100, 0}},
        {"right monitor of two", {{0.5f, 0, 0.5f, 0, 1, 0, 0, 0, 1}}, {100, 0, 0}, {200, 100, 0}},
        {"turned half round", {{-1, 0, 1, 0, -1, 1, 0, 0, 1}}, {200, 100, 0}, {0, 0, 0}},
        {"beyond the screen: clamped", {{2, 0, 0, 0, 2, 0, 0, 0, 1}}, {0, 0, 0}, {200, 100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PenEventDecoder d(kAxes, 201, 101, c.t);
        PenPacket p;
        d.feed(EV_KEY, BTN_TOOL_PEN, 1, p);
        d.feed(EV_ABS, ABS_X, 0, p);
        d.feed(EV_ABS, ABS_Y, 0, p);
        ASSERT_TRUE(d.feed(EV_SYN, SYN_REPORT, 0, p));
        EXPECT_EQ(p, c.topLeft);
        // The pen is still near from before, so new axis values and a report are enough.
        d.feed(EV_ABS, ABS_X, 1000, p);
        d.feed(EV_ABS, ABS_Y, 500, p);
        ASSERT_TRUE(d.feed(EV_SYN, SYN_REPORT, 0, p));
        EXPECT_EQ(p, c.bottomRight);
    }
}

TEST(PenPacketQueue, EachPacketIsTakenOnceAndTheOldestGoFirst) {
    // Room for three: pushing 0 to 4 leaves 2, 3 and 4.
    PenPacketQueue q(3);
    for (int i = 0; i < 5; ++i) q.push({i, 0, 0});
    PenPacket buf[8];
    ASSERT_EQ(q.take(buf, 2), 2);
    EXPECT_EQ(buf[0].x, 2);   // 0 and 1 were dropped
    EXPECT_EQ(buf[1].x, 3);
    ASSERT_EQ(q.take(buf, 8), 1);
    EXPECT_EQ(buf[0].x, 4);
    EXPECT_EQ(q.take(buf, 8), 0);
}

TEST(PenEventReader, ReadsEventsFromADevice) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        PenEventReader reader;
        // The reader takes over the read end and closes it, so the test closes only the write end.
        // A screen of 1001 by 501 makes one tablet unit one pixel.
        reader.add(fds[0], PenEventDecoder(kAxes, 1001, 501));
        reader.start();
        auto ev = [](uint16_t type, uint16_t code, int32_t value) {
            input_event e{};
            e.type = type;
            e.code = code;
            e.value = value;
            return e;
        };
        // The second report sends only x; y and pressure carry over, which gives {11, 20, 300}.
        const input_event events[] = {ev(EV_KEY, BTN_TOOL_PEN, 1), ev(EV_ABS, ABS_X, 10), ev(EV_ABS, ABS_Y, 20),
                                      ev(EV_ABS, ABS_PRESSURE, 300), ev(EV_SYN, SYN_REPORT, 0),
                                      ev(EV_ABS, ABS_X, 11), ev(EV_SYN, SYN_REPORT, 0)};
        ASSERT_EQ(::write(fds[1], events, sizeof events), ssize_t(sizeof events));
        std::vector<PenPacket> got;
        PenPacket buf[16];
        // The thread delivers in its own time, perhaps one packet per take, so this collects for
        // up to 500 rounds of 10 ms.
        for (int tries = 0; tries < 500 && got.size() < 2; ++tries) {
            const int n = reader.take(buf, 16);
            got.insert(got.end(), buf, buf + n);
            if (got.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(got, (std::vector<PenPacket>{{10, 20, 300}, {11, 20, 300}}));
        ::close(fds[1]);   // the device goes away while the reader runs
    }   // the reader stops and closes its end
}

TEST(PenTabletModule, ExportsEveryFunctionAndIsQuietWithoutATablet) {
    plat::core::DynamicLibrary lib;
    ASSERT_TRUE(lib.open(plat::core::programFile("Penbridge.so"))) << lib.lastError();
    for (const char* name : {"penmouse_start", "penmouse_device", "penmouse_maxpressure", "penmouse_maxx",
                             "penmouse_maxy", "penmouse_getpackets", "penmouse_snd"})
        EXPECT_NE(lib.symbol(name), nullptr) << name;
    auto getPackets = lib.function<int32_t (*)(PenPacket*)>("penmouse_getpackets");
    // The export is given no length, so the buffer must have room for whatever one call writes.
    std::vector<PenPacket> buf(1024);
    EXPECT_EQ(getPackets(buf.data()), 0);   // not started
    lib.function<int32_t (*)(uintptr_t)>("penmouse_start")(0);
    EXPECT_NE(lib.function<const char* (*)()>("penmouse_device")(), nullptr);
    // The machine running the test may have a tablet, so only a negative count is wrong here.
    EXPECT_GE(getPackets(buf.data()), 0);
    lib.function<void (*)()>("penmouse_snd")();
    // After the call above no packets may come, even with a tablet attached.
    EXPECT_EQ(getPackets(buf.data()), 0);
}

} // namespace
