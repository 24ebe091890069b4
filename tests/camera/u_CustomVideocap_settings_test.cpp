// Camera settings: focus, roll, hue, the picture switches, and the edition table for all six
// editions and both camera types (the expected writes are a frozen copy of the table).
#include "videocap_fixture.h"

#include "camera/u_CameraWindow.h"

using namespace videocap_test;
using plat::capture::ControlWrite;
using plat::capture::virtualCameraState;

namespace {

constexpr int32_t kRoll = 2, kFocus = 6;

std::vector<int32_t> rollWrites(const std::vector<ControlWrite>& w) {
    std::vector<int32_t> v;
    for (auto& c : w)
        if (!c.amp && c.property == kRoll) {
            EXPECT_EQ(c.flags, 1);
            v.push_back(c.value);
        }
    return v;
}
std::vector<int32_t> hueWrites(const std::vector<ControlWrite>& w) {
    std::vector<int32_t> v;
    for (auto& c : w)
        if (c.amp) v.push_back(c.value);
    return v;
}

struct EditionRow {
    TEdition edition;
    TCustomCameraType type;
    std::vector<int32_t> rolls;   // after H on, V on, H off, V off, 180 on, 180 off
    std::vector<int32_t> hues;    // after invert on, invert off, grey on, grey off
    bool clearsOther;             // grey on after invert on clears invert
    bool waitAndFix;
};

const EditionRow kRows[] = {
    {TEdition::Tarsel8M, TCustomCameraType::cct8M, {1, 0, 3, 2, 3, 2}, {}, false, false},
    {TEdition::UHD5M, TCustomCameraType::cct8M, {}, {}, false, false},
    {TEdition::QX7, TCustomCameraType::cct8M, {}, {}, false, false},
    {TEdition::AF13M, TCustomCameraType::cct8M, {}, {}, false, false},
    {TEdition::UHD8M, TCustomCameraType::cct8M, {1, 0, 3, 2, 3, 2}, {}, false, false},
    {TEdition::UHD13M, TCustomCameraType::cct8M, {}, {}, false, false},
    {TEdition::Tarsel8M, TCustomCameraType::cct13M, {}, {}, true, true},
    {TEdition::UHD5M, TCustomCameraType::cct13M, {}, {}, true, true},
    {TEdition::QX7, TCustomCameraType::cct13M, {1, 2, 3, 0, 3, 0}, {7, 0, 6, 0}, true, true},
    {TEdition::AF13M, TCustomCameraType::cct13M, {1, 3, 2, 0, 2, 0}, {3, 0, 2, 0}, true, false},
    {TEdition::UHD8M, TCustomCameraType::cct13M, {}, {}, true, true},
    {TEdition::UHD13M, TCustomCameraType::cct13M, {3, 2, 1, 0, 1, 0}, {}, true, false},
};

class Settings : public VideoCapTest {
protected:
    Settings() : VideoCapTest("[Camera1]\nFormats=640x480 MJPG\nSharpFocus=700\n") {}
};

}  // namespace

TEST(Editions, NamesAreTheProductNames) {
    EXPECT_EQ(EditionName(TEdition::Tarsel8M), "Lumivue UHD 8M TARSEL");
    EXPECT_EQ(EditionName(TEdition::AF13M), "Lumivue UHD 13M AF");
    EXPECT_EQ(EditionName(TEdition::UHD13M), "Lumivue UHD 13M");
}

