// Camera recording through the control, on the virtual camera and microphone: the encoder's
// option texts, the files they give (streams, size, rate, duration, an upright picture), the time
// stamps of OnRecording, and every way a recording ends (stop, stop from inside OnRecording, a
// lost device, a preview stop, the control going) leaving a file that plays.
#include "videocap_fixture.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <optional>

#include "platform/media/record/audio_devices.h"
#include "platform/media/record/encoder.h"
#include "support/media/media_probe.h"
#include "platform/media/record/virtual_microphone.h"
#include "record_test_util.h"
#include "support/small_disk.h"

using namespace videocap_test;
using test_media::MediaProbe;
using test_media::probeMediaFile;

namespace {

// Ticks follow the real time, so that recordings last what their stamps say, while sleeps only
// move the clock on: the control's long waits cost nothing.
class WallClockSkippingSleeps : public plat::core::Clock {
public:
    uint64_t tickMs() override {
        using namespace std::chrono;
        return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) + skipped.load();
    }
    plat::core::LocalTime now() override { return {}; }
    void sleepMs(uint32_t ms) override { skipped += ms; }

private:
    std::atomic<uint64_t> skipped{0};
};

// Sees the encoder's addTask, addInput and setOutput calls.
class CallLog {
public:
    CallLog() {
        plat::record::Encoder::setCallObserver([this](const std::string& line) {
            std::lock_guard<std::mutex> g(lock);
            calls.push_back(line);
        });
    }
    ~CallLog() { plat::record::Encoder::setCallObserver(nullptr); }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> g(lock);
        return std::exchange(calls, {});
    }

private:
    std::mutex lock;
    std::vector<std::string> calls;
};

class RecordTest : public VideoCapTest {
protected:
    explicit RecordTest(std::string ini = kSmallCamera) : VideoCapTest(std::move(ini)) {}
    void TearDown() override {
        cap.reset();
        useMics.reset();
        mics.reset();
    }

    // Microphones for the next control (before make()); count 0: none.
    void microphones(plat::record::VirtualMicSettings s) {
        useMics.reset();
        mics = std::make_unique<plat::record::VirtualMicrophones>(s);
        useMics.emplace(std::vector<plat::record::WaveInBackend*>{mics.get()});
    }
    // Recording stamps that follow the real time (end-to-end files).
    void realTime() { useWall.emplace(wall); }

    TCustomVideoCap& makeRecorder(const std::string& file) {
        make();
        cap->SetRecordFilename(file);
        cap->OnStartRecord = [this](TCustomVideoCap*) { ++events["StartRecord"]; };
        cap->OnStopRecord = [this](TCustomVideoCap*) { ++events["StopRecord"]; };
        cap->OnError = [this](TCustomVideoCap*) { ++events["Error"]; };
        cap->OnRecording = [this](TCustomVideoCap* c, int64_t t) {
            stamps.push_back(t);
            if (onStamp) onStamp(c, t);
        };
        return *cap;
    }

    // Starts a recording and serves the main thread until the encoder runs (the first frame).
    bool startRecording() {
        if (!cap->StartRecord()) return false;
        return waitFor([&] { return events["StartRecord"] == 1; });
    }

    // Starts a recording whose encoder cannot start: the first frame brings an error instead of
    // the start event, and the control stays recording until its owner stops it.
    bool startRecordingThatFails() {
        if (!cap->StartRecord()) return false;
        return waitFor([&] { return events["Error"] == 1; }) && events["StartRecord"] == 0;
    }

    std::vector<std::string> logLinesStartingWith(const std::string& prefix) {
        std::vector<std::string> found;
        for (const std::string& l : log.lines())
            if (l.rfind(prefix, 0) == 0) found.push_back(l);
        return found;
    }

