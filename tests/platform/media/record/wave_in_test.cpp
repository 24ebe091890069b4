// Sound input: the device list, opening, the buffer queue on the driver thread, and faults.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/record/audio_devices.h"
#include "platform/media/record/mixer.h"
#include "platform/media/record/virtual_microphone.h"
#include "platform/media/record/wave_in.h"
#include "support/stand_ins/mixer.h"

using namespace plat::record;

namespace {

// Collects what the callback saw.
struct Recorder {
    // Guards the vectors below: the callback fills them on the driver thread while the test thread
    // reads them. Since the mutex is not recursive, nothing called with it held may lead back into
    // the callback on the same thread.
    std::mutex m;
    std::vector<WaveMessage> messages;
    std::vector<int16_t> samples;      // first channel of every returned buffer
    std::vector<std::thread::id> threads;
    bool requeue = false;
    // The returned callback captures this, so the Recorder must outlive the device. The tests
    // declare it before the device pointer, which makes the device go first.
    WaveCallback callback()
    {
        return [this](WaveInDevice& dev, WaveMessage msg, WaveBuffer* b) {
            std::lock_guard lk(m);
            messages.push_back(msg);
            threads.push_back(std::this_thread::get_id());
            if (msg == WaveMessage::Data && b) {
                // Steps one stereo 16-bit frame (4 bytes) at a time and joins the first two bytes
                // low byte first. A full 400-byte buffer gives 100 samples; an empty one, or a
                // partial frame at the end, gives none.
                for (uint32_t i = 0; i + 3 < b->bytesRecorded; i += 4)
                    samples.push_back(int16_t(b->data[i] | (b->data[i + 1] << 8)));
                // A buffer handed back by reset() carries 0 bytes and is not queued again. Without
                // that check, reset() would see its buffers return to the queue it is emptying.
                if (requeue && b->bytesRecorded)
                    dev.addBuffer(*b);
            }
        };
    }
    // Takes the mutex itself, so it must not be called while the test already holds rec.m.
    int count(WaveMessage w)
    {
        std::lock_guard lk(m);
        return int(std::count(messages.begin(), messages.end(), w));
    }
};

// Two headers, each pointing into its own block in mem. A copy would still point at the original's
// memory, and the object must live as long as the device may write to it.
struct Buffers {
    std::vector<uint8_t> mem[2];
    WaveBuffer hdr[2];
    explicit Buffers(uint32_t len)
    {
        for (int i = 0; i < 2; ++i) {
            mem[i].assign(len, 0xEE);
            hdr[i].data = mem[i].data();
            hdr[i].bufferLength = len;
        }
    }
};

// With pacing off, buffers are filled when the test calls produce(), not by the clock. The Counter
// signal rises by one per frame, so a lost or repeated frame shows up as a jump.
VirtualMicSettings unpaced(MicSignal s = MicSignal::Counter)
{
    VirtualMicSettings v;
    v.paced = false;
    v.signal = s;
    return v;
}

} // namespace

TEST(WaveIn, DeviceListNamesAndOrder)
{
    VirtualMicSettings s;
    s.count = 2;
    s.name = "A microphone with a very long product name";
    VirtualMicrophones mics(s);
    VirtualMicrophones korean({1, "마이크 배열 (고음질 오디오 장치)", true});
    // Device indexes run through the backends in this order: 0 and 1 are from mics, 2 is from
    // korean.
    ScopedAudioBackends scope({&mics, &korean});
    EXPECT_EQ(waveInDeviceCount(), 3);
    auto full = audioInputDevices();
    ASSERT_EQ(full.size(), 3u);
    EXPECT_EQ(full[0], s.name);
    EXPECT_EQ(full[1], s.name + " 2");
    // The short name is limited to 31 bytes, which cuts off the " 2" suffix, so both devices share
    // one short name and only the full list tells them apart.
    EXPECT_EQ(waveInDeviceName(0), s.name.substr(0, 31));
    EXPECT_EQ(waveInDeviceName(1), s.name.substr(0, 31));
    // a UTF-8 name is cut at a character boundary, never inside one
    std::string k = waveInDeviceName(2);
    EXPECT_LE(k.size(), 31u);
    EXPECT_EQ(full[2].compare(0, k.size(), k), 0);
    // UTF-8 continuation bytes have the form 10xxxxxx, so the first byte left out must not match
    // that pattern.
    EXPECT_NE(static_cast<unsigned char>(full[2][k.size()]) & 0xC0, 0x80);
    EXPECT_EQ(waveInDeviceName(3), "");
    EXPECT_EQ(waveInDeviceName(-1), "");
}