TEST_F(Settings, EditionTableForEveryEditionAndCameraType) {
    for (const EditionRow& row : kRows) {
        SCOPED_TRACE(std::string(EditionName(row.edition)) + (row.type == TCustomCameraType::cct8M ? " 8M" : " 13M"));
        make(row.type, row.edition);
        auto st = virtualCameraState(0);
        st->clearWrites();
        cap->SetHorizontal(true);
        cap->SetVertical(true);
        cap->SetHorizontal(false);
        cap->SetVertical(false);
        cap->SetSupport180(true);
        EXPECT_FALSE(cap->Horizontal());
        EXPECT_FALSE(cap->Vertical());
        EXPECT_TRUE(cap->Support180());
        cap->SetSupport180(false);
        EXPECT_EQ(rollWrites(st->writes()), row.rolls);

        st->clearWrites();
        cap->SetInvertColor(true);
        cap->SetInvertColor(false);
        cap->SetGrayscale(true);
        cap->SetGrayscale(false);
        EXPECT_EQ(hueWrites(st->writes()), row.hues);
        cap->SetInvertColor(true);
        cap->SetGrayscale(true);
        EXPECT_EQ(cap->InvertColor(), !row.clearsOther);
        cap->SetGrayscale(false);
        cap->SetInvertColor(false);

        // Autofocus: wait-and-fix waits ADelay by the clock and leaves the focus manual.
        const uint64_t t0 = clock.tickMs();
        cap->Autofocus(5000);
        EXPECT_EQ(clock.tickMs() - t0 >= 5000, row.waitAndFix);
        EXPECT_EQ(st->focusAuto(), !row.waitAndFix);
        cap->ManualFocus(512);
    }
}

TEST_F(Settings, TarselRollSequenceRaisesTwoEventsPerFlip) {
    make(TCustomCameraType::cct8M, TEdition::Tarsel8M);
    auto st = virtualCameraState(0);
    st->clearWrites();
    struct Step { std::function<void()> act; int32_t roll; int changes; };
    const Step steps[] = {
        {[&] { cap->SetHorizontal(true); }, 1, 2},
        {[&] { cap->SetVertical(true); }, 0, 2},
        {[&] { cap->SetHorizontal(false); }, 3, 2},
        {[&] { cap->SetVertical(false); }, 2, 2},   // upright again: the roll of 180 off
    };
    for (const Step& s : steps) {
        events.clear();
        s.act();
        EXPECT_EQ(cap->Roll(), s.roll);
        EXPECT_EQ(events["ChangeFilter"], s.changes);
    }
    cap->DefaultRoll();
    EXPECT_EQ(st->writes().size(), 4u) << "no default roll in this edition";
    make(TCustomCameraType::cct8M, TEdition::UHD8M);
    cap->DefaultRoll();
    EXPECT_EQ(cap->Roll(), 2);
}

namespace {

using Corners = std::array<Quad, 4>;   // top-left, top-right, bottom-left, bottom-right
constexpr Corners kPage{Red, Green, Blue, Yellow};
Corners upsideDown(const Corners& c) { return {c[2], c[3], c[0], c[1]}; }
Corners turnedRight(const Corners& c) { return {c[2], c[0], c[3], c[1]}; }   // 90 degrees clockwise
Corners turned(Corners c, int quarters) {
    while (quarters-- > 0) c = turnedRight(c);
    return c;
}
Corners flipped(Corners c, bool horz, bool vert) {
    if (horz) c = mirrored(c);
    if (vert) c = upsideDown(c);
    return c;
}

// Every sequence of length n over k buttons appears once in this cyclic walk (a de Bruijn
// sequence); the first n - 1 presses are repeated at the end so that it need not wrap.
std::vector<int> everySequence(int k, int n) {
    std::vector<int> seq, a(size_t(k * n), 0);
    std::function<void(int, int)> db = [&](int t, int p) {
        if (t > n) {
            if (n % p == 0) seq.insert(seq.end(), a.begin() + 1, a.begin() + p + 1);
            return;
        }
        a[size_t(t)] = a[size_t(t - p)];
        db(t + 1, p);
        for (int j = a[size_t(t - p)] + 1; j < k; ++j) {
            a[size_t(t)] = j;
            db(t + 1, t);
        }
    };
    db(1, 1);
    seq.insert(seq.end(), seq.begin(), seq.begin() + (n - 1));
    return seq;
}

class FlipButtons : public VideoCapTest {
protected:
    FlipButtons() : VideoCapTest("[Camera1]\nFormats=320x240 MJPG\nFps=120\n") {}
};

}  // namespace

