// The camera control on the virtual camera: devices, capture formats, the two preview graphs,
// the frame messages and stills.
#include "videocap_fixture.h"

#include <future>
#include <thread>

#include "platform/media/record/audio_devices.h"
#include "platform/media/record/virtual_microphone.h"
#include "platform/ui/timer.h"
#include "support/same_pixels.h"

using namespace videocap_test;
using plat::capture::virtualCameraState;

namespace {

class Devices : public VideoCapTest {
protected:
    Devices()
        : VideoCapTest("Cameras=5\n[Camera1]\nName=X\n[Camera2]\nName=X\n[Camera3]\nName=\"  \"\n"
                       "[Camera4]\nName=X\n[Camera5]\nNameFails=1\n") {}
};

}  // namespace

TEST_F(Devices, SameNamesAreNumberedAndBlankOrUnreadableNamesLeftOut) {
    TCustomVideoCap c(TCustomCameraType::cct8M);
    ASSERT_TRUE(c.Init());
    EXPECT_EQ(c.VideoDeviceCount(), 3);
    auto list = c.VideoDeviceList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Text, "X");
    EXPECT_EQ(list[1].Text, "X (2)");
    EXPECT_EQ(list[2].Text, "X (3)");
    EXPECT_EQ(list[2].Object, 2);
    c.SetVideoDeviceName("X (2)");
    EXPECT_EQ(c.VideoDeviceName(), "X") << "the device keeps its reported name";
    EXPECT_TRUE(c.CaptureFilter());
    c.SetVideoDeviceIndex(7);
    EXPECT_EQ(c.VideoDeviceIndex(), 7);
    EXPECT_FALSE(c.CaptureFilter());
    EXPECT_EQ(c.VideoWidth(), 0);
    EXPECT_FALSE(c.StartPreview());
}

TEST(VideoCapNoCamera, InitFailsAndNothingBreaks) {
    VirtualDevices none("Cameras=0\n");
    TCustomVideoCap c(TCustomCameraType::cct13M);
    EXPECT_FALSE(c.Init());
    c.SetVideoDeviceIndex(0);
    EXPECT_FALSE(c.setVideoSize(640, 480, "MJPG"));
    EXPECT_EQ(c.MFFocus(), -1);
    EXPECT_EQ(c.Roll(), -1);
    EXPECT_EQ(c.Hue(), -1);
    c.StopPreview();
    c.PausePreview();
    EXPECT_FALSE(c.Previewing());
}

TEST_F(VideoCapTest, AudioIndexAndNameFollowTheSoundInputList) {
    plat::record::VirtualMicSettings two;
    two.count = 2;
    two.name = "Mic";
    plat::record::VirtualMicrophones mics(two);
    {
        plat::record::ScopedAudioBackends use({&mics});
        make();
        auto names = cap->AudioDeviceList();
        ASSERT_EQ(names.size(), 2u);
        struct Case { int value, index; };
        for (Case k : {Case{1, 1}, Case{3, -1}, Case{256, -1}, Case{-1, -1}, Case{0, 0}}) {
            cap->SetAudioDeviceIndex(k.value);
            EXPECT_EQ(cap->AudioDeviceIndex(), k.index) << k.value;
            EXPECT_EQ(cap->AudioDeviceName(), k.index >= 0 ? names[size_t(k.index)].Text : "");
        }
        EXPECT_TRUE(log.contains("Audio Setting"));
        cap->SetAudioDeviceName("  " + names[1].Text + " ");
        EXPECT_EQ(cap->AudioDeviceIndex(), 1);
        EXPECT_EQ(cap->AudioDeviceName(), names[0].Text) << "the name is not changed";
    }
    plat::record::VirtualMicSettings none;
    none.count = 0;
    plat::record::VirtualMicrophones noMics(none);
    plat::record::ScopedAudioBackends use({&noMics});
    make();
    cap->SetAudioDeviceIndex(0);
    EXPECT_EQ(cap->AudioDeviceIndex(), -1);
    EXPECT_TRUE(log.contains("Audio Not Setting"));
}

namespace {
class Formats : public VideoCapTest {
protected:
    Formats() : VideoCapTest("[Camera1]\nFormats=6400x4800 MJPG,640x480 MJPG,1280x720 MJPG,100x100 ABCD,640x480 YUY2\n") {}
};
class RefusingCamera : public VideoCapTest {
protected:
    RefusingCamera() : VideoCapTest("[Camera1]\nFormats=640x480 MJPG,1280x720 MJPG\nRefuseFormat=1\n") {}
};
}  // namespace