    record_test::ScratchDir dir{"videocap-rec"};
    WallClockSkippingSleeps wall;
    std::optional<plat::core::ScopedClock> useWall;
    std::unique_ptr<plat::record::VirtualMicrophones> mics;
    std::optional<plat::record::ScopedAudioBackends> useMics;
    std::vector<int64_t> stamps;
    int64_t recordedSpanUs() const { return stamps.empty() ? 0 : stamps.back() - stamps.front(); }
    std::function<void(TCustomVideoCap*, int64_t)> onStamp;
};

plat::record::VirtualMicSettings Mic(const std::string& name = "Virtual Microphone", int count = 1) {
    plat::record::VirtualMicSettings s;
    s.name = name;
    s.count = count;
    return s;
}

// The picture goes through the effects graph whatever the settings.
void expectEffectsGraph(TCustomVideoCap& c) {
    std::vector<std::string> names;
    for (auto& f : c.Graph()->filters()) names.push_back(f->nameInGraph());
    for (const char* n : {"KESTAMJPEG", "KESTARoateFilter", "Color Convert", "KESTABitmapGrabber", "KESTARenderFilter"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    EXPECT_EQ(std::find(names.begin(), names.end(), "KESTAVMR9Renderer"), names.end());
}

}  // namespace

// ---- the encoder's tasks -------------------------------------------------------------------

TEST_F(RecordTest, OptionTextsFollowTheSoundChoiceRateAndSize) {
    const std::string kInput = "-f wavecapture -ar 8000 -ac 2 -sample_fmt s16";
    struct Case {
        const char* what;
        int mics;
        const char* micName;
        int audioIndex;   // -2: leave as created
        int w, h, rate;
        const char* input;    // audio input name, nullptr: none
        const char* output;   // nullptr: the output is refused
    };
    const Case cases[] = {
        {"the second sound device chosen", 2, "Mic", 1, 640, 480, 20, "1",
         "-c:v mpeg4 -b:v 3000k -c:a aac -strict experimental -b:a 128k -ar 44100 -r 20/1 -s 640x480 -vsync -1 -map 0:0 -map 1:0"},
        {"as created: device 0 without a name is the default device", 1, "Virtual Microphone", -2, 640, 480, 20, "-1",
         "-c:v mpeg4 -b:v 3000k -c:a aac -strict experimental -b:a 128k -ar 44100 -r 20/1 -s 640x480 -vsync -1 -map 0:0 -map 1:0"},
        {"a device with a blank name is the default device", 1, "  ", 0, 640, 480, 20, "-1",
         "-c:v mpeg4 -b:v 3000k -c:a aac -strict experimental -b:a 128k -ar 44100 -r 20/1 -s 640x480 -vsync -1 -map 0:0 -map 1:0"},
        {"no sound device chosen", 1, "Virtual Microphone", -1, 640, 480, 20, nullptr, "-c:v mpeg4 -b:v 3000k -r 20/1 -s 640x480"},
        {"no sound device at all", 0, "", -2, 640, 480, 20, nullptr, "-c:v mpeg4 -b:v 3000k -r 20/1 -s 640x480"},
        {"rate and size", 1, "Virtual Microphone", -1, 1280, 720, 30, nullptr, "-c:v mpeg4 -b:v 3000k -r 30/1 -s 1280x720"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        microphones(Mic(k.micName, k.mics));
        const std::string file = dir.file(std::string("Main_") + std::to_string(&k - cases) + ".mp4");
        makeRecorder(file);
        if (k.audioIndex != -2) cap->SetAudioDeviceIndex(k.audioIndex);
        ASSERT_TRUE(cap->setVideoSize(k.w, k.h, "MJPG"));
        cap->SetRecordFrame(k.rate);
        CallLog calls;
        ASSERT_TRUE(startRecording());
        const std::vector<std::string> got = calls.take();
        const std::string size = std::to_string(k.w) + "x" + std::to_string(k.h);
        ASSERT_EQ(got.size(), k.input ? 3u : 2u);
        // addTask "<the frame input's number>" "<options>"
        const std::string taskTail = "\" \"-f frameinput -input_type bmp -pix_fmt bgr24 -r 30/1 -s " + size + "\"";
        EXPECT_EQ(got[0].rfind("addTask \"", 0), 0u) << got[0];
        ASSERT_GT(got[0].size(), 9 + taskTail.size());
        EXPECT_EQ(got[0].substr(got[0].size() - taskTail.size()), taskTail);
        const std::string id = got[0].substr(9, got[0].size() - 9 - taskTail.size());
        EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << "a registered number, " << id;
        if (k.input) {
            EXPECT_EQ(got[1], std::string("addInput \"") + k.input + "\" \"" + kInput + "\"");
        }
        EXPECT_EQ(got.back(), "setOutput \"" + file + "\" \"" + k.output + "\"");
        // A recording stopped before its first picture leaves no file: one picture is waited for.
        const size_t before = stamps.size();
        ASSERT_TRUE(waitFor([&] { return stamps.size() > before; }));
        cap->StopRecord();
        EXPECT_TRUE(probeMediaFile(file).ok) << "a file was written";
        cap.reset();
    }
}

TEST_F(RecordTest, RefusedInputsAndOutputsWriteTheirTextsAndNoFile) {
    struct Case {
        const char* what;
        int failOpen;
        bool badFolder;
        const char* logPrefix;
    };
    const Case cases[] = {
        {"sound device refuses", plat::record::kWaveAllocated, false, "FFEncoder.AddInput="},
        {"output folder missing", plat::record::kWaveOk, true, "FFEncoder.SetOutput"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        plat::record::VirtualMicSettings s = Mic();
        s.failOpen = k.failOpen;
        microphones(s);
        const std::string file = k.badFolder ? dir.file("missing/Main.mp4") : dir.file("Main_refused.mp4");
        makeRecorder(file);
        log.clear();
        ASSERT_TRUE(startRecordingThatFails()) << "an error, not a started recording";
        EXPECT_TRUE(cap->Recording());
        EXPECT_EQ(logLinesStartingWith(k.logPrefix).size(), 1u);
        pumpFor(100);
        EXPECT_TRUE(stamps.empty()) << "no encoder asks for frames";
        cap->StopRecord();
        EXPECT_EQ(events["StopRecord"], 1);
        EXPECT_FALSE(std::filesystem::exists(file));
        cap.reset();
    }
}

// ---- files ------------------------------------------------------------------------------------

TEST_F(RecordTest, CameraAndMicrophoneGiveAnUprightMp4OfTheWallTime) {
    realTime();
    microphones(Mic());
    const std::string file = dir.file("Main_sound.mp4");
    makeRecorder(file);
    ASSERT_EQ(cap->VideoRotate(), vrtNone);
    ASSERT_TRUE(startRecording());
    EXPECT_TRUE(cap->Recording());
    EXPECT_TRUE(cap->Previewing());
    expectEffectsGraph(*cap);
    EXPECT_TRUE(log.contains("Rec Start") || waitFor([&] { return log.contains("Rec Start"); }));
    EXPECT_TRUE(waitFor([&] { return cap->ClassicWindow() && cap->ClassicWindow()->framesReceived() >= 2; }))
        << "the preview shows through the classic renderer while recording";
    // 2.5 s of recorded frames (a busy machine may start the recording late).
    EXPECT_TRUE(waitFor([&] { return recordedSpanUs() >= 2500000; }, 15000));
    cap->StopRecord();
    EXPECT_FALSE(cap->Recording());
    EXPECT_FALSE(cap->Previewing());
    EXPECT_EQ(filterNames().size(), 1u) << "only the camera stays";
    EXPECT_EQ(events["StartRecord"], 1);
    EXPECT_EQ(events["StopRecord"], 1);
    EXPECT_EQ(events["StopPreview"], 0) << "OnStopRecord is raised instead";

    const MediaProbe p = probeMediaFile(file, 10);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.videoCodec, "mpeg4");
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 480);
    EXPECT_NEAR(p.frameRate, 20, 0.01);
    EXPECT_TRUE(p.videoStampsIncrease);
    EXPECT_EQ(p.audioCodec, "aac");
    EXPECT_EQ(p.sampleRate, 44100);
    EXPECT_EQ(p.channels, 2);
    // The stamps follow the real time: the file spans the frames recorded, at least the 2.5 s
    // waited for, and the sound lasts as long as the picture.
    ASSERT_FALSE(stamps.empty());
    EXPECT_NEAR(p.videoDuration, double(stamps.back() - stamps.front()) / 1e6, 0.15);
    EXPECT_GT(p.videoDuration, 2.3);
    EXPECT_NEAR(p.audioDuration, p.videoDuration, 0.3);
    record_test::expectUprightTestPage(p);
}

// Record and stop at once (a busy machine, whose first picture has not come yet): the stop waits
// for that picture, so the file holds it and plays, and nothing is told.
TEST_F(RecordTest, AStopBeforeTheFirstPictureStillLeavesAFileThatPlays) {
    realTime();
    microphones(Mic());
    const std::string file = dir.file("Main_quick.mp4");
    makeRecorder(file);
    cap->SetAudioDeviceIndex(-1);
    cap->StopPreview();
    ASSERT_TRUE(cap->StartRecord());
    cap->StopRecord();
    EXPECT_FALSE(cap->Recording());
    EXPECT_EQ(events["Error"], 0);
    const MediaProbe p = probeMediaFile(file, 1);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.videoCodec, "mpeg4");
}

