/*
 * Records sound from a wave-in device and hands it out as packets. WaveCaptureReadHeader checks
 * the options and opens the device with two buffers; WaveInProc then copies each filled one into
 * Queue on the driver thread and queues the next, while WaveCaptureReadPacket takes packets out or
 * waits on Event. Mutex guards Queue, Signalled and Interrupted, and QueueLock guards the buffer
 * turn. Stopped is the common end mark: the callback then does nothing more, and the reader gets
 * what is still queued and then kErrEof.
 */
#include "camera/WaveCapture.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/core/clock.h"
#include "platform/media/record/pause_flag.h"

using namespace plat::record;

const char* const WaveCaptureName = "wavecapture";
const char* const WaveCaptureLongName = "Wave capture using sound-input devices";
const char* const WaveCaptureClassName = "WaveCaptureFormat";

const std::vector<InputOption>& WaveCaptureOptions()
{
    // WaveCaptureReadHeader reads sample_fmt from the text results and the other four from the
    // integer results, so a new entry needs its own lookup there.
    static const std::vector<InputOption> table = {
        {"sample_rate", "set audio sampling rate (in Hz)", false, 44100, nullptr, 0, 2147483647},
        {"channels", "set number of audio channels", false, 2, nullptr, 0, 2147483647},
        {"sample_fmt", "set sample format", true, 0, "s16", 0, 0},
        {"bufsize", "waveIn buffer size", false, 4096, nullptr, 0, 2147483647},
        {"pause_pointer", "integer value of pause flag pointer", false, 0, nullptr, -2147483648LL, 2147483647},
    };
    return table;
}

namespace {

std::string format(const char* fmt, const std::string& s)
{
    // snprintf cuts the text to 511 characters and a terminator, so a long input name only
    // shortens the log line.
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, s.c_str());
    return buf;
}

std::string format(const char* fmt, long long v)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

void Log(TWaveCaptureData& s, int level, const std::string& text)
{
    // Loaded once, so that the check and the call use the same pointer. Without a context the text
    // is dropped.
    if (AudioInputContext* ctx = s.Context.load())
        ctx->log(level, text);
}

// Hands the next buffer to the device (from the opening thread and from the driver thread).
bool QueueBuffer(TWaveCaptureData& s, WaveInDevice* dev)
{
    if (!dev || s.HandleGone) {
        Log(s, kLogDebug, "WaveHandle is invalid.\n");
        return false;
    }
    // OpenDevice queues its second buffer after the device has started, when the driver thread may
    // already be here with the first. The lock keeps the two from handing over the same header.
    std::lock_guard lk(s.QueueLock);
    int r = dev->addBuffer(s.Headers[s.NextBuffer]);
    if (r != kWaveOk) {
        Log(s, kLogError, waveErrorText(r) + "\n");
        // A refused buffer ends the capture, since the device would otherwise run dry without the
        // reader learning of it.
        s.Stopped = 1;
        return false;
    }
    // The turn changes only after a success. OpenDevice queues 0 and then 1, which leaves 0 next,
    // the buffer that the device fills and returns first.
    s.NextBuffer = s.NextBuffer == 0 ? 1 : 0;
    return true;
}

// On false, part of the setup may remain; WaveCaptureReadHeader clears it through
// WaveCaptureReadClose.
bool OpenDevice(TWaveCaptureData& s)
{
    if (waveInDeviceCount() == 0) {
        Log(s, kLogError, "No wave audio recording devices found.\n");
        return false;
    }
    s.WaveFormat = makeWaveFormat(s.Channels, s.SampleRate, s.BitsPerSample);
    // Rounds down to whole blocks so that no sample is split between packets: with a blockAlign of
    // 4, a bufsize of 4098 gives 4098 / 4 * 4 = 4096.
    uint32_t len = uint32_t(s.BufferSize) / s.WaveFormat.blockAlign * s.WaveFormat.blockAlign;
    for (int i = 0; i < 2; ++i) {
        try {
            s.Buffers[i].assign(len, 0);
        } catch (const std::bad_alloc&) {
            Log(s, kLogError, "Error allocating wave buffer memory.\n");
            return false;
        }
        s.Headers[i] = WaveBuffer{};
        // The device writes through this pointer, so the vectors must not be resized or freed
        // while it holds the headers.
        s.Headers[i].data = s.Buffers[i].data();
        s.Headers[i].bufferLength = len;
    }
    // This first call has no callback and its handle is not kept; only its result counts, and a
    // refusal returns before WaveHandle is set.
    std::unique_ptr<WaveInDevice> none;
    int r = waveInOpen(none, s.DeviceId, s.WaveFormat, nullptr, true);
    if (r != kWaveOk) {
        Log(s, kLogError, waveErrorText(r) + "\n");
        return false;
    }
    // The callback keeps the address of s, so the data must stay in place until WaveHandle is
    // destroyed.
    TWaveCaptureData* self = &s;
    r = waveInOpen(s.WaveHandle, s.DeviceId, s.WaveFormat,
                   [self](WaveInDevice& dev, WaveMessage msg, WaveBuffer* b) { WaveInProc(*self, dev, msg, b); });
    if (r != kWaveOk) {
        Log(s, kLogError, waveErrorText(r) + "\n");
        return false;
    }
    for (auto& h : s.Headers) {
        r = s.WaveHandle->prepare(h);
        if (r != kWaveOk) {
            Log(s, kLogError, waveErrorText(r) + "\n");
            return false;
        }
    }
    s.NextBuffer = 0;
    // One buffer is with the device before it starts, so that recording has somewhere to go at
    // once; the second follows after the start.
    if (!QueueBuffer(s, s.WaveHandle.get()))
        return false;
    r = s.WaveHandle->start();
    if (r != kWaveOk) {
        Log(s, kLogError, waveErrorText(r) + "\n");
        return false;
    }
    return QueueBuffer(s, s.WaveHandle.get());
}