TEST_F(Formats, CapabilityTextsAndExactSearch) {
    TCustomVideoCap c(TCustomCameraType::cct8M);
    ASSERT_TRUE(c.Init());
    c.SetVideoDeviceIndex(0);
    ASSERT_EQ(c.GetCapabilityCount(), 5);
    EXPECT_EQ(TCustomVideoCap::CapModeToText(c.OnGetVCapModes(2)), "1280x720x16b (MJPG)");
    EXPECT_EQ(TCustomVideoCap::CapModeToText(c.OnGetVCapModes(3)), "100x100x16b");
    EXPECT_EQ(TCustomVideoCap::CapModeToText(c.OnGetVCapModes(4)), "640x480x16b (YUY2)");
    TVCapMode m = c.OnGetVCapModes(2);
    EXPECT_DOUBLE_EQ(m.MaxFrameRate, 10000000.0 / 333333);
    EXPECT_DOUBLE_EQ(m.MinFrameRate, 10000000.0 / 666666);
    EXPECT_GT(m.FrameRate, 29.9);
    EXPECT_EQ(c.OnGetVCapModes(5).Width, 0);
    EXPECT_EQ(c.OnGetVCapModes(-1).MediaSubType, TGuid{});

    int changes = 0;
    c.FOnChangeDevice = [&](TCustomVideoCap*) { ++changes; };
    // The size and the subtype's name must be the capability's own: the first format of the
    // camera (6400 x 4800) is never taken for 640 x 480.
    struct Case { int w, h; const char* codec; bool found; int cw, ch; };
    const Case cases[] = {
        {1280, 720, "mjpg", true, 1280, 720},
        {640, 480, "MJPG", true, 640, 480},
        {6400, 4800, " (mjpg) ", true, 6400, 4800},   // the name as the table writes it
        {640, 480, "YUY2", true, 640, 480},
        {640, 480, "", false, 640, 480},          // an empty codec never matches
        {640, 480, "MJP", false, 640, 480},       // nor a part of a name
        {100, 100, "ABCD", false, 640, 480},      // a subtype without a name is never named
        {100, 100, "X16", false, 640, 480},
        {720, 1280, "MJPG", false, 640, 480},     // width and height in their places
        {333, 444, "MJPG", false, 640, 480},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(c.setVideoSize(k.w, k.h, k.codec), k.found) << k.w << "x" << k.h << " " << k.codec;
        TVCapMode cur = c.GetCurrentFormat();
        EXPECT_EQ(cur.Width, k.cw) << k.w << "x" << k.h << " " << k.codec;
        EXPECT_EQ(cur.Height, k.ch);
    }
    EXPECT_EQ(changes, 4);
}

// A camera that refuses every format (another program holds it: EBUSY) fails the search, even
// for the size it has, keeps its format and raises no change.
TEST_F(RefusingCamera, RefusedFormatFailsAndRaisesNoChange) {
    make(TCustomCameraType::cct8M, TEdition::UHD5M, false);
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{640, 480}}) {
        EXPECT_FALSE(cap->setVideoSize(w, h, "MJPG")) << w;
        EXPECT_EQ(cap->VideoWidth(), 640);
    }
    EXPECT_EQ(events["ChangeDevice"], 0);
}

// A held picture: the pause's handlers already see it held; a graph built anew from it (a turn)
// starts like any preview, with its start event, and runs.
TEST_F(VideoCapTest, AHeldPictureIsToldAndAGraphBuiltAnewFromItStartsWithItsEvent) {
    make();
    bool heldInEvent = false;
    cap->OnPausePreview = [&](TCustomVideoCap* c) { heldInEvent = !c->Previewing() && c->PreviewPaused(); };
    ASSERT_TRUE(cap->StartPreview());
    ASSERT_TRUE(waitFor([&] { return events["StartPreview"] == 1; }));
    EXPECT_FALSE(cap->PreviewPaused());
    cap->PausePreview();
    EXPECT_TRUE(heldInEvent);
    EXPECT_TRUE(cap->PreviewPaused());
    cap->SetVideoRotate(vrt90);
    EXPECT_FALSE(cap->PreviewPaused());
    ASSERT_TRUE(waitFor([&] { return events["StartPreview"] == 2; })) << "the new graph's start is told";
    EXPECT_TRUE(cap->Previewing());
    EXPECT_TRUE(framesFlow());
    cap->PausePreview();
    cap->StopPreview();
    EXPECT_FALSE(cap->PreviewPaused()) << "nothing is held once the graph is gone";
}