// A recording stopped at once is never told as started after it was told as stopped, and its
// stop is told once, whatever the first frame's message and the stop do: stopped before a frame
// passed, or after frames passed whose messages still wait, by StopRecord or by a preview stop,
// with a stop handler that handles the messages that wait (as a window showing its wait panel
// does), or after the picture was paused.
TEST_F(RecordTest, AQuickStopIsNeverFollowedByAStart) {
    realTime();
    microphones(Mic());
    struct Case {
        int waitMs;
        bool byPreviewStop;
        bool handlerPumps = false;
        bool paused = false;
    };
    int n = 0;
    for (Case k : {Case{0, false}, Case{400, false}, Case{0, true}, Case{400, true}, Case{400, true, true},
                   Case{400, false, true}, Case{400, false, false, true}, Case{400, true, true, true}}) {
        SCOPED_TRACE(testing::Message() << k.waitMs << (k.byPreviewStop ? " preview stop" : " record stop")
                                        << (k.handlerPumps ? ", handler pumps" : "") << (k.paused ? ", paused" : ""));
        makeRecorder(dir.file("Main_quick" + std::to_string(n++) + ".mp4"));
        std::vector<std::string> told;
        cap->OnStartRecord = [&](TCustomVideoCap*) { told.push_back("start"); };
        cap->OnStopRecord = [&](TCustomVideoCap* c) {
            told.push_back("stop");
            EXPECT_FALSE(c->RecordStarted()) << "the stop is told as the end of the recording";
            if (k.handlerPumps) pumpFor(100);
        };
        cap->StopPreview();
        ASSERT_TRUE(cap->StartRecord());
        if (k.paused) {
            ASSERT_TRUE(waitFor([&] { return cap->RecordStarted(); }, 20000));
            cap->PausePreview();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(k.waitMs));   // frames pass; nobody serves their messages
        if (k.byPreviewStop) cap->StopPreview();
        else cap->StopRecord();
        pumpFor(300);
        EXPECT_FALSE(cap->Recording());
        EXPECT_FALSE(cap->RecordStarted());
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back(), "stop");
        EXPECT_EQ(std::count(told.begin(), told.end(), "stop"), 1);
        cap.reset();
    }
}