// Every order of presses of the mirror, flip, 180-degree and turn buttons (each sequence of three
// presses occurs in the walk): the picture shown and a still always show what the buttons say,
// whatever was pressed before, in every edition and camera type that flips the picture. Turning
// by 180 degrees is both flips. Turned by 90 or 270 degrees, flipping the page (the camera) and
// flipping the turned picture (the control) swap the mirror and the upside-down turn; either
// counts there.
// Where the control flips (the renderer path, and any camera without the edition's roll: a UVC
// camera) all four buttons are walked. The editions' own camera flips by its roll; the edition
// tables give its 180-degree turn a number that also names a single flip, so what that number
// shows is the camera's affair, and there the walk presses the flips and the turn only.
TEST_F(FlipButtons, PictureAgreesWithTheButtonsInEveryOrder) {
    for (TEdition e : kAllEditions)
        for (TCustomCameraType type : {TCustomCameraType::cct8M, TCustomCameraType::cct13M})
            for (bool uvc : {false, true}) {
                const TEditionPaths& paths = EditionPaths(e, type);
                if (paths.flip == TFlipPath::Nothing || paths.rotate180 == TFlipPath::Nothing) continue;
                const bool cameraRolls = !uvc && paths.flip == TFlipPath::Roll;
                if (uvc && !(paths.flip == TFlipPath::Roll)) continue;   // the renderer path is walked once
                SCOPED_TRACE(std::string(EditionName(e)) + (type == TCustomCameraType::cct8M ? " 8M" : " 13M") +
                             (uvc ? " UVC camera" : ""));
                cap.reset();
                // Switched on upright.
                VirtualDevices camera(std::string("[Camera1]\nFormats=320x240 MJPG\nFps=120\n") + (uvc ? "Uvc=1\n" : ""));
                make(type, e, false);
                cap->SetBounds(0, 0, 160, 120);   // small, so that looking at it costs little
                cap->SetStretchMode(true);
                ASSERT_TRUE(cap->setVideoSize(320, 240, "MJPG"));
                ASSERT_TRUE(cap->StartPreview());
                const std::string buttons = cameraRolls ? "HVR" : "HV8R";
                std::string pressed;
                for (int i : everySequence(int(buttons.size()), 3)) {
                    const char button = buttons[size_t(i)];
                    switch (button) {
                    case 'H': cap->SetHorizontal(!cap->Horizontal()); break;
                    case 'V': cap->SetVertical(!cap->Vertical()); break;
                    case '8': cap->SetSupport180(!cap->Support180()); break;
                    default: cap->SetVideoRotate(TCameraWindow::NextRotation(cap->VideoRotate())); break;
                    }
                    pressed += button;
                    SCOPED_TRACE("presses " + pressed);
                    const bool turn180 = cap->Support180();
                    const bool horz = cap->Horizontal() != turn180, vert = cap->Vertical() != turn180;
                    const int quarters = int(cap->VideoRotate());
                    auto agrees = [&](const Corners& c) {
                        return c == flipped(turned(kPage, quarters), horz, vert) ||
                               (quarters % 2 == 1 && c == flipped(turned(kPage, quarters), vert, horz));
                    };
                    EXPECT_TRUE(waitFor([&] { return agrees(cornersOf(shownPicture(*cap))); }, 3000))
                        << "shown " << ::testing::PrintToString(cornersOf(shownPicture(*cap)));
                    // A still of a frame made after the press.
                    ASSERT_TRUE(framesFlow(2));
                    ASSERT_TRUE(takeStill());
                    EXPECT_TRUE(agrees(cornersOf(still))) << "still " << ::testing::PrintToString(cornersOf(still));
                    if (HasFailure()) return;
                }
            }
}

TEST_F(Settings, ManualFocusKeepsToTheRangeAndDrivesTheLens) {
    make();
    auto st = virtualCameraState(0);
    cap->ManualFocus(300);
    EXPECT_EQ(cap->MFFocus(), 300);
    cap->ManualFocus(1024);
    EXPECT_EQ(cap->MFFocus(), 300) << "above the maximum: nothing";
    cap->SetMFFocus(-1);
    EXPECT_EQ(st->focus(), 300);
    EXPECT_GT(st->blurRadius(), 0);
    cap->SetMFFocus(700);
    EXPECT_EQ(st->blurRadius(), 0);
    int32_t mn = -9, mx = -9, v = -9;
    cap->GetFocusRange(mn, mx, v);
    EXPECT_EQ(mn, 0);
    EXPECT_EQ(mx, 1023);
    EXPECT_EQ(v, 700);
    EXPECT_FALSE(log.contains("Get Focus Range Error"));
}