TEST_F(VideoCapTest, DirectGraphShapeAndLifecycleEvents) {
    make();
    ASSERT_TRUE(cap->StartPreview());
    for (const char* n : {"KESTASmartTee", "KESTABitmapGrabber", "KESTAMJPEG", "KESTAVMR9Renderer"}) EXPECT_TRUE(hasFilter(n)) << n;
    for (const char* n : {"KESTARoateFilter", "Color Convert", "KESTARenderFilter"}) EXPECT_FALSE(hasFilter(n)) << n;
    ASSERT_TRUE(waitFor([&] { return events["StartPreview"] == 1; }));
    ASSERT_TRUE(waitFor([&] { return cap->Windowless()->framesReceived() >= 2; }));
    EXPECT_TRUE(cap->StartPreview());
    pumpFor(50);
    EXPECT_EQ(events["StartPreview"], 1) << "the first frame only";

    cap->PausePreview();
    EXPECT_EQ(events["PausePreview"], 1);
    EXPECT_FALSE(cap->Previewing());
    EXPECT_TRUE(cap->StartPreview());
    EXPECT_TRUE(framesFlow());
    EXPECT_EQ(events["StartPreview"], 1);
    EXPECT_EQ(events["ResumePreview"], 0);
    cap->PausePreview();
    cap->ResumePreview();
    EXPECT_EQ(events["ResumePreview"], 1);
    EXPECT_TRUE(cap->Previewing());

    cap->SetZoom(2);
    cap->SetSelectionMode(true);
    cap->StopPreview();
    EXPECT_FALSE(cap->Previewing());
    EXPECT_FLOAT_EQ(cap->Zoom(), 1.0f);
    EXPECT_FALSE(cap->SelectionMode());
    EXPECT_EQ(events["StopPreview"], 0) << "no stop event while not recording";
    EXPECT_EQ(filterNames().size(), 1u) << "only the camera stays";
    ASSERT_TRUE(cap->StartPreview());
    EXPECT_TRUE(waitFor([&] { return events["StartPreview"] == 2; }));
}

TEST_F(VideoCapTest, ColourEffectRebuildsIntoTheEffectsGraph) {
    make(TCustomCameraType::cct8M, TEdition::UHD5M);
    ASSERT_TRUE(cap->StartPreview());
    cap->SetGrayscale(true);
    EXPECT_TRUE(cap->Previewing());
    for (const char* n : {"KESTARoateFilter", "Color Convert", "KESTARenderFilter", "KESTAMJPEG"}) EXPECT_TRUE(hasFilter(n)) << n;
    EXPECT_FALSE(hasFilter("KESTAVMR9Renderer"));
    EXPECT_EQ(events["ChangeFilter"], 2) << "the rebuild's and the write's";
    ASSERT_TRUE(takeStill());
    EXPECT_EQ(still.width(), 640);
    const auto c = still.pixel(10, 10);
    EXPECT_EQ(plat::gfx::redOf(c), plat::gfx::greenOf(c));
    EXPECT_EQ(plat::gfx::greenOf(c), plat::gfx::blueOf(c));
    // Grey of the red quadrant (R 200, G 40, B 40): (3*200 + 4*40 + 40) / 8 = 100.
    EXPECT_NEAR(plat::gfx::redOf(c), 100, 20);
    EXPECT_TRUE(waitFor([&] { return cap->ClassicWindow()->framesReceived() >= 1; }));
    // With the effects window up, the next colour write only changes the grabber's flag.
    cap->SetInvertColor(true);
    EXPECT_TRUE(cap->GrabberCallback().InvertColor());
    EXPECT_TRUE(cap->GrabberCallback().Grayscale());
    ASSERT_TRUE(takeStill());
    EXPECT_NEAR(plat::gfx::redOf(still.pixel(10, 10)), 255 - 100, 20) << "grey of the inverted page";
}