bool ParseInt(const std::string& text, int64_t& v)
{
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character it can't use, so the end check is what refuses "1x".
    // "-1" passes, and an empty text fails.
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

} // namespace

int WaveCaptureReadHeader(TWaveCaptureData& s, AudioInputContext& ctx)
{
    s.Context = &ctx;
    s.FrameSize = 4096;
    // the option table (defaults, ranges)
    std::map<std::string, int64_t> ints;
    std::map<std::string, std::string> strings;
    std::string err;
    if (!resolveOptions(WaveCaptureOptions(), ctx, ints, strings, err)) {
        Log(s, kLogError, err + "\n");
        WaveCaptureReadClose(s);
        return kErrInvalid;
    }
    s.SampleRate = int32_t(ints["sample_rate"]);
    s.Channels = int32_t(ints["channels"]);
    s.BufferSize = int32_t(ints["bufsize"]);
    s.PausePointer = ints["pause_pointer"];
    s.SampleFormatText = strings["sample_fmt"];

    int64_t dev = 0;
    // The range is checked before the cast to 32 bits, so 2147483648 is refused instead of
    // wrapping to a negative device number.
    if (!ParseInt(ctx.inputName, dev) || dev < INT32_MIN || dev > INT32_MAX) {
        Log(s, kLogError, format("Invalid device identifier: \"%s\"\n", ctx.inputName));
        WaveCaptureReadClose(s);
        return kErrInvalid;
    }
    s.DeviceId = int32_t(dev);
    if (s.SampleFormatText.empty()) {
        s.SampleFmt = SampleFormat::S16;
    } else {
        s.SampleFmt = sampleFormatByName(s.SampleFormatText);
        if (s.SampleFmt != SampleFormat::U8 && s.SampleFmt != SampleFormat::S16) {
            Log(s, kLogError, format("Invalid sample format: \"%s\", it should be u8 or s16\n", s.SampleFormatText));
            WaveCaptureReadClose(s);
            return kErrInvalid;
        }
    }
    s.BitsPerSample = s.SampleFmt == SampleFormat::U8 ? 8 : 16;
    s.CodecId = s.SampleFmt == SampleFormat::U8 ? wcPcmU8 : wcPcmS16LE;
    // A buffer size of 0 falls back to the default, while a rate or channel count of 0 is refused
    // below.
    if (s.BufferSize < 1)
        s.BufferSize = 4096;
    if (s.SampleRate <= 0) {
        Log(s, kLogError, format("Invalid sample rate %d\n", s.SampleRate));
        WaveCaptureReadClose(s);
        return kErrInvalid;
    }
    if (s.Channels <= 0) {
        Log(s, kLogError, format("Invalid channels %d\n", s.Channels));
        WaveCaptureReadClose(s);
        return kErrInvalid;
    }
    // the pause flag is named by its registered number, never by an address
    if (s.PausePointer != 0) {
        // The shared pointer keeps the flag alive while the driver thread reads it.
        s.PauseFlag = PauseFlag::find(s.PausePointer);
        if (!s.PauseFlag) {
            Log(s, kLogError, format("Invalid pause flag %lld\n", s.PausePointer));
            WaveCaptureReadClose(s);
            return kErrInvalid;
        }
    }
    if (!OpenDevice(s)) {
        WaveCaptureReadClose(s);
        return kErrIo;
    }
    Log(s, kLogInfo, "ready for recording...\n");
    return 0;
}