// A camera that runs but sends nothing: a stop finds no picture recorded, and says so (OnError
// while still recording, which the windows tell as a failed recording); no file stays.
TEST_F(RecordTest, AStopWithNoPictureEverRecordedIsTold) {
    cap.reset();
    VirtualDevices silent("[Camera1]\nFormats=640x480 MJPG\nNoFrames=1\n");
    microphones(Mic());
    const std::string file = dir.file("Main_nothing.mp4");
    makeRecorder(file);
    cap->SetAudioDeviceIndex(-1);
    ASSERT_TRUE(cap->StartRecord());
    bool recordingWhenTold = false;
    cap->OnError = [&](TCustomVideoCap* c) { ++events["Error"], recordingWhenTold = c->Recording(); };
    cap->StopRecord();
    EXPECT_EQ(events["Error"], 1);
    EXPECT_TRUE(recordingWhenTold);
    EXPECT_FALSE(cap->Recording());
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(RecordTest, WithoutASoundDeviceTheFileHoldsTheVideoAlone) {
    realTime();
    microphones(Mic());
    const std::string file = dir.file("Main_silent.mp4");
    makeRecorder(file);
    cap->SetAudioDeviceIndex(-1);
    cap->SetRecordFrame(30);
    ASSERT_TRUE(startRecording());
    EXPECT_TRUE(waitFor([&] { return recordedSpanUs() >= 2000000; }, 15000));
    cap->StopRecord();
    const MediaProbe p = probeMediaFile(file, 5);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.streams, 1);
    EXPECT_EQ(p.audioCodec, "");
    EXPECT_EQ(p.videoCodec, "mpeg4");
    EXPECT_NEAR(p.frameRate, 30, 0.01);
    // The file spans the frames recorded, at least the 2 s waited for.
    ASSERT_FALSE(stamps.empty());
    EXPECT_NEAR(p.videoDuration, double(stamps.back() - stamps.front()) / 1e6, 0.15);
    EXPECT_GT(p.videoDuration, 1.8);
    record_test::expectUprightTestPage(p);
}

