/*
 * Generates sound in software for a recorder that expects an input device. Opening copies the
 * shared settings into a new device, registers it and launches its driver thread; that thread, run
 * by the base class, asks capture() for sound and calls afterCapture() once a block was delivered
 * or dropped. Paced devices wait on the clock, unpaced ones on the requests that produce() counts
 * up. The shared mutex guards the settings and the list of open devices, a device's own mutex its
 * counters. Where both are held, the shared one is taken first.
 */
#include "platform/media/record/virtual_microphone.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/core/ini.h"
#include "platform/media/record/driver_device.h"

namespace plat::record {

namespace {
class VirtualMicDevice;
}

// Shared by the front object and its open devices, so a device that outlives the
// VirtualMicrophones can still unregister. The list does not own the devices in it.
struct VirtualMicrophones::Impl {
    std::mutex m;
    VirtualMicSettings settings;
    std::vector<VirtualMicDevice*> open;   // newest last
};

namespace {

class VirtualMicDevice : public DriverDevice {
public:
    VirtualMicDevice(std::shared_ptr<VirtualMicrophones::Impl> owner, const VirtualMicSettings& s,
                     const WaveFormat& f, WaveCallback cb)
        : DriverDevice(f, std::move(cb)), owner(std::move(owner)), settings(s)
    {
        // A refused open is answered before any device exists; these later faults are returned by
        // the base class.
        addFault = s.failAdd;
        prepareFault = s.failPrepare;
        startFault = s.failStart;
    }
    ~VirtualMicDevice() override
    {
        stopThread();   // before the members capture() uses go
        {
            // loseDevice() and samplesProduced() hold this mutex while they use a device, so its
            // destruction waits here until they are through.
            std::lock_guard lk(owner->m);
            std::erase(owner->open, this);
        }
    }

    // Test side: n buffers' worth now; waits for their callbacks.
    int produce(int n)
    {
        std::unique_lock lk(m);
        if (!started || lost)
            return 0;   // a device that does not record produces nothing
        // A request counts as done only after its callback returned: with 5 done and n = 3 the
        // wait ends at 8. A device lost on the way does not get there, hence closeDelivered; the
        // five seconds bound the rest.
        long long target = requestsDone + n;
        int filledBefore = filled;
        requests += n;
        cv.notify_all();
        cv.wait_for(lk, std::chrono::seconds(5), [&] { return requestsDone >= target || closeDelivered; });
        // Three requests with a single queued buffer that is not added again give 1.
        return filled - filledBefore;
    }

    long long produced()
    {
        std::lock_guard lk(m);
        return samples;
    }

protected:
    int capture(uint8_t* dst, uint32_t len, bool wanted) override
    {
        uint32_t frames = len / format.blockAlign;
        std::unique_lock lk(m);
        if (settings.paced) {
            auto now = std::chrono::steady_clock::now();
            if (!pacing) {
                pacing = true;
                due = now;
            }
            if (due < now - std::chrono::milliseconds(500))
                due = now;   // resumed after a long pause: no burst of old sound
            // due is when the current block begins, so the block is complete at due + length: 4410
            // frames at 44100 Hz last 100000 microseconds.
            auto length = std::chrono::microseconds(int64_t(frames) * 1000000 / format.samplesPerSec);
            if (now < due + length) {
                // The wait is cut to 50 ms, and an unfinished block answers 0, so that run() gets
                // back to its flags for reset, close and loss. The added millisecond makes up for
                // the truncating cast, which turns a remainder below 1 ms into 0.
                auto wait = std::min<std::chrono::steady_clock::duration>(due + length - now, std::chrono::milliseconds(50));
                waitFor(lk, [] { return false; }, int(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) + 1);
                if (std::chrono::steady_clock::now() < due + length)
                    return 0;
            }
            // Counted from the planned time and not from now, so late wake-ups do not add up to
            // drift.
            due += length;
        } else {
            if (requests <= requestsDone) {
                waitFor(lk, [&] { return requests > requestsDone; }, 50);
                if (requests <= requestsDone)
                    return 0;
            }
        }
        fill(dst, frames);
        // Only blocks with a buffer waiting count. With loseAfterBuffers = 2 the third such block
        // answers -1, which run() turns into a lost device; with 0 the first one does.
        if (wanted && settings.loseAfterBuffers >= 0 && ++delivered > settings.loseAfterBuffers)
            return -1;
        return int(len);
    }

