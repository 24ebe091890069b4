#pragma once
// Shared machinery of the wave-in devices: the buffer queue and the driver thread that fills the
// oldest queued buffer and hands it back through the callback. A backend supplies capture().
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/record/wave_in.h"

namespace plat::record {

class DriverDevice : public WaveInDevice {
public:
    DriverDevice(const WaveFormat& f, WaveCallback cb);
    ~DriverDevice() override;

    int prepare(WaveBuffer& b) override;
    int unprepare(WaveBuffer& b) override;
    int addBuffer(WaveBuffer& b) override;
    int start() override;
    int reset() override;
    int close() override;

    // Starts the driver thread and sends Open from it. Call once, at the end of the backend's open.
    void launch();
    // Ends the driver thread without further messages (destructors of backends call it first).
    void stopThread();
    // Marks the device lost: its driver thread sends Close and records nothing more.
    void lose();

protected:
    // Driver thread: records len bytes into dst. Returns len when done, 0 when nothing is ready
    // yet (return within about 50 ms so that reset and close are seen), -1 when the device is gone.
    // wanted is false when no buffer is queued (the data will be dropped).
    virtual int capture(uint8_t* dst, uint32_t len, bool wanted) = 0;
    // Driver thread, after reset and at close: the backend ends recording.
    virtual void onStop() {}
    // Driver thread, lock held: one capture() that returned data has been handed back (into a
    // buffer, whose callback has returned) or dropped.
    virtual void afterCapture(bool intoBuffer) {}
    // Wakes a capture() that waits (produce requests, close).
    void wake();
    // Lets capture() wait on the device's condition until pred() or a state change.
    template <class Pred>
    void waitFor(std::unique_lock<std::mutex>& lk, Pred pred, int ms)
    {
        cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return pred() || closing || resetRequested || lost; });
    }
    std::mutex m;
    std::condition_variable cv;
    const WaveFormat format;
    int addFault = kWaveOk;
    int prepareFault = kWaveOk;
    int startFault = kWaveOk;
    bool lost = false;
    bool started = false;
    bool closeDelivered = false;   // the Close message has been handled

private:
    void run();
    void returnQueued(std::unique_lock<std::mutex>& lk);
    WaveCallback callback;
    std::deque<WaveBuffer*> queue;
    std::vector<uint8_t> scratch;
    std::thread thread;
    std::thread::id driverId;
    bool resetRequested = false;
    bool resetDone = false;
    bool closing = false;
    bool closed = false;
    uint32_t lastLength = 4096;
};

} // namespace plat::record