TEST_F(VideoCapTest, RotationAndFlipsShowInStillsAndRotationReachesTheFilter) {
    make(TCustomCameraType::cct8M, TEdition::UHD5M);
    ASSERT_TRUE(cap->StartPreview());
    ASSERT_TRUE(takeStill());
    EXPECT_EQ(cornersOf(still), (std::array<Quad, 4>{Red, Green, Blue, Yellow})) << "direct graph still";
    struct Case { TVideoRotationType rot; int w, h; std::array<Quad, 4> corners; };
    const Case cases[] = {
        {vrt90, 480, 640, {Blue, Red, Yellow, Green}},
        {vrt180, 640, 480, {Yellow, Blue, Green, Red}},
        {vrt270, 480, 640, {Green, Yellow, Red, Blue}},
        {vrtNone, 640, 480, {Red, Green, Blue, Yellow}},
    };
    for (const Case& k : cases) {
        cap->SetVideoRotate(k.rot);
        ASSERT_TRUE(cap->Previewing());
        EXPECT_EQ(cap->VideoWidth(), k.w);
        EXPECT_EQ(hasFilter("KESTARoateFilter"), k.rot != vrtNone);
        ASSERT_TRUE(takeStill());
        EXPECT_EQ(still.width(), k.w);
        EXPECT_EQ(cornersOf(still), k.corners) << "rotation " << k.rot;
    }
    // Effects graph with both flips (8M: the grabber flips): pixel (0, 0) ends bottom-right.
    cap->SetVideoRotate(vrt180);
    cap->SetVideoRotate(vrtNone);
    cap->SetGrayscale(true);
    cap->SetGrayscale(false);   // effects window up and invert off: rebuilds to the direct graph
    EXPECT_TRUE(hasFilter("KESTAVMR9Renderer"));
    cap->SetInvertColor(true);
    cap->SetHorizontal(true);
    cap->SetVertical(true);
    ASSERT_TRUE(takeStill());
    const auto tl = still.pixel(4, 4);
    // Inverted yellow (220, 220, 40) is (35, 35, 215): blue-ish.
    EXPECT_GT(plat::gfx::blueOf(tl), 150);
    EXPECT_LT(plat::gfx::redOf(tl), 90);
}

TEST_F(VideoCapTest, StillsFromTheDirectGraphAndTheVisiblePicture) {
    make(TCustomCameraType::cct8M, TEdition::UHD5M);
    ASSERT_TRUE(cap->StartPreview());
    cap->Centre();
    ASSERT_TRUE(waitFor([&] { return cap->Windowless()->framesReceived() >= 2; }));
    auto shot = cap->CaptureWindow();
    ASSERT_EQ(shot->width(), 800);
    const TPoint at = cap->Location();
    EXPECT_EQ(at.X, 80);
    EXPECT_EQ(at.Y, 60);
    EXPECT_EQ(shot->pixel(5, 5), plat::gfx::kBlack) << "the border in the control's colour";
    EXPECT_TRUE(isQuad(shot->pixel(at.X + 5, at.Y + 5), Red));
    // 5M, cct8M: the renderer mirrors while the mirror is on, however often it is set.
    cap->SetHorizontal(true);
    EXPECT_TRUE(isQuad(cap->CaptureWindow()->pixel(at.X + 5, at.Y + 5), Green));
    ASSERT_TRUE(takeStill());
    EXPECT_TRUE(isQuad(still.pixel(4, 4), Green)) << "stills follow the renderer path";
    cap->SetHorizontal(true);
    EXPECT_TRUE(isQuad(cap->CaptureWindow()->pixel(at.X + 5, at.Y + 5), Green));
    // A rebuilt graph shows the picture as the buttons say.
    cap->setVideoSize(640, 480, "MJPG");
    cap->StartPreview();
    cap->Centre();
    ASSERT_TRUE(waitFor([&] { return cap->Windowless()->framesReceived() >= 1; }));
    EXPECT_TRUE(cap->Horizontal());
    EXPECT_TRUE(isQuad(cap->CaptureWindow()->pixel(at.X + 5, at.Y + 5), Green));
    cap->SetHorizontal(false);
    EXPECT_TRUE(isQuad(cap->CaptureWindow()->pixel(at.X + 5, at.Y + 5), Red));
}