TEST(WaveIn, OpenRefusals)
{
    VirtualMicrophones none({0});
    {
        ScopedAudioBackends scope({&none});
        std::unique_ptr<WaveInDevice> dev;
        // Index -1 asks for the default device, which still fails when there are no devices at
        // all.
        EXPECT_EQ(waveInOpen(dev, -1, makeWaveFormat(2, 8000, 16), nullptr), kWaveBadDevice);
        EXPECT_FALSE(dev);
    }
    VirtualMicrophones mics(unpaced());
    ScopedAudioBackends scope({&mics});
    std::unique_ptr<WaveInDevice> dev;
    EXPECT_EQ(waveInOpen(dev, 1, makeWaveFormat(2, 8000, 16), nullptr), kWaveBadDevice);
    // The last argument turns the call into a query that only checks the device and format.
    EXPECT_EQ(waveInOpen(dev, 0, makeWaveFormat(2, 8000, 24), nullptr, true), kWaveBadFormat);
    EXPECT_EQ(waveInOpen(dev, -1, makeWaveFormat(2, 8000, 16), nullptr, true), kWaveOk);
    EXPECT_FALSE(dev);   // a query opens nothing
    EXPECT_EQ(mics.openCount(), 0);
    EXPECT_FALSE(waveErrorText(kWaveBadFormat).empty());
    EXPECT_NE(waveErrorText(kWaveBadFormat), waveErrorText(kWaveBadDevice));
}

TEST(WaveIn, FormatBlockAlignment)
{
    EXPECT_EQ(makeWaveFormat(2, 8000, 16).blockAlign, 4);
    // 8000 frames a second times 4 bytes a frame is 32000.
    EXPECT_EQ(makeWaveFormat(2, 8000, 16).avgBytesPerSec, 32000u);
    EXPECT_EQ(makeWaveFormat(2, 8000, 8).blockAlign, 2);
    // 1 channel times 4 bits is half a byte, which integer division turns into 0.
    EXPECT_EQ(makeWaveFormat(1, 8000, 4).blockAlign, 1);   // quotient 0 gives 1
}

TEST(WaveIn, BuffersComeBackInOrderOnTheDriverThread)
{
    VirtualMicrophones mics(unpaced());
    ScopedAudioBackends scope({&mics});
    Recorder rec;
    rec.requeue = true;
    Buffers bufs(400);   // 100 stereo frames each
    std::unique_ptr<WaveInDevice> dev;
    ASSERT_EQ(waveInOpen(dev, -1, makeWaveFormat(2, 8000, 16), rec.callback()), kWaveOk);
    EXPECT_EQ(dev->addBuffer(bufs.hdr[0]), kWaveUnprepared);
    for (auto& h : bufs.hdr) {
        ASSERT_EQ(dev->prepare(h), kWaveOk);
        ASSERT_EQ(dev->addBuffer(h), kWaveOk);
    }
    // nothing is recorded before start
    EXPECT_EQ(mics.produce(1), 0);
    ASSERT_EQ(dev->start(), kWaveOk);
    // Two buffers serve six fills, each going round three times through the callback's
    // addBuffer().
    EXPECT_EQ(mics.produce(6), 6);   // the callback re-queues, so every buffer is used
    // Hands back the two buffers still queued; they are empty, so they add no samples to the 600
    // expected from 6 fills of 100 frames.
    ASSERT_EQ(dev->reset(), kWaveOk);
    EXPECT_EQ(dev->close(), kWaveOk);
    std::lock_guard lk(rec.m);
    ASSERT_EQ(rec.samples.size(), 600u);
    // The cast back to int16_t keeps the difference at 1 even where the counter wraps from 32767
    // to -32768.
    for (size_t i = 1; i < rec.samples.size(); ++i)
        ASSERT_EQ(int16_t(rec.samples[i] - rec.samples[i - 1]), 1) << "gap at " << i;
    EXPECT_EQ(rec.messages.front(), WaveMessage::Open);
    EXPECT_EQ(rec.messages.back(), WaveMessage::Close);
    // Open and Close were recorded too, so they must also arrive off the test thread.
    for (auto id : rec.threads)
        EXPECT_NE(id, std::this_thread::get_id());
}

