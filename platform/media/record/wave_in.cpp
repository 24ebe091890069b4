/*
 * Joins the devices of the active backends into one numbered list, opens them by number, and runs
 * the thread that puts recorded sound into the caller's buffers. A caller prepares buffers, queues
 * them with addBuffer() and calls start(); run() then captures block by block, fills the buffer at
 * the head of the queue and reports it through the callback. Buffers still queued must come back
 * through reset() before close() succeeds. Flags and queue are guarded by m, which is released
 * during callbacks so that they can queue buffers again.
 */
#include "platform/media/record/wave_in.h"

#include <cstring>
#include <mutex>

#include "platform/media/record/audio_devices.h"
#include "platform/media/record/driver_device.h"
#include "platform/media/record/virtual_microphone.h"

namespace plat::record {

WaveInBackend& alsaWaveInBackend();   // wave_in_alsa.cpp

std::string waveErrorText(int code)
{
    switch (code) {
    case kWaveOk: return "The command completed successfully.";
    case kWaveError: return "An unspecified sound-input error occurred.";
    case kWaveBadDevice: return "The specified sound-input device does not exist.";
    case kWaveAllocated: return "The sound-input device is already in use.";
    case kWaveInvalidHandle: return "The sound-input device is not open.";
    case kWaveNoDriver: return "There is no driver for the sound-input device.";
    case kWaveNoMemory: return "Not enough memory for the sound-input device.";
    case kWaveBadFormat: return "The sound-input device does not support the requested format.";
    case kWaveStillRecording: return "Buffers are still queued on the sound-input device.";
    case kWaveUnprepared: return "The sound buffer was not prepared.";
    default: return "Unknown sound-input error " + std::to_string(code) + ".";
    }
}

WaveFormat makeWaveFormat(int channels, int sampleRate, int bitsPerSample)
{
    WaveFormat f;
    f.channels = uint16_t(channels);
    f.samplesPerSec = uint32_t(sampleRate);
    f.bitsPerSample = uint16_t(bitsPerSample);
    // Bytes per frame: stereo at 16 bits gives 2 * 16 / 8 = 4, and at 44100 Hz 176400 bytes per
    // second. The minimum of 1 keeps later divisions by blockAlign valid.
    int align = channels * bitsPerSample / 8;
    f.blockAlign = uint16_t(align > 0 ? align : 1);
    f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
    return f;
}

// ---- backends and the device list -------------------------------------------------------------

namespace {
// overridden is kept apart from the list because an empty list is a valid override: it means no
// devices at all.
struct BackendState {
    std::mutex m;
    bool overridden = false;
    std::vector<WaveInBackend*> backends;
};
BackendState& backendState()
{
    static BackendState* s = new BackendState;   // never destroyed: devices may close at exit
    return *s;
}

// Maps a device number to its backend and the backend's own index.
bool locate(int device, WaveInBackend*& backend, int& index)
{
    // Numbers run on from one backend to the next: with 2 devices in the first and 1 in the
    // second, device 2 is index 0 of the second. The caller must rule out negative numbers, which
    // would match the first backend.
    for (WaveInBackend* b : audioBackends()) {
        int n = b->deviceCount();
        if (device < n) {
            backend = b;
            index = device;
            return true;
        }
        device -= n;
    }
    return false;
}

std::string cutName(const std::string& s, size_t maxBytes)
{
    if (s.size() <= maxBytes)
        return s;
    size_t n = maxBytes;
    // s[n] is the first byte cut off; while it continues a character, the cut moves back. For
    // eleven 3-byte characters and a limit of 31, byte 31 is inside the last one, so the cut falls
    // at 30 and ten remain.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;   // do not split a UTF-8 character
    return s.substr(0, n);
}
} // namespace

// Returns a copy, so callers can query the backends without holding the mutex.
std::vector<WaveInBackend*> audioBackends()
{
    BackendState& s = backendState();
    std::lock_guard lk(s.m);
    if (s.overridden)
        return s.backends;
    return {&alsaWaveInBackend(), &defaultVirtualMicrophones()};
}

// Keeps the state it replaces, so overrides nest as long as they end in reverse order. The
// backends are not owned and must outlive the override.
ScopedAudioBackends::ScopedAudioBackends(std::vector<WaveInBackend*> backends)
{
    BackendState& s = backendState();
    std::lock_guard lk(s.m);
    previous = s.backends;
    hadPrevious = s.overridden;
    s.backends = std::move(backends);
    s.overridden = true;
}

ScopedAudioBackends::~ScopedAudioBackends()
{
    BackendState& s = backendState();
    std::lock_guard lk(s.m);
    s.backends = previous;
    s.overridden = hadPrevious;
}

// The order is that of the device numbers: entry i is opened as device i. Names are uncut here,
// unlike in waveInDeviceName().
std::vector<std::string> audioInputDevices()
{
    std::vector<std::string> names;
    for (WaveInBackend* b : audioBackends()) {
        int n = b->deviceCount();
        for (int i = 0; i < n; ++i)
            names.push_back(b->deviceName(i));
    }
    return names;
}

int waveInDeviceCount()
{
    int n = 0;
    for (WaveInBackend* b : audioBackends())
        n += b->deviceCount();
    return n;
}

std::string waveInDeviceName(int device)
{
    WaveInBackend* b = nullptr;
    int index = 0;
    if (device < 0 || !locate(device, b, index))
        return {};
    return cutName(b->deviceName(index), 31);
}

int waveInOpen(std::unique_ptr<WaveInDevice>& out, int device, const WaveFormat& f, WaveCallback cb,
               bool queryOnly)
{
    // A device still held in out is destroyed before another is opened, and the refusals below
    // leave out empty.
    out.reset();
    WaveInBackend* b = nullptr;
    int index = 0;
    if (device == -1) {
        // the default device: the first device of the first backend that has one
        for (WaveInBackend* cand : audioBackends()) {
            if (cand->deviceCount() > 0) {
                b = cand;
                // -1 is handed on, which leaves the choice among its devices to the backend.
                index = -1;
                break;
            }
        }
        if (!b)
            return kWaveBadDevice;
    } else if (device < 0 || !locate(device, b, index)) {
        return kWaveBadDevice;
    }
    if (f.channels == 0 || f.samplesPerSec == 0 || (f.bitsPerSample != 8 && f.bitsPerSample != 16))
        return kWaveBadFormat;
    if (queryOnly)
        return b->queryFormat(index, f);
    return b->open(index, f, std::move(cb), out);
}

// ---- the driver thread ------------------------------------------------------------------------

DriverDevice::DriverDevice(const WaveFormat& f, WaveCallback cb) : format(f), callback(std::move(cb)) {}

DriverDevice::~DriverDevice()
{
    stopThread();
}

// Takes the buffers back without a Data message and ends the thread; a callback already running
// finishes before the join returns. Must not be called on the driver thread, which cannot join
// itself. A second call finds nothing to join, so derived destructors call it first and the base
// destructor again.
void DriverDevice::stopThread()
{
    {
        std::lock_guard lk(m);
        for (WaveBuffer* b : queue)
            b->queued = false;
        queue.clear();
        closing = true;
        callback = nullptr;   // the owner is going: no more messages
    }
    cv.notify_all();
    if (thread.joinable())
        thread.join();
}

void DriverDevice::launch()
{
    thread = std::thread([this] { run(); });
}

// Only raises the flag; run() does the closing and sends the Close message from its own thread.
void DriverDevice::lose()
{
    {
        std::lock_guard lk(m);
        lost = true;
    }
    cv.notify_all();
}

void DriverDevice::wake()
{
    cv.notify_all();
}

int DriverDevice::prepare(WaveBuffer& b)
{
    if (prepareFault != kWaveOk)
        return prepareFault;
    if (!b.data || b.bufferLength == 0)
        return kWaveError;
    b.prepared = true;
    return kWaveOk;
}

int DriverDevice::unprepare(WaveBuffer& b)
{
    std::lock_guard lk(m);
    // The driver still holds a pointer to a queued buffer, so it has to stay prepared.
    if (b.queued)
        return kWaveStillRecording;
    b.prepared = false;
    return kWaveOk;
}

int DriverDevice::addBuffer(WaveBuffer& b)
{
    if (!b.prepared)
        return kWaveUnprepared;
    if (addFault != kWaveOk)
        return addFault;
    {
        std::lock_guard lk(m);
        if (closing || closed || lost)
            return kWaveInvalidHandle;
        if (b.queued)
            return kWaveStillRecording;   // already with the device
        b.queued = true;
        b.done = false;
        b.bytesRecorded = 0;
        // The queue stores the caller's pointer, so the buffer and its data must stay alive until
        // the device gives it back.
        queue.push_back(&b);
    }
    cv.notify_all();
    return kWaveOk;
}

int DriverDevice::start()
{
    if (startFault != kWaveOk)
        return startFault;
    {
        std::lock_guard lk(m);
        if (closing || closed || lost)
            return kWaveInvalidHandle;
        // Also resumes after reset(), which clears started while the thread lives on.
        started = true;
    }
    cv.notify_all();
    return kWaveOk;
}

// Hands back every queued buffer as done with 0 bytes. Expects lk locked, releases it for the
// callbacks and returns with it locked again, so the caller must recheck its state.
void DriverDevice::returnQueued(std::unique_lock<std::mutex>& lk)
{
    std::deque<WaveBuffer*> back;
    // Swapped out first: a buffer that a callback adds again lands in the emptied queue and is not
    // returned twice in this pass.
    back.swap(queue);
    for (WaveBuffer* b : back) {
        b->bytesRecorded = 0;
        b->queued = false;
        b->done = true;
    }
    WaveCallback cb = callback;
    lk.unlock();
    if (cb)
        for (WaveBuffer* b : back)
            cb(*this, WaveMessage::Data, b);
    lk.lock();
}

int DriverDevice::reset()
{
    std::unique_lock lk(m);
    if (closed || lost || !thread.joinable())
        return closed ? kWaveInvalidHandle : kWaveOk;
    // Inside a callback, waiting for the driver thread would be waiting for itself, so the work is
    // done on the spot.
    if (std::this_thread::get_id() == driverId) {
        started = false;
        returnQueued(lk);
        return kWaveOk;
    }
    resetRequested = true;
    resetDone = false;
    cv.notify_all();
    // run() may be in capture() and answers only when it is back at the top of its loop; a device
    // lost meanwhile ends the wait too.
    cv.wait(lk, [&] { return resetDone || closed || lost; });
    return kWaveOk;
}

int DriverDevice::close()
{
    std::unique_lock lk(m);
    if (closed || closing || !thread.joinable())
        return kWaveInvalidHandle;
    if (std::this_thread::get_id() == driverId)
        return kWaveError;   // not from inside the callback
    if (!queue.empty())
        return kWaveStillRecording;
    closing = true;
    cv.notify_all();
    // run() needs the mutex to see closing and to finish, so it is released before the join. The
    // Close message is delivered before close() returns.
    lk.unlock();
    thread.join();
    return kWaveOk;
}

void DriverDevice::run()
{
    std::unique_lock lk(m);
    driverId = std::this_thread::get_id();
    WaveCallback cb = callback;
    lk.unlock();
    if (cb)
        cb(*this, WaveMessage::Open, nullptr);
    lk.lock();
    bool closeSent = false;
    while (true) {
        // Looked at before closing, so that a caller waiting in reset() gets its answer. The mutex
        // was released on the way, hence the fresh round through all flags.
        if (resetRequested) {
            started = false;
            returnQueued(lk);
            lk.unlock();
            onStop();
            lk.lock();
            resetRequested = false;
            resetDone = true;
            cv.notify_all();
            continue;
        }
        if (closing)
            break;
        if (lost) {
            for (WaveBuffer* b : queue)
                b->queued = false;
            queue.clear();
            closed = true;
            cb = callback;
            // closed is set and announced before the Close message, so a waiting reset() does not
            // depend on the callback.
            cv.notify_all();
            lk.unlock();
            onStop();
            if (cb)
                cb(*this, WaveMessage::Close, nullptr);
            lk.lock();
            closeSent = true;
            closeDelivered = true;
            cv.notify_all();
            // The thread stays parked until stopThread(); close() refuses a device that is already
            // closed.
            cv.wait(lk, [&] { return closing; });
            break;
        }
        if (!started) {
            cv.wait(lk, [&] { return started || closing || resetRequested || lost; });
            continue;
        }
        WaveBuffer* b = queue.empty() ? nullptr : queue.front();
        // With no buffer queued, recording goes on in blocks of the last length, and the sound is
        // dropped.
        uint32_t len = b ? b->bufferLength : lastLength;
        lastLength = len;
        // Sound goes to scratch because the mutex is free during capture() and stopThread() may
        // take the queued buffers back meanwhile.
        scratch.resize(len);
        lk.unlock();
        int n = capture(scratch.data(), len, b != nullptr);
        lk.lock();
        if (n < 0) {
            lost = true;
            continue;
        }
        if (n == 0)
            continue;
        // the buffer at the head now (one may have been added while the sound was recorded)
        b = queue.empty() ? nullptr : queue.front();
        // A head buffer of another length than the captured block is left queued for the next
        // round, which captures at its size.
        if (!b || b->bufferLength != len) {
            afterCapture(false);   // no buffer: the data is dropped
            continue;
        }
        // Off the queue and marked free before the callback, so the callback can add the same
        // buffer again.
        queue.pop_front();
        std::memcpy(b->data, scratch.data(), len);
        b->bytesRecorded = len;
        b->queued = false;
        b->done = true;
        cb = callback;
        lk.unlock();
        if (cb)
            cb(*this, WaveMessage::Data, b);
        lk.lock();
        afterCapture(true);
    }
    closed = true;
    cb = callback;
    lk.unlock();
    onStop();
    // After stopThread() the callback is empty and no message goes out; after a loss Close was
    // already sent.
    if (cb && !closeSent)
        cb(*this, WaveMessage::Close, nullptr);
}

} // namespace plat::record