TEST_F(VideoCapTest, OneStillPerRequestAndSelectionCutsIt) {
    make();
    cap->CaptureVideo();   // armed before any graph runs
    cap->CaptureVideo();
    ASSERT_TRUE(cap->StartPreview());
    ASSERT_TRUE(waitFor([&] { return events["Captured"] == 1; }));
    EXPECT_TRUE(framesFlow(4));
    EXPECT_EQ(events["Captured"], 1);
    EXPECT_EQ(still.width(), 640);
    // Outside selection mode the rectangle is ignored.
    cap->CaptureRect({10, 10, 50, 40});
    ASSERT_TRUE(waitFor([&] { return events["Captured"] == 2; }));
    EXPECT_EQ(still.width(), 640);
    cap->SetSelectionMode(true);
    cap->CaptureRect({600, 440, 680, 480});
    ASSERT_TRUE(waitFor([&] { return events["Captured"] == 3; }));
    EXPECT_EQ(still.width(), 80);
    EXPECT_EQ(still.height(), 40);
    EXPECT_TRUE(isQuad(still.pixel(10, 10), Yellow));
}

TEST_F(VideoCapTest, BuildFailuresWriteTheirTextsAndRaiseError) {
    {
        VirtualDevices yuy2("[Camera1]\nFormats=640x480 YUY2,640x480 MJPG\n");
        make();
        cap->setVideoSize(640, 480, "YUY2");
        EXPECT_FALSE(cap->StartPreview());
        EXPECT_TRUE(log.contains("FMJPEG Connect Fail"));
        EXPECT_TRUE(log.contains("BuildGraphMJPEG Fail"));
        EXPECT_EQ(events["Error"], 1);
        EXPECT_EQ(filterNames().size(), 1u) << "torn down";
    }
    log.clear();
    make();
    UnloadRotateFilterLibrary();
    cap->SetVideoRotate(vrt90);
    EXPECT_FALSE(cap->Previewing());
    EXPECT_TRUE(log.contains("Rotate FIlter Fail"));
    EXPECT_EQ(events["Error"], 1);
    cap->SetVideoRotate(vrtNone);
    EXPECT_TRUE(cap->Previewing()) << "the direct graph still works";
    LoadRotateFilterLibrary(plat::core::programDir());

    cap->StopPreview();
    UnloadMJPEGFilterLibrary();
    events.clear();
    EXPECT_FALSE(cap->StartPreview());
    EXPECT_TRUE(log.contains("MJPEG FIlter Fail"));
    LoadMJPEGFilterLibrary(plat::core::programDir());
    EXPECT_TRUE(cap->StartPreview());
}

TEST_F(VideoCapTest, WithoutAWindowlessRendererTheDirectGraphRunsUnseen) {
    make();
    EXPECT_TRUE(cap->SupportVMR9());
    plat::capture::setWindowlessRendererAvailable(false);
    EXPECT_FALSE(cap->SupportVMR9());
    EXPECT_TRUE(cap->StartPreview());
    EXPECT_FALSE(cap->Windowless());
    EXPECT_TRUE(waitFor([&] { return events["StartPreview"] == 1; }));
    plat::capture::setWindowlessRendererAvailable(true);
}

namespace {
class FailingRun : public VideoCapTest {
protected:
    FailingRun() : VideoCapTest("[Camera1]\nFormats=640x480 MJPG\nRunFails=1\n") {}
};
class AbortingCamera : public VideoCapTest {
protected:
    AbortingCamera() : VideoCapTest("[Camera1]\nFormats=640x480 MJPG\nAbortAfter=3\nAbortCode=-7\n") {}
};
class LosingCamera : public VideoCapTest {
protected:
    LosingCamera() : VideoCapTest("[Camera1]\nFormats=640x480 MJPG\nLoseAfter=2\n") {}
};
}  // namespace

// Cameras end their Motion-JPEG frames differently: padded after the end marker with other bytes,
// or without the marker; and a frame may end early (a short USB transfer). Every whole frame gives
// a live picture and stills; a frame cut short is skipped, so neither the window nor a still shows
// the grey a decoder puts below the cut.
TEST_F(VideoCapTest, StillsAndPictureFromEveryWayAFrameEnds) {
    for (const char* ending : {"CutEvery=2\n", "FrameEnd=padded\n", "FrameEnd=unmarked\n",
                               "FrameEnd=padded\nCutEvery=2\n", "FrameEnd=unmarked\nCutEvery=2\n"}) {
        SCOPED_TRACE(ending);
        cap.reset();
        VirtualDevices camera(std::string("[Camera1]\nFormats=640x480 MJPG\n") + ending);
        make();
        ASSERT_TRUE(cap->StartPreview());
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(takeStill()) << "still " << i;
            EXPECT_TRUE(isQuad(still.pixel(4, 475), Blue)) << "still " << i;
            ASSERT_TRUE(waitFor([&] { return cap->Windowless()->framesReceived() >= uint64_t(i + 1); }));
            const plat::gfx::Bitmap shown = shownPicture(*cap);
            EXPECT_TRUE(isQuad(shown.pixel(4, shown.height() - 5), Blue)) << "picture " << i;
        }
        EXPECT_EQ(events["CaptureFailed"], 0);
    }
}