TEST_F(RecordTest, WithoutTheLibrariesTheRecordRoadRunsWritesNothingAndSaysSo) {
    struct Missing {
        Missing() { plat::record::Encoder::setLibrariesMissing(true); }
        ~Missing() { plat::record::Encoder::setLibrariesMissing(false); }
    } missing;
    microphones(Mic());
    const std::string file = dir.file("Main_nolib.mp4");
    makeRecorder(file);
    EXPECT_EQ(logLinesStartingWith("Could not load the FFmpeg libraries").size(), 1u);
    ASSERT_TRUE(startRecordingThatFails()) << "an error, not a started recording";
    EXPECT_TRUE(cap->Recording());
    expectEffectsGraph(*cap);
    pumpFor(100);
    EXPECT_TRUE(stamps.empty());
    cap->StopRecord();
    EXPECT_EQ(events["StopRecord"], 1);
    EXPECT_FALSE(cap->Previewing());
    EXPECT_FALSE(std::filesystem::exists(file));
}

// ---- time stamps and ends -----------------------------------------------------------------

TEST_F(RecordTest, StampsAreWholeMillisecondsInMicrosecondsAndOnRecordingMayStop) {
    microphones(Mic());
    const std::string file = dir.file("Main_stamps.mp4");
    makeRecorder(file);
    // Each frame event moves the clock 7 ms on; the tenth stops the recording from inside.
    onStamp = [this](TCustomVideoCap* c, int64_t) {
        if (stamps.size() == 10) {
            c->StopRecord();
            return;
        }
        clock.advance(7);
    };
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(waitFor([&] { return stamps.size() >= 10; }));
    pumpFor(200);
    ASSERT_EQ(stamps.size(), 10u) << "no frame event after the stop";
    for (size_t i = 0; i < stamps.size(); ++i) EXPECT_EQ(stamps[i], int64_t(i) * 7000) << i;
    EXPECT_FALSE(cap->Recording());
    EXPECT_FALSE(cap->Previewing());
    EXPECT_EQ(events["StopRecord"], 1);
    const MediaProbe p = probeMediaFile(file);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_GE(p.videoFrames, 1);
    // A new recording after a stop from inside the event reads frames again.
    cap->SetRecordFilename(dir.file("Main_again.mp4"));
    events["StartRecord"] = 0;
    onStamp = nullptr;
    ASSERT_TRUE(startRecording());
    EXPECT_TRUE(waitFor([&] { return stamps.size() >= 13; }));
    cap->StopRecord();
}