TEST_F(Settings, AutofocusWaitsWithMessagesAndFixesTheFoundFocus) {
    make(TCustomCameraType::cct13M, TEdition::QX7);
    auto st = virtualCameraState(0);
    cap->ManualFocus(100);
    int handled = 0;
    plat::core::MessageTarget other([&](const plat::core::Message&) { return intptr_t(++handled); });
    plat::core::postMessage(other.handle(), 1);
    const uint64_t t0 = clock.tickMs();
    cap->Autofocus(5000);
    EXPECT_GE(clock.tickMs() - t0, 5000u);
    EXPECT_EQ(handled, 1) << "messages are handled during the wait";
    EXPECT_FALSE(st->focusAuto());
    EXPECT_EQ(cap->MFFocus(), 700) << "the sharpest focus, found by the automatic pass, stays";
    auto w = st->writes();
    ASSERT_GE(w.size(), 2u);
    EXPECT_EQ(w[w.size() - 2].flags, plat::capture::kFlagAuto);
    EXPECT_EQ(w.back().flags, plat::capture::kFlagManual);
    EXPECT_EQ(w.back().property, kFocus);
}

TEST_F(Settings, AutofocusSurvivesTheCameraGoingAwayDuringTheWait) {
    make(TCustomCameraType::cct13M, TEdition::QX7);
    plat::core::MessageTarget other([&](const plat::core::Message&) {
        cap->SetVideoDeviceIndex(5);   // unbinds the camera inside the wait
        return intptr_t(0);
    });
    plat::core::postMessage(other.handle(), 1);
    cap->Autofocus(5000);
    EXPECT_FALSE(cap->CaptureFilter());
    EXPECT_EQ(cap->MFFocus(), -1);
}

namespace {
class NoControls : public VideoCapTest {
protected:
    NoControls() : VideoCapTest("[Camera1]\nFormats=640x480 MJPG\nNoCameraControl=1\nNoProcAmp=1\n") {}
};
class UnreadableFocus : public VideoCapTest {
protected:
    UnreadableFocus() : VideoCapTest("[Camera1]\nFormats=640x480 MJPG\nFocusUnreadable=1\n") {}
};
}  // namespace

TEST_F(NoControls, ReadsGiveMinusOneAndWritesDoNothing) {
    make(TCustomCameraType::cct8M, TEdition::Tarsel8M);
    EXPECT_EQ(cap->MFFocus(), -1);
    EXPECT_EQ(cap->Roll(), -1);
    EXPECT_EQ(cap->Hue(), -1);
    cap->SetRoll(3);
    cap->SetHue(3);
    EXPECT_EQ(events["ChangeFilter"], 0);
    int32_t a = 1, b = 2, c = 3;
    cap->GetFocusRange(a, b, c);
    EXPECT_EQ(a + b + c, 6);
    cap->Autofocus(5000);
    cap->SetHorizontal(true);
    EXPECT_EQ(events["ChangeFilter"], 1) << "the flip's own event only";
}

TEST_F(UnreadableFocus, GetFocusRangeReportsTheErrorAndGivesTheDefault) {
    make();
    int32_t a = 0, b = 0, v = -5;
    cap->GetFocusRange(a, b, v);
    EXPECT_TRUE(log.contains("Get Focus Range Error"));
    EXPECT_EQ(v, 512);
    EXPECT_EQ(b, 1023);
}

namespace {

// A UVC camera: focus and hue, no roll, and a firmware that makes no effects of their numbers.
class UvcCamera : public VideoCapTest {
protected:
    UvcCamera() : VideoCapTest("[Camera1]\nFormats=640x480 MJPG\nUvc=1\n") {}