namespace {
// Where the test page's moving white bar stands in a picture, in thousandths of its width (the
// bar tells one frame from the next).
int barOf(const plat::gfx::Bitmap& b) {
    const int y = b.height() / 2;
    for (int x = 0; x < b.width(); ++x) {
        const plat::gfx::Color32 c = b.pixel(x, y);
        if (plat::gfx::redOf(c) > 225 && plat::gfx::greenOf(c) > 225 && plat::gfx::blueOf(c) > 225)
            return x * 1000 / b.width();
    }
    return -1;
}
uint64_t framesShown(TCustomVideoCap& c) {
    return c.Windowless() ? c.Windowless()->framesReceived() : c.ClassicWindow()->framesReceived();
}
}  // namespace

// A still taken while the picture is frozen is that picture, at the frame's size, at once (no
// frame flows): in both graphs. No frame from before the pause reaches the window or a still
// after it, and the frames after the resume bring no second still.
TEST_F(VideoCapTest, AStillWhilePausedIsTheFrozenPictureAtOnce) {
    for (bool effects : {false, true}) {
        SCOPED_TRACE(effects ? "effects graph" : "direct graph");
        make();
        if (effects) cap->SetGrayscale(true);
        ASSERT_TRUE(cap->StartPreview());
        ASSERT_TRUE(framesFlow(3));
        ASSERT_TRUE(waitFor([&] { return framesShown(*cap) >= 2; }));
        cap->PausePreview();
        const uint64_t shown = framesShown(*cap);
        const plat::gfx::Bitmap frozen = shownPicture(*cap);
        ASSERT_GE(barOf(frozen), 0);
        cap->CaptureVideo();
        plat::core::Dispatcher::main().processPending();
        ASSERT_EQ(events["Captured"], 1) << "at once";
        EXPECT_EQ(still.width(), 640);
        EXPECT_EQ(still.height(), 480);
        EXPECT_NEAR(barOf(still), barOf(frozen), 3) << "the frame on show, not a later one";
        pumpFor(300);
        EXPECT_EQ(framesShown(*cap), shown) << "no frame from before the pause reaches the window after it";
        EXPECT_TRUE(test_support::samePixels(shownPicture(*cap), frozen));
        cap->ResumePreview();
        ASSERT_TRUE(waitFor([&] { return framesShown(*cap) > shown + 2; }));
        EXPECT_EQ(events["Captured"], 1) << "the frames after the resume bring no second still";
        EXPECT_EQ(events["CaptureFailed"], 0);
        cap.reset();
        events.clear();
    }
}

// A still asked for just before a pause, whose frame has not come, is the frozen picture too.
TEST_F(VideoCapTest, AStillWaitingAtThePauseIsTheFrozenPicture) {
    make();
    ASSERT_TRUE(cap->StartPreview());
    ASSERT_TRUE(waitFor([&] { return framesShown(*cap) >= 2; }));
    cap->CaptureVideo();
    cap->PausePreview();
    const plat::gfx::Bitmap frozen = shownPicture(*cap);
    ASSERT_TRUE(waitFor([&] { return events["Captured"] == 1; }));
    EXPECT_NEAR(barOf(still), barOf(frozen), 3);
    pumpFor(300);
    EXPECT_EQ(events["Captured"], 1);
    EXPECT_EQ(events["CaptureFailed"], 0);
}

// A camera that runs but sends nothing: a still is told as missing once, and not again.
class SilentCamera : public VideoCapTest {
protected:
    SilentCamera() : VideoCapTest("[Camera1]\nFormats=640x480 MJPG\nNoFrames=1\n") {}
};

