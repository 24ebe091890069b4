// The pen's shared records and the pen-tablet loader.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "overlay/u_ECanvasDefine.h"
#include "platform/input/pen_tablet.h"
#include "support/stand_ins/tablet.h"

using namespace lumi::overlay;

namespace {

// Checks the byte layout of the pen's stroke and message records and the start and end of the
// tablet module. The record tests write a record, compare its bytes and read it back. The tablet
// tests give a fake system a device list and a table of exports, call ECanvasDefineStart, look at
// the shared TabletInfo and PenGetPackets, and compare the logged calls after ECanvasDefineEnd.
// That state is global, so every start needs its end before the next one.
TEST(DrawRecords, StrokeRecordHasTheStreamLayout) {
    RDrawData d;
    d.Tool = ptMarker;
    // The four bytes all differ, so a wrong byte order shows: the lowest, 0x11, must come first in
    // the stream.
    d.Color = 0x00332211;
    d.Thickness = 3.0f;
    d.SP = {1.0f, 2.0f, 100.0f};
    d.EP = {-1.0f, 0.5f, 60.0f};
    d.Time = 0xA1B2C3D4u;
    std::array<uint8_t, kDrawDataSize> b{};
    WriteDrawData(d, b.data());
    // The fields add up to 1 + 4 + 4 + 12 + 12 + 4 = 37 bytes, without padding. Arrays of
    // different lengths do not compare, so a changed kDrawDataSize already fails to compile here.
    const std::array<uint8_t, 37> expected = {
        0x03,                          // tool
        0x11, 0x22, 0x33, 0x00,        // colour, red first
        0x00, 0x00, 0x40, 0x40,        // thickness 3.0
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0xC8, 0x42,   // SP
        0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x70, 0x42,   // EP
        0xD4, 0xC3, 0xB2, 0xA1};       // time
    EXPECT_EQ(b, expected);
    RDrawData back;
    ASSERT_TRUE(ReadDrawData(b.data(), back));
    EXPECT_EQ(back, d);
}

TEST(DrawRecords, MessageRecordHasTheStreamLayout) {
    TMsgData m;
    m.Msg = dmZoom;
    m.SP = {0.0f, 0.0f, 2.0f};
    m.Rect = {-1, 2, 300, 400};
    m.Data = -1;
    m.Time = 7;
    std::array<uint8_t, kMsgDataSize> b{};
    WriteMsgData(m, b.data());
    // The message takes byte 0, SP bytes 1 to 12, the rectangle 13 to 28, Data 29 to 32 and Time
    // 33 to 36. Numbers are stored lowest byte first: 300 is 0x012C, so byte 21 holds 2C and byte
    // 22 holds 01.
    EXPECT_EQ(b[0], 6);
    EXPECT_EQ(b[9], 0x00);
    EXPECT_EQ(b[12], 0x40);   // SP.r = 2.0
    EXPECT_EQ((std::array<uint8_t, 4>{b[13], b[14], b[15], b[16]}), (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(b[21], 0x2C);   // Right = 300
    EXPECT_EQ(b[22], 0x01);
    EXPECT_EQ(b[29], 0xFF);   // Data = -1
    EXPECT_EQ(b[33], 7);
    TMsgData back;
    ASSERT_TRUE(ReadMsgData(b.data(), back));
    EXPECT_EQ(back, m);
}

TEST(DrawRecords, UnknownToolOrMessageIsRefused) {
    std::array<uint8_t, 37> b{};
    // The count is the first value past the last tool, so it tests the exact edge of the range.
    b[0] = kPenToolCount;
    RDrawData d;
    // A value set beforehand shows that a refused record leaves the caller's tool as it was.
    d.Tool = ptLine;
    EXPECT_FALSE(ReadDrawData(b.data(), d));
    EXPECT_EQ(d.Tool, ptLine);
    b[0] = kDrawMsgCount;
    TMsgData m;
    EXPECT_FALSE(ReadMsgData(b.data(), m));
    // With a known tool the same buffer is accepted, so the refusals above came from the first
    // byte alone.
    b[0] = ptCopy;
    EXPECT_TRUE(ReadDrawData(b.data(), d));
}

// The kernel's device list: a touchpad (pressure, no pen), a keyboard and a tablet pen.
const char* const kTouchpad =
    "I: Bus=0018 Vendor=06cb Product=7e7e Version=0100\n"
    "N: Name=\"Touchpad\"\n"
    "B: EV=b\n"
    "B: KEY=e520 10000 0 0 0 0\n"
    "B: ABS=660800011000003\n\n";
const char* const kKeyboard =
    "I: Bus=0011 Vendor=0001 Product=0001 Version=ab41\n"
    "N: Name=\"Keyboard\"\n"
    "B: EV=120013\n"
    "B: KEY=402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe\n\n";
// The only entry with a handlers line, from which the event node is taken. It ends without the
// blank line that closes the other two, so the parser must also finish a device at the end of the
// text.
const char* const kTabletPen =
    "I: Bus=0003 Vendor=056a Product=0357 Version=0110\n"
    "N: Name=\"Tablet Pen\"\n"
    "H: Handlers=mouse2 event12 \n"
    "B: EV=1b\n"
    "B: KEY=1c03 0 0 0 0 0\n"
    "B: ABS=1000d000003\n";

TEST(InputDevices, ListIsParsedIntoDevices) {
    auto devices = plat::input::parseInputDevices(std::string(kTouchpad) + kKeyboard + kTabletPen);
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].name, "Touchpad");
    EXPECT_TRUE(devices[0].pressure);
    // Pressure alone does not make a tablet: the touchpad reports it too.
    EXPECT_FALSE(devices[0].isTablet());
    EXPECT_FALSE(devices[1].isTablet());
    EXPECT_EQ(devices[2].name, "Tablet Pen");
    EXPECT_TRUE(devices[2].isTablet());
    EXPECT_EQ(devices[2].eventNode, "event12");
    EXPECT_EQ(devices[0].eventNode, "");
}

// Exports of a scripted tablet module.
struct ScriptedModule {
    // The exports are plain functions without an object, so what they record and return has to be
    // static.
    static inline std::vector<std::string> calls;
    static inline int32_t maxPressure = 1023;
    static inline int32_t packetCount = 2;
    static int32_t start(uintptr_t) { calls.push_back("start"); return 1; }
    static const char* device() { return "Pen Model"; }
    static int32_t pressure() { return maxPressure; }
    static int32_t maxx() { return 15200; }
    static int32_t maxy() { return 9500; }
    // Writes three packets whatever count it reports, so the buffer needs room for three. The
    // count is set apart from them, which lets a test claim too few, a negative number or far too
    // many.
    static int32_t packets(TPenPacket* p) {
        for (int i = 0; i < 3; ++i) p[i] = {10 + i, 20 + i, uint32_t(100 * i)};
        return packetCount;
    }
    static void snd() { calls.push_back("snd"); }
};

struct PenTabletTest : ::testing::Test {
    plat::input::FakeTabletSystem sys;
    // Puts the fake in place of the real system. It refers to sys, so it must be declared after it
    // and is gone before it.
    plat::input::ScopedTabletSystem scoped{sys};
    std::map<std::string, void*> fullModule{
        {"penmouse_start", reinterpret_cast<void*>(&ScriptedModule::start)},
        {"penmouse_device", reinterpret_cast<void*>(&ScriptedModule::device)},
        {"penmouse_maxpressure", reinterpret_cast<void*>(&ScriptedModule::pressure)},
        {"penmouse_maxx", reinterpret_cast<void*>(&ScriptedModule::maxx)},
        {"penmouse_maxy", reinterpret_cast<void*>(&ScriptedModule::maxy)},
        {"penmouse_getpackets", reinterpret_cast<void*>(&ScriptedModule::packets)},
        {"penmouse_snd", reinterpret_cast<void*>(&ScriptedModule::snd)}};
    void SetUp() override {
        // Static values outlive a test, so what an earlier test changed is put back here.
        ScriptedModule::calls.clear();
        ScriptedModule::maxPressure = 1023;
        ScriptedModule::packetCount = 2;
    }
    // Runs even when a test stopped early, and also after tests that already ended the module, so
    // a second end must do no harm.
    void TearDown() override { ECanvasDefineEnd(); }
    // Module events and driver calls in one list.
    std::vector<std::string> events() const {
        std::vector<std::string> all = sys.log;
        all.insert(all.end(), ScriptedModule::calls.begin(), ScriptedModule::calls.end());
        return all;
    }
};

TEST_F(PenTabletTest, FullModuleFillsTheTabletInfoAndStopsBeforeUnloading) {
    sys.deviceList = kTabletPen;
    sys.modules[PenTabletModuleName] = fullModule;
    ECanvasDefineStart();
    EXPECT_EQ(TabletInfo.Model, "Pen Model");
    EXPECT_EQ(TabletInfo.Driver, "");
    EXPECT_EQ(TabletInfo.MaxPressure, 1023);
    EXPECT_EQ(TabletInfo.MaxX, 15200);
    EXPECT_EQ(TabletInfo.MaxY, 9500);
    // A level above zero tells that the tablet is in use; it is 0 again after the end.
    EXPECT_EQ(TabletInfo.PreLevel, 15);
    ASSERT_NE(NearestResampler, nullptr);
    TPenPacket buf[kPenPacketBufferSize];
    // The script filled three packets but reported two, and the reported number counts. Packet 1
    // is {11, 21, 100}.
    ASSERT_EQ(PenGetPackets(buf), 2);
    EXPECT_EQ(buf[1].X, 11);
    EXPECT_EQ(buf[1].Pressure, 100u);

    // A mark between start and end: "snd" must come after it, so it belongs to the ending and not
    // to the start.
    ScriptedModule::calls.push_back("before end");
    ECanvasDefineEnd();
    // penmouse_snd once, before the module is closed; everything cleared.
    std::vector<std::string> log = sys.log;
    EXPECT_EQ(ScriptedModule::calls, (std::vector<std::string>{"start", "before end", "snd"}));
    EXPECT_EQ(log, (std::vector<std::string>{"open Penbridge.so", "close Penbridge.so"}));
    EXPECT_EQ(TabletInfo.PreLevel, 0);
    EXPECT_EQ(TabletInfo.Model, "");
    EXPECT_EQ(NearestResampler, nullptr);
    // The module is closed by now, so the call has to answer 0 without reaching into it.
    EXPECT_EQ(PenGetPackets(buf), 0);
}

TEST_F(PenTabletTest, TabletStaysOffWithoutDriverModuleOrStart) {
    struct Case {
        const char* name;
        std::string devices;
        bool module;
        bool withStart;
        std::vector<std::string> log;   // of the fake system, through the end
    };
    // The first two cases do offer a module, yet expect an empty log: without a tablet in the
    // device list it is not even opened. In the last case it is opened, found to lack its start
    // function and closed again.
    const Case cases[] = {
        {"no tablet device", std::string(kTouchpad) + kKeyboard, true, true, {}},
        {"damaged device list", "B: ABS=zz!\nN: Name=\nB: KEY=1c03 q\n\n\n:::\n", true, true, {}},
        {"tablet but no module", kTabletPen, false, true, {"missing Penbridge.so"}},
        {"module without start", kTabletPen, true, false, {"open Penbridge.so", "close Penbridge.so"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sys.log.clear();
        // All cases share one fixture, so SetUp does not run between them. A module left from the
        // case before would spoil the one that expects none.
        sys.modules.clear();
        ScriptedModule::calls.clear();
        sys.deviceList = c.devices;
        if (c.module) {
            // A copy, so that removing the start function leaves the full table intact for other
            // cases.
            auto exports = fullModule;
            if (!c.withStart) exports.erase("penmouse_start");
            sys.modules[PenTabletModuleName] = exports;
        }
        ECanvasDefineStart();
        EXPECT_EQ(TabletInfo.PreLevel, 0);
        EXPECT_EQ(TabletInfo.MaxPressure, 0);
        EXPECT_EQ(TabletInfo.Model, "");
        EXPECT_FALSE(PenTabletActive());
        TPenPacket buf[kPenPacketBufferSize];
        EXPECT_EQ(PenGetPackets(buf), 0);
        ECanvasDefineEnd();
        // Compared only after the end, because the closing of the module belongs to the expected
        // log.
        EXPECT_EQ(sys.log, c.log);
        // A module that never started is still stopped at the end.
        EXPECT_EQ(ScriptedModule::calls, c.module && !c.withStart ? std::vector<std::string>{"snd"}
                                                                   : std::vector<std::string>{});
    }
}

TEST_F(PenTabletTest, ModuleWithoutPressureRangeOrWildCountsGivesNoPackets) {
    sys.deviceList = kTabletPen;
    sys.modules[PenTabletModuleName] = fullModule;
    ScriptedModule::maxPressure = 0;
    ECanvasDefineStart();
    EXPECT_FALSE(PenTabletActive());   // no pressure range: pressure formulas would divide by 0
    TPenPacket buf[kPenPacketBufferSize];
    EXPECT_EQ(PenGetPackets(buf), 0);
    // The pressure range is taken at the start, so the module has to be ended and started again
    // for the new value to count.
    ECanvasDefineEnd();

    ScriptedModule::maxPressure = 1023;
    ECanvasDefineStart();
    // The packet count, by contrast, is asked for with each call and can change while the module
    // runs.
    ScriptedModule::packetCount = -5;
    EXPECT_EQ(PenGetPackets(buf), 0);
    ScriptedModule::packetCount = 5000;
    // A count of 5000 is cut to the buffer's size; passed on as it is, it would send the caller's
    // loop past the end of its array.
    EXPECT_EQ(PenGetPackets(buf), kPenPacketBufferSize);
}

} // namespace
