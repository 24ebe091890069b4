#pragma once
// Reading a pen tablet through the kernel's event devices: the decoder turns one device's events
// into screen packets (position mapped from the tablet's axes onto the screen, and pressure), the
// queue hands them over from the reader thread, and the reader polls the devices on its thread.
// The pen-tablet module of the program folder is built on these.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

namespace plat::input {

struct PenPacket {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t pressure = 0;
    friend bool operator==(const PenPacket&, const PenPacket&) = default;
};
static_assert(sizeof(PenPacket) == 12, "a packet is 12 bytes");

// The ranges of a tablet's axes as the kernel reports them.
struct TabletAxes {
    int32_t minX = 0, maxX = 0;
    int32_t minY = 0, maxY = 0;
    int32_t maxPressure = 0;
};

// How the window system maps a tablet onto the screen: a 3 x 3 matrix, row by row, from the
// tablet's position (0..1 on each axis) to the screen's (0..1), as X's "Coordinate Transformation
// Matrix" of the input device holds it (one monitor of several, a rotation). Identity: the whole
// screen.
struct ScreenTransform {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

class PenEventDecoder {
public:
    PenEventDecoder(const TabletAxes& axes, int screenWidth, int screenHeight, const ScreenTransform& transform = {});
    // One kernel event (type, code, value). At a sync report while the pen is near the tablet or
    // pressing it, out gets the packet and the result is true.
    bool feed(uint16_t type, uint16_t code, int32_t value, PenPacket& out);
private:
    PenPacket map() const;
    TabletAxes axes;
    ScreenTransform transform;
    int screenW, screenH;
    int32_t x = 0, y = 0;
    uint32_t pressure = 0;
    bool inRange = false;
};

// Packets from the reader to the taker; each packet is taken once. Beyond capacity the oldest go.
class PenPacketQueue {
public:
    explicit PenPacketQueue(size_t capacity = 4096) : cap(capacity) {}
    void push(const PenPacket& p);
    // Moves up to max packets, oldest first, into buffer; returns how many.
    int take(PenPacket* buffer, int max);
private:
    size_t cap;
    std::mutex m;
    std::deque<PenPacket> q;
};

// Polls open event devices on its own thread, decoding into a queue. It owns the descriptors.
class PenEventReader {
public:
    PenEventReader() = default;
    ~PenEventReader();   // stops and joins the thread, closes the descriptors
    PenEventReader(const PenEventReader&) = delete;
    PenEventReader& operator=(const PenEventReader&) = delete;

    // Adds an open (preferably non-blocking) descriptor with its decoder; before start only.
    void add(int fd, const PenEventDecoder& decoder);
    void start();
    void stop();
    int take(PenPacket* buffer, int max) { return queue.take(buffer, max); }
    size_t deviceCount() const { return devices.size(); }

private:
    void run();
    struct Device {
        int fd;
        PenEventDecoder decoder;
    };
    std::vector<Device> devices;
    PenPacketQueue queue;
    std::atomic<bool> stopping{false};
    std::thread worker;
};

// Opens the event devices of every tablet that the kernel lists (device nodes "eventN" of the
// tablets' handlers), reading each one's axes; transformOf (optional) gives a tablet's mapping by
// its name. Devices that cannot be opened are skipped.
void openTablets(PenEventReader& reader, int screenWidth, int screenHeight, TabletAxes* firstAxes,
                 const std::function<ScreenTransform(const std::string& name)>& transformOf = {});

// The window system's mapping of the named tablet (identity when it has none or cannot be asked).
ScreenTransform x11TabletTransform(const std::string& name);

} // namespace plat::input