namespace {
class LosingRecordTest : public RecordTest {
protected:
    LosingRecordTest() : RecordTest("[Camera1]\nFormats=640x480 MJPG\nLoseAfter=45\n") {}
};
}  // namespace

TEST_F(LosingRecordTest, ADeviceLostDuringARecordingLeavesAFileUpToItsLastFrame) {
    realTime();
    microphones(Mic());
    const std::string file = dir.file("Main_lost.mp4");
    makeRecorder(file);
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(waitFor([&] { return events["DeviceLost"] == 1; }));
    EXPECT_FALSE(cap->Recording());
    EXPECT_FALSE(cap->Previewing());
    EXPECT_EQ(events["StopRecord"], 1);
    const size_t frameEvents = stamps.size();
    pumpFor(100);
    EXPECT_EQ(stamps.size(), frameEvents) << "the encoder stopped with the device";
    const MediaProbe p = probeMediaFile(file, 3);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.audioCodec, "aac");
    EXPECT_TRUE(p.videoStampsIncrease);
    // The file reaches the last frame the device sent (of its 45), and the sound lasts as long.
    ASSERT_FALSE(stamps.empty());
    EXPECT_LE(stamps.size(), 45u);
    EXPECT_NEAR(p.videoDuration, double(stamps.back() - stamps.front()) / 1e6, 0.15);
    EXPECT_NEAR(p.audioDuration, p.videoDuration, 0.3);
    record_test::expectUprightTestPage(p);
}

TEST_F(RecordTest, APreviewStopWhileRecordingEndsTheRecordingAndItsFile) {
    microphones(Mic());
    const std::string file = dir.file("Main_previewstop.mp4");
    makeRecorder(file);
    onStamp = [this](TCustomVideoCap*, int64_t) { clock.advance(40); };
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(waitFor([&] { return stamps.size() >= 5; }));
    cap->StopPreview();
    EXPECT_EQ(events["StopRecord"], 1);
    EXPECT_FALSE(cap->Recording());
    // Finished when the stop is told, not some time after it.
    const size_t frameEvents = stamps.size();
    const auto size = std::filesystem::file_size(file);
    EXPECT_TRUE(probeMediaFile(file).ok) << "the file is finished";
    pumpFor(300);
    EXPECT_EQ(stamps.size(), frameEvents) << "no frame events after the stop";
    EXPECT_EQ(std::filesystem::file_size(file), size) << "nothing written after the stop";
}

TEST_F(RecordTest, RecordingFromAPausedPreviewStartsTheEncoderAndTheControlGoingFinishesTheFile) {
    microphones(Mic());
    const std::string file = dir.file("Main_paused.mp4");
    makeRecorder(file);
    onStamp = [this](TCustomVideoCap*, int64_t) { clock.advance(40); };
    ASSERT_TRUE(cap->StartPreview());
    ASSERT_TRUE(waitFor([&] { return events["StartPreview"] == 1; }));
    cap->PausePreview();
    ASSERT_TRUE(startRecording());
    EXPECT_EQ(events["StartPreview"], 1);
    ASSERT_TRUE(waitFor([&] { return stamps.size() >= 10; }));
    cap.reset();   // the program ends while recording
    const MediaProbe p = probeMediaFile(file);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_GE(p.videoFrames, 5);
    EXPECT_EQ(p.audioCodec, "aac");
}