// A still asked for while no frame flows has one time, from the first request: asking again does
// not put it off. A still that waited for a preview is told when that preview ends; one asked for
// while the preview is paused before any picture came waits like any other.
TEST_F(SilentCamera, AWaitingStillHasOneTimeAndIsToldWhenItsPreviewEnds) {
    plat::ui::ManualTimers timers;
    plat::ui::ScopedTimerService useTimers(timers);
    make();
    ASSERT_TRUE(cap->StartPreview());
    cap->CaptureVideo();
    timers.advance(TCustomVideoCap::StillTimeoutMs * 6 / 10);
    cap->CaptureVideo();
    timers.advance(TCustomVideoCap::StillTimeoutMs * 6 / 10);
    EXPECT_EQ(events["CaptureFailed"], 1) << "one time, from the first request";
    cap->CaptureVideo();
    cap->StopPreview();
    EXPECT_EQ(events["CaptureFailed"], 2) << "told when the preview it waited for ended";
    timers.advance(TCustomVideoCap::StillTimeoutMs * 2);
    EXPECT_EQ(events["CaptureFailed"], 2);
    ASSERT_TRUE(cap->StartPreview());
    cap->PausePreview();
    cap->CaptureVideo();
    plat::core::Dispatcher::main().processPending();
    EXPECT_EQ(events["Captured"], 0) << "no picture on show";
    timers.advance(TCustomVideoCap::StillTimeoutMs);
    EXPECT_EQ(events["CaptureFailed"], 3);
}

TEST_F(SilentCamera, StillThatCannotBeTakenIsToldOnce) {
    make();
    ASSERT_TRUE(cap->StartPreview());
    cap->CaptureVideo();
    ASSERT_TRUE(waitFor([&] { return events["CaptureFailed"] > 0; }, 5000));
    pumpFor(int(TCustomVideoCap::StillTimeoutMs) + 300);
    EXPECT_EQ(events["CaptureFailed"], 1);
    EXPECT_EQ(events["Captured"], 0);
}

TEST_F(FailingRun, GraphThatCannotRunRaisesError) {
    make();
    EXPECT_FALSE(cap->StartPreview());
    EXPECT_EQ(events["Error"], 1);
    EXPECT_FALSE(cap->Previewing());
}

TEST_F(AbortingCamera, AbortStopsThePreviewAndReportsTheCode) {
    make();
    ASSERT_TRUE(cap->StartPreview());
    ASSERT_TRUE(waitFor([&] { return events["Aborted"] == 1; }));
    EXPECT_EQ(abortCode, -7);
    EXPECT_FALSE(cap->Previewing());
    EXPECT_FALSE(cap->GraphBuilt());
}

TEST_F(VideoCapTest, AbortWhilePausedIsIgnored) {
    make();
    ASSERT_TRUE(cap->StartPreview());
    ASSERT_TRUE(framesFlow(1));
    cap->PausePreview();
    cap->Graph()->queueEvent(plat::capture::kEventErrorAbort, -7, 0);
    pumpFor(30);
    EXPECT_EQ(events["Aborted"], 0);
    EXPECT_TRUE(cap->GraphBuilt()) << "the paused graph stays";
    cap->StartPreview();
    cap->Graph()->queueEvent(plat::capture::kEventErrorAbort, -7, 0);
    ASSERT_TRUE(waitFor([&] { return events["Aborted"] == 1; }));
    EXPECT_EQ(abortCode, -7);
}

TEST_F(LosingCamera, DeviceLossStopsAndRaisesDeviceLost) {
    make();
    ASSERT_TRUE(cap->StartPreview());
    ASSERT_TRUE(waitFor([&] { return events["DeviceLost"] == 1; }));
    EXPECT_FALSE(cap->Previewing());
}

TEST_F(VideoCapTest, SelectionMessageWithoutHandlerIsFreedAndWithHandlerCopied) {
    make();
    cap->SetZoom(1);
    cap->SetLocation({0, 0});
    cap->SetSelectionMode(true);
    std::vector<TRect> got;
    cap->VideoMouseDown(TMouseButton::Left, 0, 10, 10);
    cap->VideoMouseUp(TMouseButton::Left, 0, 40, 40);
    pumpFor(20);   // no handler: the payload is freed (sanitizer-checked)
    cap->OnSelectionRect = [&](TCustomVideoCap*, const TRect& r) { got.push_back(r); };
    cap->VideoMouseDown(TMouseButton::Left, 0, 10, 10);
    cap->VideoMouseMove(0, 20, 50);
    cap->VideoMouseUp(TMouseButton::Left, 0, 20, 50);   // 10 x 40: too small
    cap->VideoMouseDown(TMouseButton::Left, 0, 10, 10);
    cap->VideoMouseUp(TMouseButton::Left, 0, 21, 21);   // 11 x 11
    ASSERT_TRUE(waitFor([&] { return !got.empty(); }));
    pumpFor(20);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (TRect{10, 10, 21, 21}));
}