    // run() calls this with m held, after the Data callback or after dropping the block; produce()
    // relies on that order.
    void afterCapture(bool intoBuffer) override
    {
        if (settings.paced)
            return;
        ++requestsDone;
        if (intoBuffer)
            ++filled;
        cv.notify_all();
    }

private:
    void fill(uint8_t* dst, uint32_t frames)
    {
        // samples advances for dropped blocks too, so the counter signal shows a gap where sound
        // was lost.
        for (uint32_t i = 0; i < frames; ++i, ++samples) {
            int v;
            if (settings.signal == MicSignal::Silence) {
                // 8-bit sound is unsigned and rests at 128.
                v = format.bitsPerSample == 8 ? 128 : 0;
            } else if (settings.signal == MicSignal::Counter) {
                // Sample 40000 becomes -25536 in 16 bits, sample 300 becomes 44 in 8 bits.
                v = format.bitsPerSample == 8 ? int(samples & 0xFF) : int(int16_t(uint16_t(samples & 0xFFFF)));
            } else {
                // At a quarter of full scale, 16-bit values peak at 8191 and 8-bit values stay
                // within 96 to 159.
                double s = std::sin(2.0 * M_PI * 440.0 * double(samples) / format.samplesPerSec) * 0.25;
                v = format.bitsPerSample == 8 ? int(128 + s * 127) : int(s * 32767);
            }
            for (int c = 0; c < format.channels; ++c) {
                if (format.bitsPerSample == 8) {
                    *dst++ = uint8_t(v);
                } else {
                    uint16_t u = uint16_t(int16_t(v));
                    *dst++ = uint8_t(u & 0xFF);
                    *dst++ = uint8_t(u >> 8);
                }
            }
        }
    }

    std::shared_ptr<VirtualMicrophones::Impl> owner;
    VirtualMicSettings settings;
    bool pacing = false;
    std::chrono::steady_clock::time_point due;
    long long samples = 0;
    long long requests = 0, requestsDone = 0;
    int filled = 0;
    int delivered = 0;
};

} // namespace

VirtualMicrophones::VirtualMicrophones(VirtualMicSettings s) : d(std::make_shared<Impl>())
{
    d->settings = std::move(s);
}

VirtualMicrophones::~VirtualMicrophones() = default;

int VirtualMicrophones::deviceCount()
{
    std::lock_guard lk(d->m);
    return d->settings.count;
}

std::string VirtualMicrophones::deviceName(int index)
{
    std::lock_guard lk(d->m);
    if (index < 0 || index >= d->settings.count)
        return {};
    return index == 0 ? d->settings.name : d->settings.name + " " + std::to_string(index + 1);
}

int VirtualMicrophones::queryFormat(int index, const WaveFormat& f)
{
    std::lock_guard lk(d->m);
    // Only the upper bound is checked: -1, which waveInOpen() passes for the default device, gets
    // through.
    if (index >= d->settings.count)
        return kWaveBadDevice;
    return d->settings.failOpen;
}

int VirtualMicrophones::open(int index, const WaveFormat& f, WaveCallback cb, std::unique_ptr<WaveInDevice>& out)
{
    VirtualMicSettings s;
    {
        std::lock_guard lk(d->m);
        if (index >= d->settings.count)
            return kWaveBadDevice;
        if (d->settings.failOpen != kWaveOk)
            return d->settings.failOpen;
        s = d->settings;
    }
    auto dev = std::make_unique<VirtualMicDevice>(d, s, f, std::move(cb));
    {
        std::lock_guard lk(d->m);
        // Registered before launch(), so a callback on the new thread already finds the device in
        // the list.
        d->open.push_back(dev.get());
    }
    dev->launch();
    out = std::move(dev);
    return kWaveOk;
}

int VirtualMicrophones::produce(int n)
{
    // The device stays registered while produce waits: it unregisters only in its destructor,
    // which the test calls on this same thread after produce returns.
    VirtualMicDevice* dev = nullptr;
    {
        std::lock_guard lk(d->m);
        if (d->open.empty())
            return 0;
        dev = d->open.back();
    }
    // Called with the shared mutex free: the wait can last seconds, and a callback asking for
    // openCount() would block on it.
    return dev->produce(n);
}

void VirtualMicrophones::loseDevice()
{
    std::lock_guard lk(d->m);
    if (!d->open.empty())
        d->open.back()->lose();
}

long long VirtualMicrophones::samplesProduced()
{
    std::lock_guard lk(d->m);
    return d->open.empty() ? 0 : d->open.back()->produced();
}

int VirtualMicrophones::openCount()
{
    std::lock_guard lk(d->m);
    return int(d->open.size());
}

MicSignal virtualMicSignalAsked()
{
    const char* v = std::getenv("LUMI_VIRTUAL_MIC_TONE");
    // Unset, empty and "0" mean silence; other text, even "false", asks for the tone.
    return v && *v && std::string(v) != "0" ? MicSignal::Tone : MicSignal::Silence;
}

VirtualMicrophones& defaultVirtualMicrophones()
{
    // The test configuration of the virtual devices (an INI file named by LUMI_VIRTUAL_DEVICES)
    // may shape them: [Microphones] Count, Name, LoseAfterBuffers.
    static VirtualMicrophones* mics = [] {
        VirtualMicSettings s;
        s.signal = virtualMicSignalAsked();
        const char* path = std::getenv("LUMI_VIRTUAL_DEVICES");
        if (path && *path) {
            core::IniFile ini(path);
            // A negative count becomes 0, which offers no device.
            s.count = std::max(0, ini.readInteger("Microphones", "Count", s.count));
            s.name = ini.readString("Microphones", "Name", s.name);
            s.loseAfterBuffers = ini.readInteger("Microphones", "LoseAfterBuffers", s.loseAfterBuffers);
        }
        return new VirtualMicrophones(s);   // never destroyed (devices may close at exit)
    }();
    return *mics;
}

} // namespace plat::record