namespace {
class FailingRunRecordTest : public RecordTest {
protected:
    FailingRunRecordTest() : RecordTest("[Camera1]\nFormats=640x480 MJPG\nRunFails=1\n") {}
};
}  // namespace

TEST_F(FailingRunRecordTest, AGraphThatCannotRunOrBeBuiltFailsTheStart) {
    microphones(Mic());
    makeRecorder(dir.file("Main_norun.mp4"));
    EXPECT_FALSE(cap->StartRecord());
    EXPECT_EQ(events["Error"], 1);
    EXPECT_FALSE(cap->Recording());
    cap->SetVideoDeviceIndex(7);   // no such camera: nothing to build
    EXPECT_FALSE(cap->StartRecord());
    EXPECT_EQ(events["Error"], 2);
    EXPECT_FALSE(cap->Recording());
    EXPECT_FALSE(std::filesystem::exists(dir.file("Main_norun.mp4")));
}

TEST_F(RecordTest, StopRecordWithoutARecordingStopsThePreviewOnly) {
    microphones(Mic());
    makeRecorder(dir.file("Main_none.mp4"));
    ASSERT_TRUE(cap->StartPreview());
    ASSERT_TRUE(framesFlow(2));
    cap->StopRecord();
    EXPECT_FALSE(cap->Previewing());
    EXPECT_EQ(filterNames().size(), 1u);
    EXPECT_EQ(events["StopRecord"] + events["StopPreview"], 0) << "no stop event without a recording";
    EXPECT_TRUE(stamps.empty());
    ASSERT_TRUE(cap->StartPreview()) << "users restart the preview";
}

// The main window's road: a preview at one size, then the recording size chosen and the recording
// started; the camera must deliver frames of the new size.
TEST_F(RecordTest, ARecordingAtAnotherSizeThanThePreviewBeforeGetsItsFrames) {
    realTime();
    microphones(Mic());
    const std::string file = dir.file("Main_resized.mp4");
    makeRecorder(file);
    cap->StartPreview();
    ASSERT_TRUE(waitFor([&] { return events["StartPreview"] == 1; }));
    ASSERT_TRUE(cap->setVideoSize(1280, 720, "MJPG"));
    cap->StopPreview();
    ASSERT_TRUE(cap->StartRecord());
    ASSERT_TRUE(waitFor([&] { return events["StartRecord"] == 1; }));
    pumpFor(500);
    cap->StopRecord();
    const MediaProbe p = probeMediaFile(file, 10);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.width, 1280);
    EXPECT_EQ(p.height, 720);
}

// ---- files that cannot be written -------------------------------------------------------------

TEST_F(RecordTest, ADiskThatFillsPartWayIsToldOnceAndTheFileKeepsWhatWasWritten) {
    realTime();
    microphones(Mic());
    test_support::SmallDisk disk(dir.path / "disk", 640 * 1024);
    const std::string file = disk.file("Main_full.mp4");
    makeRecorder(file);
    bool recordingWhenTold = false;
    cap->OnError = [&](TCustomVideoCap* c) { ++events["Error"], recordingWhenTold = c->Recording(); };
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(waitFor([&] { return events["Error"] == 1; }, 15000)) << "the failure is told without a stop";
    EXPECT_TRUE(recordingWhenTold) << "while the recording state stands, so that the owner ends it";
    const size_t frameEvents = stamps.size();
    pumpFor(300);
    EXPECT_EQ(stamps.size(), frameEvents) << "the encoder asks for no more frames";
    cap->StopRecord();
    EXPECT_EQ(events["Error"], 1) << "told once";
    EXPECT_EQ(events["StopRecord"], 1);
    EXPECT_EQ(mics->openCount(), 0) << "the microphone is free again";
    disk.release();
    const MediaProbe p = probeMediaFile(file, 3);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_GT(p.videoDuration, 0.5) << "what was written before the disk filled plays";
    EXPECT_EQ(p.audioCodec, "aac");
    record_test::expectUprightTestPage(p);
}