TEST(WaveIn, ResetReturnsQueuedBuffersAndCloseRefusesWhileQueued)
{
    VirtualMicrophones mics(unpaced());
    ScopedAudioBackends scope({&mics});
    Recorder rec;
    Buffers bufs(400);
    std::unique_ptr<WaveInDevice> dev;
    ASSERT_EQ(waveInOpen(dev, 0, makeWaveFormat(2, 8000, 16), rec.callback()), kWaveOk);
    for (auto& h : bufs.hdr) {
        dev->prepare(h);
        dev->addBuffer(h);
    }
    dev->start();
    // A refused close leaves the device open, so the calls after it still work on it.
    EXPECT_EQ(dev->close(), kWaveStillRecording);
    EXPECT_EQ(dev->unprepare(bufs.hdr[0]), kWaveStillRecording);
    EXPECT_EQ(dev->reset(), kWaveOk);
    // Read straight after reset(), so both buffers must have been delivered before reset()
    // returned.
    EXPECT_EQ(rec.count(WaveMessage::Data), 2);
    EXPECT_EQ(bufs.hdr[0].bytesRecorded, 0u);
    EXPECT_TRUE(bufs.hdr[1].done);
    EXPECT_EQ(dev->close(), kWaveOk);
    EXPECT_EQ(rec.count(WaveMessage::Close), 1);
    // Closing ends the handle but not the object, so a second call is answered with an error code.
    EXPECT_EQ(dev->close(), kWaveInvalidHandle);
}

TEST(WaveIn, DataWithoutAQueuedBufferIsDropped)
{
    VirtualMicrophones mics(unpaced());
    ScopedAudioBackends scope({&mics});
    Recorder rec;
    Buffers bufs(400);
    std::unique_ptr<WaveInDevice> dev;
    ASSERT_EQ(waveInOpen(dev, 0, makeWaveFormat(2, 8000, 16), rec.callback()), kWaveOk);
    dev->prepare(bufs.hdr[0]);
    dev->addBuffer(bufs.hdr[0]);
    dev->start();
    // One buffer is queued and this Recorder does not re-queue, so only the first of three periods
    // finds a place. The signal runs on regardless: 3 times 100 frames makes 300.
    EXPECT_EQ(mics.produce(3), 1);
    EXPECT_EQ(mics.samplesProduced(), 300);
    // The buffer is queued again without another prepare(); its preparation outlasts one use.
    dev->addBuffer(bufs.hdr[0]);
    EXPECT_EQ(mics.produce(1), 1);
    std::lock_guard lk(rec.m);
    ASSERT_EQ(rec.samples.size(), 200u);
    // The first buffer held 0 to 99 and frames 100 to 299 were dropped, so the second begins at
    // 300.
    EXPECT_EQ(rec.samples[100], 300);   // 200 samples were lost in between
}

TEST(WaveIn, InjectedFaultsAndDeviceLoss)
{
    struct Row {
        // A pointer to member lets each row set a different fault field through the same loop
        // body.
        int VirtualMicSettings::*field;
        int stage;   // 0 open, 1 prepare, 2 add, 3 start
    } rows[] = {{&VirtualMicSettings::failOpen, 0}, {&VirtualMicSettings::failPrepare, 1},
                {&VirtualMicSettings::failAdd, 2}, {&VirtualMicSettings::failStart, 3}};
    for (const Row& r : rows) {
        VirtualMicSettings s = unpaced();
        s.*r.field = kWaveNoMemory;
        VirtualMicrophones mics(s);
        ScopedAudioBackends scope({&mics});
        Buffers bufs(400);
        std::unique_ptr<WaveInDevice> dev;
        int res = waveInOpen(dev, 0, makeWaveFormat(2, 8000, 16), nullptr);
        if (r.stage == 0) {
            EXPECT_EQ(res, kWaveNoMemory);
            continue;
        }
        ASSERT_EQ(res, kWaveOk);
        int p = dev->prepare(bufs.hdr[0]);
        // A failed prepare is carried over into a, so addBuffer() is not tried on an unprepared
        // header.
        int a = p == kWaveOk ? dev->addBuffer(bufs.hdr[0]) : p;
        int st = dev->start();
        // Picks the result of the stage under test; the results of the other stages are not
        // checked.
        EXPECT_EQ(r.stage == 1 ? p : r.stage == 2 ? a : st, kWaveNoMemory) << r.stage;
    }

    VirtualMicSettings s = unpaced();
    s.loseAfterBuffers = 1;
    VirtualMicrophones mics(s);
    ScopedAudioBackends scope({&mics});
    Recorder rec;
    rec.requeue = true;
    Buffers bufs(400);
    std::unique_ptr<WaveInDevice> dev;
    ASSERT_EQ(waveInOpen(dev, 0, makeWaveFormat(2, 8000, 16), rec.callback()), kWaveOk);
    dev->prepare(bufs.hdr[0]);
    dev->addBuffer(bufs.hdr[0]);
    dev->start();
    // The device is lost after one buffer: a single Data message arrives despite the re-queueing,
    // then a Close that the test never asked for.
    mics.produce(3);
    EXPECT_EQ(rec.count(WaveMessage::Data), 1);
    EXPECT_EQ(rec.count(WaveMessage::Close), 1);
    EXPECT_EQ(dev->addBuffer(bufs.hdr[0]), kWaveInvalidHandle);
    dev.reset();   // the lost device goes without hanging
}

