// The devices a user meets, in every edition: the built-in virtual camera is listed only when it
// is asked for (so a missing camera is told as missing), and the stand-in microphone records
// silence unless a test asks for its tone.
#include "videocap_fixture.h"

#include <condition_variable>
#include <mutex>

#include "platform/media/record/virtual_microphone.h"
#include "platform/media/record/wave_in.h"
#include "support/scoped_env.h"
#include "support/unit_filter.h"

using namespace videocap_test;

namespace {

// Before anything opens a microphone: nothing asks for the tone, as for a user.
struct NoToneAsked : ::testing::Environment {
    void SetUp() override {
        if (test_support::unitRuns(__FILE__)) ::unsetenv("LUMI_VIRTUAL_MIC_TONE");
    }
};
[[maybe_unused]] const auto* const kNoToneAsked = ::testing::AddGlobalTestEnvironment(new NoToneAsked);

using test_support::ScopedEnv;

// One buffer of 25 ms recorded from a sound-input device as the camera recording asks for it
// (8000 Hz, stereo, 16 bits); empty when the device cannot record.
std::vector<uint8_t> recordOneBuffer(int device) {
    using namespace plat::record;
    std::vector<uint8_t> data(800, 0x55);
    WaveBuffer b;
    b.data = data.data();
    b.bufferLength = uint32_t(data.size());
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::unique_ptr<WaveInDevice> dev;
    const auto cb = [&](WaveInDevice&, WaveMessage msg, WaveBuffer* wb) {
        if (msg != WaveMessage::Data || !wb) return;
        std::lock_guard<std::mutex> g(m);
        done = true;
        cv.notify_all();
    };
    if (waveInOpen(dev, device, makeWaveFormat(2, 8000, 16), cb) != kWaveOk) return {};
    if (dev->prepare(b) != kWaveOk || dev->addBuffer(b) != kWaveOk || dev->start() != kWaveOk) return {};
    {
        std::unique_lock<std::mutex> g(m);
        cv.wait_for(g, std::chrono::seconds(5), [&] { return done; });
    }
    dev->reset();
    dev->unprepare(b);
    dev->close();
    dev.reset();
    data.resize(b.bytesRecorded);
    return data;
}

}  // namespace

TEST_F(VideoCapTest, TheVirtualCameraIsListedOnlyWhenAskedForInEveryEdition) {
    struct Case {
        const char* asked;   // LUMI_VIRTUAL_CAMERA, nullptr: not set
        int listed;
    };
    const Case cases[] = {{nullptr, 0}, {"0", 0}, {"", 0}, {"1", 1}};
    for (TEdition e : kAllEditions)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(EditionName(e)) + ", asked: " + (c.asked ? c.asked : "(unset)"));
            ScopedEnv env("LUMI_VIRTUAL_CAMERA", c.asked);
            TCustomVideoCap camera(mainCameraType(e), e);
            int errors = 0;
            camera.OnError = [&](TCustomVideoCap*) { ++errors; };
            EXPECT_EQ(camera.Init(), c.listed > 0) << "no video device: Init says so";
            EXPECT_EQ(camera.VideoDeviceCount(), c.listed);
            camera.SetVideoDeviceIndex(0);
            EXPECT_EQ(camera.CaptureFilter() != nullptr, c.listed > 0);
            if (c.listed == 0) {
                EXPECT_FALSE(camera.StartPreview()) << "no test card instead of a camera";
                EXPECT_EQ(errors, 1);
            }
        }
}

TEST_F(VideoCapTest, TheStandInMicrophoneRecordsSilenceInEveryEdition) {
    using plat::record::MicSignal;
    for (TEdition e : kAllEditions) {
        SCOPED_TRACE(std::string(EditionName(e)));
        TCustomVideoCap camera(mainCameraType(e), e);
        camera.Init();
        int mic = -1;
        const TStringList list = camera.AudioDeviceList();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].Text.rfind("Virtual Microphone", 0) == 0) mic = int(i);
        ASSERT_GE(mic, 0) << "the stand-in microphone is listed";
        camera.SetAudioDeviceIndex(mic);
        ASSERT_EQ(camera.AudioDeviceIndex(), mic);
        const std::vector<uint8_t> sound = recordOneBuffer(camera.AudioDeviceIndex());
        ASSERT_FALSE(sound.empty());
        EXPECT_EQ(std::count(sound.begin(), sound.end(), 0), std::ptrdiff_t(sound.size())) << "silence, no tone";
    }
    EXPECT_EQ(plat::record::virtualMicSignalAsked(), MicSignal::Silence);
    ScopedEnv tone("LUMI_VIRTUAL_MIC_TONE", "1");
    EXPECT_EQ(plat::record::virtualMicSignalAsked(), MicSignal::Tone) << "a test asks for the tone";
}