TEST_F(RecordTest, AStopWhoseEndCannotBeWrittenIsTold) {
    realTime();
    test_support::SmallDisk disk(dir.path / "disk", 8 << 20);
    makeRecorder(disk.file("Main_end.mp4"));
    ASSERT_TRUE(startRecording());
    // a few frames, less than one fragment: nothing is on the disk but the header
    ASSERT_TRUE(waitFor([&] { return stamps.size() >= 3; }));
    disk.fill();
    cap->StopRecord();
    EXPECT_EQ(events["Error"], 1) << "the lost end of the file is told";
    EXPECT_EQ(events["StopRecord"], 1);
    EXPECT_FALSE(cap->Recording());
}

TEST_F(RecordTest, AnEncoderThatCannotStartFreesTheMicrophoneAndLeavesNoFile) {
    microphones(Mic());
    test_support::SmallDisk disk(dir.path / "disk", 1 << 20);
    disk.fill();
    const std::string file = disk.file("Main_nospace.mp4");
    makeRecorder(file);
    ASSERT_TRUE(startRecordingThatFails());
    EXPECT_EQ(mics->openCount(), 0) << "the microphone is free again";
    EXPECT_FALSE(std::filesystem::exists(file)) << "no empty file stays";
    cap->StopRecord();
    EXPECT_EQ(events["Error"], 1);
}

// ---- a recording process that is killed -------------------------------------------------------

namespace {
constexpr const char* kKilledFileVariable = "LUMI_TEST_KILLED_RECORDING";
}  // namespace

// The child of the test below: records with sound into the file it is given, says so on its
// output, and goes on until it is killed (at most half a minute).
TEST_F(RecordTest, ChildThatRecordsUntilKilled) {
    const char* file = std::getenv(kKilledFileVariable);
    if (!file) GTEST_SKIP() << "runs only as the child of the kill test";
    realTime();
    microphones(Mic());
    makeRecorder(file);
    ASSERT_TRUE(startRecording());
    std::printf("\nrecording started\n");
    std::fflush(stdout);
    pumpFor(30000);
}

TEST_F(RecordTest, ARecordingKilledPartWayPlaysUpToShortlyBeforeTheKill) {
    const std::string file = dir.file("Main_killed.mp4");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // Everything the child needs is made before the fork: after it only exec follows.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=RecordTest.ChildThatRecordsUntilKilled";
    std::vector<std::string> envText{std::string(kKilledFileVariable) + "=" + file};
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    std::vector<char*> env, args{const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    for (std::string& e : envText) env.push_back(e.data());
    env.push_back(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execve(self.c_str(), args.data(), env.data());
        ::_exit(127);
    }
    ::close(out[1]);
    struct Reaper {   // the child never outlives the test, whatever fails
        pid_t pid;
        int fd;
        ~Reaper() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            ::close(fd);
        }
    } reaper{child, out[0]};
    // Wait for its word that the encoder runs (at most 20 s).
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (said.find("recording started") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char buf[512];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        said.append(buf, size_t(n));
    }
    ASSERT_NE(said.find("recording started"), std::string::npos) << said;
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    const double ranFor = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was still recording";

    const MediaProbe p = probeMediaFile(file, 3);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.videoCodec, "mpeg4");
    EXPECT_EQ(p.audioCodec, "aac");
    EXPECT_GE(p.videoDuration, ranFor - 2.0) << "the picture up to within two seconds of the kill";
    EXPECT_GE(p.audioDuration, ranFor - 2.0) << "the sound up to within two seconds of the kill";
    EXPECT_TRUE(p.videoStampsIncrease);
    record_test::expectUprightTestPage(p);
}