    // A still taken once frames made after the last change have reached the renderer.
    std::array<Quad, 4> stillCorners() {
        framesFlow(3);
        EXPECT_TRUE(takeStill());
        return cornersOf(still);
    }
};

constexpr Corners kUpright{Red, Green, Blue, Yellow};

bool isInvertedQuad(plat::gfx::Color32 c) {
    const auto inv = plat::gfx::argb(255, 255 - plat::gfx::redOf(c), 255 - plat::gfx::greenOf(c), 255 - plat::gfx::blueOf(c));
    for (Quad q : {Red, Green, Blue, Yellow})
        if (isQuad(inv, q)) return true;
    return false;
}

}  // namespace

// Where the camera's roll and hue make no effects, the control does the flip, the turn and the
// colours itself, so every button shows what it says in every edition.
TEST_F(UvcCamera, EveryPictureButtonWorksInEveryEdition) {
    for (TEdition e : kAllEditions) {
        SCOPED_TRACE(std::string(EditionName(e)));
        make(mainCameraType(e), e);
        ASSERT_TRUE(cap->StartPreview());
        cap->SetHorizontal(true);
        EXPECT_EQ(stillCorners(), (Corners{Green, Red, Yellow, Blue})) << "mirrored";
        EXPECT_EQ(cornersOf(shownPicture(*cap)), (Corners{Green, Red, Yellow, Blue}));
        cap->SetHorizontal(false);
        cap->SetVertical(true);
        EXPECT_EQ(stillCorners(), (Corners{Blue, Yellow, Red, Green})) << "upside down";
        cap->SetVertical(false);
        cap->SetSupport180(true);
        EXPECT_EQ(stillCorners(), (Corners{Yellow, Blue, Green, Red})) << "turned by 180 degrees";
        EXPECT_EQ(cornersOf(shownPicture(*cap)), (Corners{Yellow, Blue, Green, Red}));
        cap->SetSupport180(false);
        EXPECT_EQ(stillCorners(), kUpright);

        cap->SetGrayscale(true);
        framesFlow(3);
        ASSERT_TRUE(takeStill());
        auto c = still.pixel(10, 10);
        EXPECT_NEAR(plat::gfx::redOf(c), plat::gfx::blueOf(c), 3) << "grey";
        EXPECT_NEAR(plat::gfx::redOf(c), 100, 20);
        cap->SetGrayscale(false);
        cap->SetInvertColor(true);
        framesFlow(3);
        ASSERT_TRUE(takeStill());
        c = still.pixel(10, 10);
        EXPECT_NEAR(plat::gfx::redOf(c), 255 - 200, 30) << "inverted, not grey as well";
        EXPECT_NEAR(plat::gfx::greenOf(c), 255 - 40, 30);
        cap->SetInvertColor(false);
    }
}

// The editions that colour by hue (QX7, 13M AF) on a UVC camera: grey and invert are made by the
// grabber, also after the graph is built anew, and the camera's own hue stays as the user set it
// (writing the editions' numbers there would only tint the picture).
TEST_F(UvcCamera, HueEditionsColourThePictureThemselvesAndLeaveTheCamerasHue) {
    for (TEdition e : {TEdition::QX7, TEdition::AF13M}) {
        SCOPED_TRACE(std::string(EditionName(e)));
        make(TCustomCameraType::cct13M, e);
        auto st = virtualCameraState(0);
        cap->SetHue(12);   // the user's hue, set in another program
        st->clearWrites();
        ASSERT_TRUE(cap->StartPreview());
        auto stillColour = [&] {
            framesFlow(3);
            EXPECT_TRUE(takeStill());
            return still.pixel(10, 10);   // in the red quadrant
        };
        cap->SetGrayscale(true);
        auto c = stillColour();
        EXPECT_NEAR(plat::gfx::redOf(c), plat::gfx::blueOf(c), 3) << "grey";
        ASSERT_TRUE(cap->setVideoSize(640, 480, "MJPG"));   // the graph is built anew
        ASSERT_TRUE(cap->StartPreview());
        c = stillColour();
        EXPECT_NEAR(plat::gfx::redOf(c), plat::gfx::blueOf(c), 3) << "still grey after a rebuild";
        cap->SetInvertColor(true);
        c = stillColour();
        EXPECT_NEAR(plat::gfx::redOf(c), 255 - 200, 30) << "inverted";
        EXPECT_NEAR(plat::gfx::blueOf(c), 255 - 40, 30);
        cap->SetInvertColor(false);
        c = stillColour();
        EXPECT_NEAR(plat::gfx::redOf(c), 200, 30) << "the picture as it is";
        EXPECT_NEAR(plat::gfx::blueOf(c), 40, 30);
        EXPECT_TRUE(hueWrites(st->writes()).empty());
        EXPECT_EQ(st->hue(), 12);
        EXPECT_EQ(cap->Hue(), 12);
    }
}

