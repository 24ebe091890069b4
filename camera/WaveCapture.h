#pragma once
// The "wavecapture" audio input of the recording encoder: records from a sound-input device into
// two alternating buffers; each filled buffer becomes one packet, queued on the device's driver
// thread and read on the encoder's thread. Data is dropped before the first read and while the
// pause flag is non-zero.
//
// Input name: the device number as decimal text ("-1": the default device). Options: "-ar",
// "-ac", "-sample_fmt", and the input's own "-bufsize" and "-pause_pointer" (the number of a
// registered pause flag, see plat::record::PauseFlag).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/record/audio_input.h"
#include "platform/media/record/wave_in.h"

extern const char* const WaveCaptureName;        // "wavecapture"
extern const char* const WaveCaptureLongName;
extern const char* const WaveCaptureClassName;   // "WaveCaptureFormat"
// The option table: sample_rate, channels, sample_fmt, bufsize, pause_pointer.
const std::vector<plat::record::InputOption>& WaveCaptureOptions();

enum TWaveCodecId { wcPcmU8, wcPcmS16LE };

// The private data of one opened input.
struct TWaveCaptureData {
    std::string OptionClass = WaveCaptureClassName;
    int32_t DeviceId = 0;
    int32_t SampleRate = 0;
    int32_t Channels = 0;
    int32_t BitsPerSample = 16;
    plat::record::SampleFormat SampleFmt = plat::record::SampleFormat::S16;
    TWaveCodecId CodecId = wcPcmS16LE;
    int32_t BufferSize = 0;
    int32_t FrameSize = 4096;
    plat::record::WaveFormat WaveFormat;
    std::unique_ptr<plat::record::WaveInDevice> WaveHandle;
    std::atomic<bool> HandleGone{false};     // the device closed itself (Close message)
    plat::record::WaveBuffer Headers[2];
    std::vector<uint8_t> Buffers[2];
    int NextBuffer = 0;                      // guarded by QueueLock
    std::mutex QueueLock;
    std::atomic<int> Started{0};
    std::atomic<int> Stopped{0};
    int64_t PausePointer = 0;                // number of the pause flag, 0 for none
    std::shared_ptr<std::atomic<int>> PauseFlag;
    std::mutex Mutex;
    std::condition_variable Event;           // manual reset: Signalled stays set until reset
    bool Signalled = false;
    bool Interrupted = false;                // the encoder is ending: a waiting read returns
    std::string SampleFormatText;
    std::deque<std::vector<uint8_t>> Queue;
    std::atomic<plat::record::AudioInputContext*> Context{nullptr};
};

int WaveCaptureReadHeader(TWaveCaptureData& s, plat::record::AudioInputContext& ctx);
int WaveCaptureReadPacket(TWaveCaptureData& s, std::vector<uint8_t>& packet);
int WaveCaptureReadClose(TWaveCaptureData& s);
// The device callback (driver thread).
void WaveInProc(TWaveCaptureData& s, plat::record::WaveInDevice& dev, plat::record::WaveMessage msg,
                plat::record::WaveBuffer* buffer);

// The input as the encoder sees it.
class TWaveCapture : public plat::record::AudioInput {
public:
    ~TWaveCapture() override;
    int readHeader(plat::record::AudioInputContext& ctx) override;
    int readPacket(std::vector<uint8_t>& packet) override;
    int readClose() override;
    plat::record::AudioStreamInfo streamInfo() const override;
    std::string className() const override { return WaveCaptureClassName; }
    void interrupt() override;
    TWaveCaptureData Data;
};

// Registers "wavecapture" with the encoder (after the libraries were loaded).
void RegisterWaveCapture();
