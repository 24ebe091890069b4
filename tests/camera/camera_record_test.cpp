// A camera recording end to end without the camera control: the virtual camera's RGB24 frames
// (bottom row first) pass a sample grabber whose copies are handed to the main thread as the
// control does it, the encoder reads them in its frame event under the copy's lock, and the sound
// comes from the virtual microphone through "wavecapture". The file must show the test page
// upright (its red quadrant top left) with AAC sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "camera/WaveCapture.h"
#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/media/capture/devices.h"
#include "platform/media/capture/filters.h"
#include "platform/media/capture/graph.h"
#include "platform/media/record/audio_devices.h"
#include "platform/media/record/encoder.h"
#include "platform/media/record/frame_source.h"
#include "support/media/media_probe.h"
#include "platform/media/record/virtual_microphone.h"
#include "record_test_util.h"

using namespace plat::capture;
using namespace plat::record;
using namespace test_media;

namespace {

// The grabber's side: one copy per request, under the lock; the main thread is told by a post.
struct CopyCallback : GrabberCallback {
    std::mutex lock;
    std::vector<uint8_t> buffer;
    std::atomic<bool> enable{false};
    std::atomic<bool> frameFlag{false};   // main thread only in the control; atomic here for the test
    Result bufferCB(double, uint8_t* data, long len) override
    {
        if (enable.exchange(false)) {
            {
                std::lock_guard lk(lock);
                buffer.assign(data, data + len);
            }
            plat::core::Dispatcher::main().post([this] {   // the "copy ready" message
                std::lock_guard lk(lock);
                frameFlag = true;
                enable = true;
            }, this);
        }
        return kOk;
    }
};

} // namespace

TEST(CameraRecording, VirtualCameraAndMicrophoneToAnUprightFile)
{
    plat::core::Dispatcher::main().bindToCurrentThread();
    VirtualMicrophones mics;
    ScopedAudioBackends useMics({&mics});

    auto cams = enumerateDevices(DeviceCategory::VideoInput);
    ASSERT_FALSE(cams.empty());
    FilterPtr cam = cams.back()->bindFilter();   // the virtual camera comes after real ones
    ASSERT_TRUE(cam);
    auto graph = std::make_shared<FilterGraph>();
    ASSERT_TRUE(succeeded(graph->addFilter(cam, "Video Capture")));
    CaptureGraphBuilder builder;
    builder.setFiltergraph(graph);
    StreamConfig* sc = builder.findStreamConfig(major::video(), *cam);
    ASSERT_TRUE(sc);
    MediaType rgb;
    StreamCaps caps;
    bool found = false;
    for (int i = 0; i < sc->capabilityCount() && !found; ++i)
        found = sc->capability(i, rgb, caps) && rgb.subType == subtype::RGB24();
    ASSERT_TRUE(found);
    ASSERT_TRUE(succeeded(sc->setFormat(rgb)));
    const int W = rgb.bmi.width, H = std::abs(rgb.bmi.height);
    auto grabber = std::make_shared<SampleGrabber>();
    CopyCallback cb;
    grabber->setCallback(&cb, 1);
    ASSERT_TRUE(succeeded(graph->addFilter(grabber, "Grabber")));
    ASSERT_TRUE(succeeded(graph->connect(*findFreePin(*cam, PinDirection::Output), *findFreePin(*grabber, PinDirection::Input))));

    Encoder enc;
    ASSERT_TRUE(enc.loadLibraries("libav"));
    registerFrameInput();
    RegisterWaveCapture();
    FrameSource ffia;
    uint64_t recStart = 0;
    ffia.onReadFrameBmp = [&](FrameSource&, uint8_t* data, FrameInfo& info) {
        if (info.timeStamp == 0)
            recStart = plat::core::tickMs();
        if (cb.frameFlag) {
            std::lock_guard lk(cb.lock);
            std::memcpy(data, cb.buffer.data(), std::min(cb.buffer.size(), size_t(info.bytesPerFrame)));
            cb.frameFlag = false;
        }
        info.timeStamp = int64_t(plat::core::tickMs() - recStart) * 1000;
        return 0;
    };
    record_test::ScratchDir dir("camrec");
    std::string file = dir.file("Main_camera.mp4");
    std::string size = std::to_string(W) + "x" + std::to_string(H);
    ASSERT_EQ(enc.addTask(ffia.idText(), "-f frameinput -input_type bmp -pix_fmt bgr24 -r 30/1 -s " + size), 0) << enc.lastError();
    ASSERT_GE(enc.addInput(0, "-1", "-f wavecapture -ar 8000 -ac 2 -sample_fmt s16"), 0) << enc.lastError();
    ASSERT_GE(enc.setOutput(0, file, "-c:v mpeg4 -b:v 3000k -c:a aac -strict experimental -b:a 128k -ar 44100 -r 20/1 -s " + size
                                         + " -vsync -1 -map 0:0 -map 1:0"), 0) << enc.lastError();
    cb.enable = true;
    ASSERT_TRUE(succeeded(graph->run()));
    // the encoder starts with the first frame copy
    plat::core::Dispatcher::main().pumpWhile([&] { return !cb.frameFlag; });
    ASSERT_TRUE(enc.start(1));
    auto t0 = std::chrono::steady_clock::now();
    auto end = t0 + std::chrono::milliseconds(2000);
    plat::core::Dispatcher::main().pumpWhile([&] { return std::chrono::steady_clock::now() < end; });
    EXPECT_TRUE(enc.stop(true)) << enc.lastError();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    graph->stop();
    plat::core::Dispatcher::main().cancelOwner(&cb);

    MediaProbe p = probeMediaFile(file, 5);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.videoCodec, "mpeg4");
    EXPECT_EQ(p.width, W);
    EXPECT_EQ(p.height, H);
    EXPECT_NEAR(p.frameRate, 20, 0.01);
    EXPECT_EQ(p.audioCodec, "aac");
    EXPECT_EQ(p.sampleRate, 44100);
    EXPECT_EQ(p.channels, 2);
    EXPECT_NEAR(p.duration, wall, 0.4);
    record_test::expectUprightTestPage(p);
}