TEST(WaveIn, PacedToneArrivesInRealTime)
{
    VirtualMicrophones mics({1, "Mic", true, MicSignal::Tone});
    ScopedAudioBackends scope({&mics});
    Recorder rec;
    rec.requeue = true;
    Buffers bufs(1600);   // 50 ms at 8000 Hz stereo 16-bit
    std::unique_ptr<WaveInDevice> dev;
    ASSERT_EQ(waveInOpen(dev, -1, makeWaveFormat(2, 8000, 16), rec.callback()), kWaveOk);
    for (auto& h : bufs.hdr) {
        dev->prepare(h);
        dev->addBuffer(h);
    }
    // Taken before start(), so the measured time covers the whole recording.
    auto t0 = std::chrono::steady_clock::now();
    dev->start();
    while (rec.count(WaveMessage::Data) < 4)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(ms, 150);   // four buffers of 50 ms cannot come sooner than the sound lasts
    dev->reset();
    dev->close();
    // Locked only after reset() and close(), because their callbacks need this mutex on the driver
    // thread.
    std::lock_guard lk(rec.m);
    int16_t peak = 0;
    for (int16_t v : rec.samples)
        peak = std::max<int16_t>(peak, v);
    // A quarter of 32768 is 8192, which lies between the two limits.
    EXPECT_GT(peak, 7000);   // a quarter-scale sine
    EXPECT_LT(peak, 8300);
}

TEST(Mixer, FakeAndMachineWithoutCard)
{
    FakeMixer fake(2);
    {
        // Until this scope ends, systemMixer() returns the fake.
        ScopedMixer scope(fake);
        Mixer& m = systemMixer();
        ASSERT_EQ(m.count(), 2);
        // A volume above the range is accepted and clamped to 100, while an index past the last
        // mixer is refused.
        EXPECT_TRUE(m.setMasterVolume(1, 150));
        EXPECT_EQ(m.masterVolume(1), 100);
        EXPECT_TRUE(m.setMasterMute(0, true));
        EXPECT_TRUE(m.masterMuted(0));
        EXPECT_FALSE(m.setMasterVolume(2, 10));
    }
    // the real mixers: whatever the machine has, calls on a missing mixer fail cleanly
    Mixer& real = systemMixer();
    // count() is one past the last index, so it names a missing mixer even on a machine that has
    // none.
    EXPECT_FALSE(real.setMasterVolume(real.count(), 50));
    EXPECT_EQ(real.masterVolume(real.count()), -1);
}

// The microphone volume touches a card's recording control only: a card that only plays (its
// "Master" is the speakers) has no line, so the setting never changes or mutes the speakers.
TEST(Mixer, TheLineIsACaptureControlNeverAPlaybackOne)
{
    struct Case {
        const char* what;
        std::vector<MixerLineInfo> lines;
        // Index into lines, or -1 when no line qualifies.
        int chosen;
    };
    // The flag decides before the name: "Capture" wins over an earlier "Mic" when both have it,
    // but is passed over when its own flag is false.
    const Case cases[] = {
        {"playback only", {{"Master", false}, {"PCM", false}, {"Speaker", false}}, -1},
        {"Capture beside Master", {{"Master", false}, {"Mic", true}, {"Capture", true}}, 2},
        {"a USB microphone", {{"Master", false}, {"Mic", true}}, 1},
        {"a Capture without volume", {{"Capture", false}, {"Digital", true}}, 1},
        {"no controls", {}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recordingLineOf(c.lines), c.chosen) << c.what;
}

TEST(WaveIn, TestConfigurationShapesTheDefaultMicrophones)
{
    // the process-wide microphones are made on first use, from the virtual devices' INI file
    std::string path = testing::TempDir() + "/lumi-mics.ini";
    {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs("[Microphones]\nCount=3\nName=Desk Mic\n", f);
        std::fclose(f);
    }
    // Must be set before the first call to defaultVirtualMicrophones() in the process, since later
    // calls return the microphones already made.
    setenv("LUMI_VIRTUAL_DEVICES", path.c_str(), 1);
    VirtualMicrophones& mics = defaultVirtualMicrophones();
    unsetenv("LUMI_VIRTUAL_DEVICES");
    EXPECT_EQ(mics.deviceCount(), 3);
    // The first device keeps the plain name; index 2 is the third, hence the suffix 3.
    EXPECT_EQ(mics.deviceName(2), "Desk Mic 3");
    std::remove(path.c_str());
}