// A UVC camera with a roll control turns its picture by that many degrees: neither the edition's
// default roll nor its flip numbers are written there (the control flips the picture itself), as
// its hue is left alone; the editions' own camera gets them.
TEST_F(UvcCamera, RollInDegreesIsNeverGivenTheEditionsNumbers) {
    for (TEdition e : kAllEditions) {
        SCOPED_TRACE(std::string(EditionName(e)));
        cap.reset();
        VirtualDevices camera("[Camera1]\nFormats=640x480 MJPG\nUvc=1\nRollDegrees=1\n");
        make(mainCameraType(e), e);
        auto st = virtualCameraState(0);
        st->clearWrites();
        ASSERT_TRUE(cap->StartPreview());
        cap->DefaultRoll();
        cap->SetHorizontal(true);
        cap->SetHorizontal(false);
        cap->SetSupport180(true);
        cap->SetSupport180(false);
        EXPECT_TRUE(rollWrites(st->writes()).empty());
        EXPECT_EQ(st->roll(), 0);
    }
    cap.reset();
    VirtualDevices ownCamera("[Camera1]\nFormats=640x480 MJPG\n");
    make(TCustomCameraType::cct13M, TEdition::QX7);
    cap->DefaultRoll();
    EXPECT_EQ(virtualCameraState(0)->roll(), 0);
    EXPECT_EQ(rollWrites(virtualCameraState(0)->writes()), (std::vector<int32_t>{0}));
}

// With a camera that offers every control: a still shows the picture the window shows, after a
// flip (the camera's roll is in the frame already) and after the graph is built anew; a colour
// the camera makes is not made a second time by the grabber after a rebuild.
TEST_F(Settings, StillsAreWhatTheWindowShowsInEveryEdition) {
    for (TEdition e : kAllEditions) {
        SCOPED_TRACE(std::string(EditionName(e)));
        cap.reset();
        VirtualDevices camera("[Camera1]\nFormats=640x480 MJPG\n");   // switched on upright
        make(mainCameraType(e), e);
        ASSERT_TRUE(cap->StartPreview());
        ASSERT_TRUE(framesFlow(3));
        ASSERT_TRUE(waitFor([&] { return cap->Windowless()->framesReceived() >= 2; }));
        const Corners before = cornersOf(shownPicture(*cap));
        cap->SetHorizontal(true);
        ASSERT_TRUE(framesFlow(4));
        ASSERT_TRUE(takeStill());
        EXPECT_EQ(cornersOf(shownPicture(*cap)), mirrored(before));
        EXPECT_EQ(cornersOf(still), mirrored(before)) << "mirrored once, as shown";

        ASSERT_TRUE(cap->setVideoSize(640, 480, "MJPG"));   // the graph is built anew
        ASSERT_TRUE(cap->StartPreview());
        ASSERT_TRUE(framesFlow(4));
        ASSERT_TRUE(waitFor([&] { return cap->Windowless()->framesReceived() >= 2; }));
        ASSERT_TRUE(takeStill());
        EXPECT_EQ(cornersOf(still), cornersOf(shownPicture(*cap))) << "after a rebuild";

        cap->SetInvertColor(true);
        ASSERT_TRUE(cap->setVideoSize(640, 480, "MJPG"));
        ASSERT_TRUE(cap->StartPreview());
        ASSERT_TRUE(framesFlow(4));
        ASSERT_TRUE(takeStill());
        EXPECT_TRUE(isInvertedQuad(still.pixel(10, 10))) << "inverted once";
        cap->SetInvertColor(false);
        cap->SetHorizontal(false);
    }
}
