/*
 * Turns raw Linux tablet events into pen packets in screen pixels. openTablets finds the devices,
 * reads their axis ranges and hands each descriptor to the reader, which must happen before
 * start(). One worker thread then polls them all, feeds each event to its device's own decoder and
 * pushes finished packets into a locked queue, from which take() drains them.
 */
#include "platform/input/evdev_tablet.h"

#include "platform/input/pen_tablet.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace plat::input {

PenEventDecoder::PenEventDecoder(const TabletAxes& a, int screenWidth, int screenHeight, const ScreenTransform& t)
    : axes(a), transform(t), screenW(screenWidth), screenH(screenHeight) {}

PenPacket PenEventDecoder::map() const {
    auto unit = [](int32_t v, int32_t lo, int32_t hi) {
        // An empty or reversed range gives 0 instead of dividing by zero. Working in double keeps
        // the subtraction from overflowing.
        return hi <= lo ? 0.0 : std::clamp((double(v) - lo) / (double(hi) - lo), 0.0, 1.0);
    };
    const double u = unit(x, axes.minX, axes.maxX), v = unit(y, axes.minY, axes.maxY);
    const float* m = transform.m;
    double sx = m[0] * u + m[1] * v + m[2], sy = m[3] * u + m[4] * v + m[5];
    const double w = m[6] * u + m[7] * v + m[8];
    // Perspective divide of the 3x3 matrix, stored row by row; it is skipped when w cannot be used
    // as a divisor.
    if (w != 0 && std::isfinite(w)) {
        sx /= w;
        sy /= w;
    }
    auto pixel = [](double f, int size) {
        // The finite test must come first, because NaN would pass through clamp and has no defined
        // integer value. Scaling by size - 1 puts 1.0 on the last pixel, 1919 of 1920.
        if (size <= 1 || !std::isfinite(f)) return int32_t(0);
        return int32_t(std::nearbyint(std::clamp(f, 0.0, 1.0) * (size - 1)));
    };
    return {pixel(sx, screenW), pixel(sy, screenH), pressure};
}

// Axis and tool events only update the stored values; a packet comes out at the sync report. An
// axis missing from a report therefore keeps its previous value.
bool PenEventDecoder::feed(uint16_t type, uint16_t code, int32_t value, PenPacket& out) {
    if (type == EV_ABS) {
        if (code == ABS_X) x = value;
        else if (code == ABS_Y) y = value;
        else if (code == ABS_PRESSURE) pressure = uint32_t(std::clamp(value, 0, std::max(axes.maxPressure, 0)));
    } else if (type == EV_KEY && (code == BTN_TOOL_PEN || code == BTN_TOOL_RUBBER)) {
        inRange = value != 0;
        if (!inRange) pressure = 0;
    } else if (type == EV_SYN && code == SYN_REPORT) {
        // Nothing is sent while the pen is away, but pressure above zero still yields a packet
        // even when no tool is marked in range.
        if (!inRange && pressure == 0) return false;
        out = map();
        return true;
    }
    return false;
}

// Beyond cap the oldest packets are dropped, so a slow consumer keeps the latest ones.
void PenPacketQueue::push(const PenPacket& p) {
    std::lock_guard lk(m);
    q.push_back(p);
    while (q.size() > cap) q.pop_front();
}

// Does not wait for packets: an empty queue returns 0. Packets come out oldest first.
int PenPacketQueue::take(PenPacket* buffer, int max) {
    std::lock_guard lk(m);
    int n = 0;
    while (n < max && !q.empty()) {
        buffer[n++] = q.front();
        q.pop_front();
    }
    return n;
}

PenEventReader::~PenEventReader() {
    // The worker must have ended before the descriptors are closed, or it could poll a number that
    // has been reused.
    stop();
    for (const Device& d : devices) ::close(d.fd);
}

// An accepted descriptor belongs to the reader, which closes it on destruction. The list must not
// change while run() uses it, so a running worker blocks additions.
void PenEventReader::add(int fd, const PenEventDecoder& decoder) {
    if (worker.joinable() || fd < 0) return;
    devices.push_back({fd, decoder});
}

void PenEventReader::start() {
    if (worker.joinable() || devices.empty()) return;
    // Reset before the thread exists; after an earlier stop() the loop would otherwise end at
    // once.
    stopping = false;
    worker = std::thread([this] { run(); });
}

void PenEventReader::stop() {
    stopping = true;
    if (worker.joinable()) worker.join();
}

void PenEventReader::run() {
    std::vector<pollfd> fds;
    // fds and devices share their indexes, so a lost device is marked with -1 rather than erased.
    for (const Device& d : devices) fds.push_back({d.fd, POLLIN, 0});
    input_event ev[64];
    while (!stopping) {
        // A short poll so that stop() is seen promptly.
        if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                // Input still waiting at a hangup is read first.
                if (!(fds[i].revents & POLLIN)) fds[i].fd = -1;   // gone: poll ignores it from now
            }
            if (!(fds[i].revents & POLLIN)) continue;
            const ssize_t got = ::read(fds[i].fd, ev, sizeof ev);
            if (got <= 0) {
                // Zero means end of file. A negative result, such as no data on a non-blocking
                // descriptor, leaves the device in place for the next round.
                if (got == 0) fds[i].fd = -1;
                continue;
            }
            for (size_t k = 0; k < size_t(got) / sizeof(input_event); ++k) {
                PenPacket p;
                if (devices[i].decoder.feed(ev[k].type, ev[k].code, ev[k].value, p)) queue.push(p);
            }
        }
    }
}

void openTablets(PenEventReader& reader, int screenWidth, int screenHeight, TabletAxes* firstAxes,
                 const std::function<ScreenTransform(const std::string& name)>& transformOf) {
    std::ifstream in("/proc/bus/input/devices", std::ios::binary);
    if (!in) return;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const InputDevice& d : parseInputDevices(text)) {
        if (!d.isTablet() || d.eventNode.empty()) continue;
        const std::string node = "/dev/input/" + d.eventNode;
        // Non-blocking, so that one tablet cannot stall the thread that serves them all.
        const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        input_absinfo ax{}, ay{}, ap{};
        // All three axes must answer. Otherwise the descriptor is closed here, as the reader has
        // not taken it over.
        if (::ioctl(fd, EVIOCGABS(ABS_X), &ax) < 0 || ::ioctl(fd, EVIOCGABS(ABS_Y), &ay) < 0 ||
            ::ioctl(fd, EVIOCGABS(ABS_PRESSURE), &ap) < 0) {
            ::close(fd);
            continue;
        }
        const TabletAxes axes{ax.minimum, ax.maximum, ay.minimum, ay.maximum, ap.maximum};
        // Filled only while the reader has no device, so later tablets do not overwrite the first
        // one's ranges.
        if (firstAxes && reader.deviceCount() == 0) *firstAxes = axes;
        reader.add(fd, PenEventDecoder(axes, screenWidth, screenHeight, transformOf ? transformOf(d.name) : ScreenTransform{}));
    }
}

} // namespace plat::input
