#pragma once
// Sound input: the devices that record sound, opened with a PCM format, fed with buffers that come
// back full through a callback on the device's own thread (the driver thread).
//
// Devices are numbered 0..count-1 in the order of audioInputDevices() (real ALSA capture cards
// first, then the virtual microphones); device -1 is the default device (the first one).
// A buffer added to a started device is filled and handed back with WaveMessage::Data; the
// callback may add the buffer again from inside itself.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace plat::record {

// Result codes of the wave-in calls (0 = success).
enum WaveResult : int {
    kWaveOk = 0,
    kWaveError = 1,          // unspecified error
    kWaveBadDevice = 2,      // no such device
    kWaveAllocated = 4,      // device busy
    kWaveInvalidHandle = 5,
    kWaveNoDriver = 6,
    kWaveNoMemory = 7,
    kWaveBadFormat = 32,     // format not supported
    kWaveStillRecording = 33,
    kWaveUnprepared = 34,
};

// Text of a result code, for messages ("The specified device is not ready" style).
std::string waveErrorText(int code);

struct WaveFormat {
    uint16_t channels = 2;
    uint32_t samplesPerSec = 44100;
    uint32_t avgBytesPerSec = 44100 * 4;
    uint16_t blockAlign = 4;
    uint16_t bitsPerSample = 16;   // 8 (unsigned) or 16 (signed little-endian)
};

// One buffer handed to a device. The caller owns the memory and the header; both must stay put
// while the header is prepared.
struct WaveBuffer {
    uint8_t* data = nullptr;
    uint32_t bufferLength = 0;
    uint32_t bytesRecorded = 0;
    bool prepared = false;
    bool queued = false;           // with the device, not yet returned
    bool done = false;             // returned by the device
};

enum class WaveMessage { Open, Close, Data };

class WaveInDevice;
// Called on the driver thread (Open and Close may also come from the thread that opens or closes).
using WaveCallback = std::function<void(WaveInDevice& dev, WaveMessage msg, WaveBuffer* buffer)>;

// An opened device. Destroying it closes it (reset first).
class WaveInDevice {
public:
    virtual ~WaveInDevice() = default;
    virtual int prepare(WaveBuffer& b) = 0;
    virtual int unprepare(WaveBuffer& b) = 0;
    virtual int addBuffer(WaveBuffer& b) = 0;     // also from inside the callback
    virtual int start() = 0;
    virtual int reset() = 0;   // stops and returns every queued buffer (Data, possibly 0 bytes)
    virtual int close() = 0;   // kWaveStillRecording while buffers are queued; Close message
};

// A family of devices (ALSA, virtual microphones).
class WaveInBackend {
public:
    virtual ~WaveInBackend() = default;
    virtual int deviceCount() = 0;
    virtual std::string deviceName(int index) = 0;      // full name
    virtual int queryFormat(int index, const WaveFormat& f) = 0;
    virtual int open(int index, const WaveFormat& f, WaveCallback cb,
                     std::unique_ptr<WaveInDevice>& out) = 0;
};

// The device list as the wave-in calls see it.
int waveInDeviceCount();
std::string waveInDeviceName(int device);   // cut to 31 characters (bytes, whole UTF-8 characters)

// Opens device (-1: the default). queryOnly checks the format and opens nothing.
int waveInOpen(std::unique_ptr<WaveInDevice>& out, int device, const WaveFormat& f, WaveCallback cb,
               bool queryOnly = false);

// Fills blockAlign and avgBytesPerSec from channels, rate and bits (block alignment at least 1).
WaveFormat makeWaveFormat(int channels, int sampleRate, int bitsPerSample);

} // namespace plat::record