void WaveInProc(TWaveCaptureData& s, WaveInDevice& dev, WaveMessage msg, WaveBuffer* buffer)
{
    // WaveCaptureReadClose sets Stopped before it resets the device, so buffers given back by the
    // reset are neither queued as packets nor handed to the device again.
    if (s.Stopped)
        return;
    switch (msg) {
    case WaveMessage::Open:
        Log(s, kLogInfo, "waveIn device opened.\n");
        return;
    case WaveMessage::Close:
        Log(s, kLogInfo, "waveIn device closed.\n");
        // Tells WaveCaptureReadClose to skip reset and close on a device that has already closed
        // itself.
        s.HandleGone = true;
        s.Stopped = 1;
        {
            std::lock_guard lk(s.Mutex);
            s.Signalled = true;   // a waiting reader sees the end at once
        }
        s.Event.notify_all();
        return;
    case WaveMessage::Data:
        break;
    }
    uint32_t n = buffer ? buffer->bytesRecorded : 0;
    if (n > 0) {
        if (!s.Started) {
            Log(s, kLogDebug, format("not started, skip wave data %d bytes\n", (long long)n));
        } else if (!s.PauseFlag || s.PauseFlag->load() == 0) {
            std::lock_guard lk(s.Mutex);
            try {
                // The bytes are copied because the same buffer goes back to the device and is
                // overwritten.
                s.Queue.emplace_back(buffer->data, buffer->data + n);
            } catch (const std::bad_alloc&) {
                Log(s, kLogError, "av_new_packet() error\n");
                s.Stopped = 1;
                s.Signalled = true;
                s.Event.notify_all();
                return;
            }
            s.Signalled = true;
            s.Event.notify_all();
        }
        // paused: dropped
    }
    // Reached also when the data was empty, skipped or dropped in a pause, because without a new
    // buffer the device would soon have none to fill. The Mutex is released by now.
    QueueBuffer(s, &dev);
}

int WaveCaptureReadPacket(TWaveCaptureData& s, std::vector<uint8_t>& packet)
{
    // Opens the gate for WaveInProc, which drops data until the first read.
    s.Started = 1;
    while (true) {
        {
            std::lock_guard lk(s.Mutex);
            if (!s.Queue.empty()) {
                packet = std::move(s.Queue.front());
                s.Queue.pop_front();
                // More packets may still be queued; that is fine, since each round looks at Queue
                // before it waits.
                s.Signalled = false;
                return int(packet.size());
            }
            // Cleared under the lock that found Queue empty, so a packet arriving later sets it
            // again and the wait below sees it.
            s.Signalled = false;
        }
        // packets still queued when the input stopped were returned above; now the end
        if (s.Stopped)
            return kErrEof;
        AudioInputContext* ctx = s.Context.load();
        if (ctx && ctx->nonBlocking) {
            Log(s, kLogDebug, "non-block, need read again\n");
            return kErrAgain;
        }
        // wait for the event at most 1000 ms of the clock in force
        uint64_t deadline = plat::core::tickMs() + 1000;
        std::unique_lock lk(s.Mutex);
        while (!s.Signalled && !s.Stopped && !s.Interrupted) {
            uint64_t now = plat::core::tickMs();
            if (now >= deadline)
                break;
            // Waits in slices of at most 20 ms, because the deadline runs on tickMs and
            // QueueBuffer sets Stopped without a notify. With 7 ms left, the slice is 7 ms.
            s.Event.wait_for(lk, std::chrono::milliseconds(std::min<uint64_t>(deadline - now, 20)));
        }
        if (s.Interrupted) {
            // One interrupt ends one wait. It is looked at only after Queue was found empty, so a
            // packet already there is returned first.
            s.Interrupted = false;
            return kErrAgain;
        }
        // Only a plain timeout returns here. After a signal or a stop the loop goes round again
        // and finds the packet or the end.
        if (!s.Signalled && !s.Stopped) {
            lk.unlock();
            Log(s, kLogDebug, "wait timeout, need read again\n");
            return kErrAgain;
        }
    }
}

// The order matters: Stopped silences the callback, the device is closed and its thread ended, and
// only then are the context and buffers it used let go. A second call finds no handle and does no
// harm, so the destructor may follow readClose.
int WaveCaptureReadClose(TWaveCaptureData& s)
{
    s.Stopped = 1;
    if (s.WaveHandle) {
        if (!s.HandleGone) {
            s.WaveHandle->reset();
            s.WaveHandle->close();
        }
        s.WaveHandle.reset();   // ends the driver thread
    }
    s.Context = nullptr;
    for (auto& b : s.Buffers)
        std::vector<uint8_t>().swap(b);
    std::lock_guard lk(s.Mutex);
    s.Queue.clear();
    s.PauseFlag.reset();
    return 0;
}

TWaveCapture::~TWaveCapture()
{
    WaveCaptureReadClose(Data);
}

void TWaveCapture::interrupt()
{
    {
        // Set under the Mutex so that it can't fall between the reader's check and its wait and be
        // missed until the next slice.
        std::lock_guard lk(Data.Mutex);
        Data.Interrupted = true;
    }
    Data.Event.notify_all();
}

int TWaveCapture::readHeader(AudioInputContext& ctx) { return WaveCaptureReadHeader(Data, ctx); }
int TWaveCapture::readPacket(std::vector<uint8_t>& packet) { return WaveCaptureReadPacket(Data, packet); }
int TWaveCapture::readClose() { return WaveCaptureReadClose(Data); }

AudioStreamInfo TWaveCapture::streamInfo() const
{
    // The figures are those WaveCaptureReadHeader stored; before it runs, rate and channels are 0.
    return {Data.SampleRate, Data.Channels, Data.BitsPerSample};
}

void RegisterWaveCapture()
{
    registerAudioInputKind(WaveCaptureName, [] { return std::make_unique<TWaveCapture>(); });
}