TEST_F(VideoCapTest, DestroyingInAnyStateStopsTheStreamFirst) {
    for (int state = 0; state < 3; ++state) {
        make(TCustomCameraType::cct8M, TEdition::UHD5M);
        if (state == 2) cap->SetGrayscale(true);
        ASSERT_TRUE(cap->StartPreview());
        ASSERT_TRUE(framesFlow(2));
        if (state == 1) cap->PausePreview();
        cap->CaptureVideo();
        cap.reset();   // frames in flight and posted messages must not reach freed objects
        pumpFor(30);
    }
}

// Resume reports only a preview that runs: after a failed run, and without a graph, it raises
// OnError instead of OnResumePreview and leaves Previewing false.
TEST_F(VideoCapTest, ResumeReportsTheTruth) {
    make();
    ASSERT_TRUE(cap->StartPreview());
    cap->PausePreview();
    virtualCameraState(0)->refuseNextRuns(1);
    cap->ResumePreview();
    EXPECT_FALSE(cap->Previewing());
    EXPECT_EQ(events["ResumePreview"], 0);
    EXPECT_EQ(events["Error"], 1);
    cap->ResumePreview();   // the graph runs again
    EXPECT_TRUE(cap->Previewing());
    EXPECT_EQ(events["ResumePreview"], 1);
    EXPECT_TRUE(framesFlow());

    cap->SetVideoDeviceIndex(7);   // no such camera: no graph at all
    events.clear();
    cap->ResumePreview();
    EXPECT_FALSE(cap->Previewing());
    EXPECT_EQ(events["ResumePreview"], 0);
    EXPECT_EQ(events["Error"], 1);
}

// Choosing a device anew takes the old graph down; a preview that ran is stopped and told, a
// recording is ended and told.
TEST_F(VideoCapTest, RebindingEndsAndTellsWhatRan) {
    make();
    int stopRecord = 0;
    cap->OnStopRecord = [&](TCustomVideoCap*) { ++stopRecord; };
    ASSERT_TRUE(cap->StartPreview());
    ASSERT_TRUE(framesFlow());
    cap->SetAudioDeviceIndex(0);
    EXPECT_FALSE(cap->Previewing());
    EXPECT_EQ(events["StopPreview"], 1);
    auto st = virtualCameraState(0);
    const uint64_t frames = st->framesDelivered();
    pumpFor(100);
    EXPECT_EQ(st->framesDelivered(), frames) << "the old graph is stopped";

    ASSERT_TRUE(cap->setVideoSize(640, 480, "MJPG"));
    ASSERT_TRUE(cap->StartRecord());
    ASSERT_TRUE(cap->Recording());
    cap->SetVideoDeviceIndex(0);
    EXPECT_FALSE(cap->Recording());
    EXPECT_FALSE(cap->Previewing());
    EXPECT_EQ(stopRecord, 1);
}

// The grabber's lock is not held while OnCapturedEvent runs: a handler that waits handling
// messages (straightening) may meet a second still and a graph rebuild, which need the streaming
// thread to take that lock.
TEST_F(VideoCapTest, TheStillHandlerRunsWithoutTheGrabbersLock) {
    make();
    ASSERT_TRUE(cap->StartPreview());
    bool lockFree = false, rebuilt = false;
    cap->OnCapturedEvent = [&](TCustomVideoCap* c, TvgBitmap&) {
        auto taken = std::make_shared<std::promise<void>>();
        auto future = taken->get_future();
        std::thread([c, taken] {
            c->GrabberCallback().DisableBufferAccess();
            c->GrabberCallback().EnableBufferAccess();
            taken->set_value();
        }).detach();
        lockFree = future.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
        if (!lockFree) return;   // the streaming thread would wait for us forever
        c->OnCapturedEvent = nullptr;
        c->CaptureVideo();
        c->SetGrayscale(true);   // a rebuild: the graph stops, joining the streaming thread
        rebuilt = c->Previewing();
    };
    cap->CaptureVideo();
    ASSERT_TRUE(waitFor([&] { return lockFree || rebuilt; }));
    EXPECT_TRUE(lockFree);
    EXPECT_TRUE(rebuilt);
}
