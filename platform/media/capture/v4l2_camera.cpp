/*
 * Finds video capture devices through udev, probes each node and wraps the usable ones in
 * monikers; binding a moniker opens the device as a source filter. The filter reads its formats
 * once when it is opened, and a format can be set only while it is stopped. run maps the driver's
 * buffers, queues them and starts one thread, which waits for filled buffers, copies and delivers
 * frames while the state is Running, and hands the buffers back. stop joins that thread before it
 * ends streaming and unmaps, so the buffer list needs no lock. Device calls go through a V4l2Io
 * reference, which must outlive the filters and monikers that hold it.
 */
#include "platform/media/capture/v4l2_camera.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <tuple>

#include "platform/core/thread_name.h"

namespace plat::capture {

// O_NONBLOCK makes a dequeue with no filled buffer fail with EAGAIN instead of blocking, so the
// streaming thread gets back to its poll and sees a request to quit.
int V4l2Io::open(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); }
int V4l2Io::close(int fd) { return ::close(fd); }
int V4l2Io::ioctl(int fd, unsigned long request, void* arg) {
    int r;
    // A signal may interrupt a driver call before it has done its work; the call is repeated, so
    // callers see only real results.
    do r = ::ioctl(fd, request, arg);
    while (r == -1 && errno == EINTR);
    return r;
}
void* V4l2Io::mmap(size_t length, int fd, off_t offset) {
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    return p == MAP_FAILED ? nullptr : p;
}
int V4l2Io::munmap(void* addr, size_t length) { return ::munmap(addr, length); }
int V4l2Io::poll(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, timeoutMs);
    // poll counts an error or hang-up as a ready descriptor, so revents must be looked at too;
    // otherwise a vanished device would pass for a waiting frame.
    if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return -1;
    // An interrupted wait is reported as a timeout, and the caller simply polls again.
    return r < 0 ? (errno == EINTR ? 0 : -1) : r;
}

// The object is built at first use and lasts until the program exits, so cameras and monikers may
// keep a reference to it.
V4l2Io& realV4l2Io() {
    static V4l2Io io;
    return io;
}

namespace {

struct Format {
    uint32_t pixfmt;
    Guid sub;
    int w, h;
    int64_t minInterval, maxInterval;   // 100 ns
};

// Returns the null Guid for any other pixel format, which callers take as "skip this one".
// setFormat holds the reverse mapping, so a format added here must be added there as well.
Guid subtypeOf(uint32_t pixfmt) {
    if (pixfmt == V4L2_PIX_FMT_MJPEG) return subtype::MJPG();
    if (pixfmt == V4L2_PIX_FMT_YUYV) return subtype::YUY2();
    return {};
}

// Turns a V4L2 interval in seconds into 100 ns units, rounding down: 1/30 s gives 10000000 / 30 =
// 333333. The product is formed in 64 bits because it would overflow 32 bits from a numerator of
// 430 on. A zero denominator gives 0, an unknown interval.
int64_t toInterval(const v4l2_fract& f) {
    return f.denominator ? int64_t(f.numerator) * 10000000 / f.denominator : 0;
}

// The methods that control streaming run on the caller's thread, while stream runs on the worker.
// The two meet in the state, quit and alive; the buffer mappings change only while no worker
// exists.
class V4l2Camera : public Filter, public StreamConfig, public CameraControl, public VideoProcAmp {
public:
    V4l2Camera(std::string node, V4l2Io& io) : node(std::move(node)), io(io) {
        addPin(PinDirection::Output, "Capture");
        // The member is named through this because the parameter of the same name has already been
        // moved from. A failed open leaves fd at -1, which opened reports and the device methods
        // check.
        fd = io.open(this->node);
        if (fd >= 0) enumerate();
    }
    ~V4l2Camera() override {
        // The worker uses fd and the mappings, so it must have ended before the descriptor is
        // closed.
        stop();
        if (fd >= 0) io.close(fd);
    }
    bool isSource() const override { return true; }
    bool opened() const { return fd >= 0; }

    // ---- formats ----
    int capabilityCount() override { return int(formats.size()); }
    bool capability(int i, MediaType& t, StreamCaps& caps) override {
        if (i < 0 || i >= capabilityCount()) return false;
        const Format& f = formats[size_t(i)];
        // The type carries the shortest interval, that is the highest frame rate; the caps give
        // the whole range. Both are 0 when the driver lists no intervals.
        t = videoType(f.sub, f.w, f.h, 16, f.minInterval);
        caps = {f.minInterval, f.maxInterval};
        return true;
    }
    bool currentFormat(MediaType& t) override {
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (fd < 0 || io.ioctl(fd, VIDIOC_G_FMT, &fmt) != 0) return false;
        const Guid sub = subtypeOf(fmt.fmt.pix.pixelformat);
        if (sub.isNull()) return false;
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        int64_t interval = 0;
        // A driver that cannot tell its frame interval still has a valid format, so the interval
        // just stays 0.
        if (io.ioctl(fd, VIDIOC_G_PARM, &parm) == 0) interval = toInterval(parm.parm.capture.timeperframe);
        t = videoType(sub, int(fmt.fmt.pix.width), int(fmt.fmt.pix.height), 16, interval);
        // The size comes from the driver because the size of a compressed MJPEG frame does not
        // follow from its width and height.
        t.bmi.sizeImage = fmt.fmt.pix.sizeimage;
        return true;
    }
    Result setFormat(const MediaType& t) override {
        if (fd < 0) return kFail;
        // A V4L2 driver refuses a new format while buffers are allocated, and a running or paused
        // camera holds its buffers.
        if (state() != FilterState::Stopped) return kWrongState;
        uint32_t pixfmt = 0;
        if (t.subType == subtype::MJPG()) pixfmt = V4L2_PIX_FMT_MJPEG;
        else if (t.subType == subtype::YUY2()) pixfmt = V4L2_PIX_FMT_YUYV;
        else return kInvalidArg;
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.pixelformat = pixfmt;
        // The sign of a bitmap height only tells the row order; V4L2 takes plain sizes, so a
        // height of -720 asks for 720.
        fmt.fmt.pix.width = uint32_t(std::abs(t.bmi.width));
        fmt.fmt.pix.height = uint32_t(std::abs(t.bmi.height));
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
        if (io.ioctl(fd, VIDIOC_S_FMT, &fmt) != 0) return kFail;
        // The driver answers with what it will do: anything else than asked is a refusal.
        if (fmt.fmt.pix.pixelformat != pixfmt || int(fmt.fmt.pix.width) != std::abs(t.bmi.width) ||
            int(fmt.fmt.pix.height) != std::abs(t.bmi.height))
            return kFail;
        // The rate is set after the format, since a format change may reset it. It is only a wish:
        // the result is ignored, and a driver may pick the nearest rate it has. An interval of
        // 333333 is passed as 333333/10000000 s.
        if (t.avgTimePerFrame > 0) {
            v4l2_streamparm parm{};
            parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            parm.parm.capture.timeperframe = {uint32_t(t.avgTimePerFrame), 10000000u};
            io.ioctl(fd, VIDIOC_S_PARM, &parm);
        }
        return kOk;
    }
    std::vector<MediaType> proposedTypes(const Pin&) override {
        MediaType t;
        // Only the format the device is set to now is proposed, so a successful setFormat decides
        // what the pin offers.
        if (!currentFormat(t)) return {};
        return {t};
    }

    // ---- controls ----
    Result getRange(CameraProperty p, PropertyRange& r) override {
        if (p != CameraProperty::Focus) return kNoInterface;   // roll is not offered
        return queryRange(V4L2_CID_FOCUS_ABSOLUTE, r, kFlagAuto | kFlagManual);
    }
    Result get(CameraProperty p, int32_t& v, int32_t& flags) override {
        if (p != CameraProperty::Focus) return kNoInterface;
        if (!getCtrl(V4L2_CID_FOCUS_ABSOLUTE, v)) return kFail;
        int32_t autoOn = 0;
        // A camera without an autofocus control fails this read and counts as manual.
        flags = getCtrl(V4L2_CID_FOCUS_AUTO, autoOn) && autoOn ? kFlagAuto : kFlagManual;
        return kOk;
    }
    Result set(CameraProperty p, int32_t v, int32_t flags) override {
        if (p != CameraProperty::Focus) return kNoInterface;
        // With the auto flag the value v is ignored, as the camera chooses the focus itself.
        if (flags & kFlagAuto) return setCtrl(V4L2_CID_FOCUS_AUTO, 1) ? kOk : kFail;
        // Autofocus goes off first, because a driver may refuse or override a fixed focus while it
        // is on. A failure is ignored: a camera with no autofocus lacks this control but can still
        // take the value.
        setCtrl(V4L2_CID_FOCUS_AUTO, 0);
        return setCtrl(V4L2_CID_FOCUS_ABSOLUTE, v) ? kOk : kFail;
    }
    Result getRange(AmpProperty p, PropertyRange& r) override {
        if (p != AmpProperty::Hue) return kNoInterface;
        return queryRange(V4L2_CID_HUE, r, kFlagManual);
    }
    Result get(AmpProperty p, int32_t& v, int32_t& flags) override {
        // Two failures share this line: a property other than hue is not offered at all, whereas a
        // hue that cannot be read is a device failure.
        if (p != AmpProperty::Hue || !getCtrl(V4L2_CID_HUE, v)) return p == AmpProperty::Hue ? kFail : kNoInterface;
        flags = kFlagManual;
        return kOk;
    }
    // The value is set; automatic hue is never switched on.
    Result set(AmpProperty p, int32_t v, int32_t) override {
        if (p != AmpProperty::Hue) return kNoInterface;
        return setCtrl(V4L2_CID_HUE, v) ? kOk : kFail;
    }

    // ---- streaming ----
    Result run() override {
        if (fd < 0) return kFail;
        // After a pause the worker is still cycling buffers, so resuming only changes the state
        // and needs no new thread or mapping.
        if (worker.joinable() && alive) {
            st = FilterState::Running;
            return kOk;
        }
        // A streaming thread that ended on an error is not a running camera: it is taken down
        // and streaming starts anew, which fails when the device is gone.
        if (worker.joinable()) stop();
        if (!startStreaming()) {
            // startStreaming may fail halfway with some buffers mapped; they are given back here
            // so that a later run starts from nothing.
            releaseBuffers();
            return kFail;
        }
        // Both flags are set before the thread starts: stop leaves quit true, which would end the
        // new worker at once, and setting alive later could overwrite the false of a worker that
        // had already ended.
        quit = false;
        alive = true;
        st = FilterState::Running;
        worker = std::thread([this] {
            stream();
            alive = false;
        });
        return kOk;
    }
    Result pause() override {
        st = FilterState::Paused;   // buffers keep cycling; nothing is delivered
        return kOk;
    }
    // Can be called again when already stopped, as each step checks whether there is work to do.
    // It must not be called on the streaming thread, for instance from within a delivery, because
    // that thread would then join itself.
    Result stop() override {
        quit = true;
        // The join comes first because the worker reads the mappings without a lock. An idle
        // worker notices quit within about 100 ms, its poll timeout; one that is delivering
        // finishes that frame first.
        if (worker.joinable()) worker.join();
        if (streaming) {
            int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            // Streaming ends before the buffers are released, since the driver refuses to free the
            // buffers of a running queue.
            io.ioctl(fd, VIDIOC_STREAMOFF, &type);
            streaming = false;
        }
        releaseBuffers();
        st = FilterState::Stopped;
        return kOk;
    }

private:
    void enumerate() {
        for (uint32_t i = 0;; ++i) {
            v4l2_fmtdesc d{};
            d.index = i;
            d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (io.ioctl(fd, VIDIOC_ENUM_FMT, &d) != 0) break;
            const Guid sub = subtypeOf(d.pixelformat);
            if (sub.isNull()) continue;
            for (uint32_t k = 0;; ++k) {
                v4l2_frmsizeenum s{};
                s.index = k;
                s.pixel_format = d.pixelformat;
                if (io.ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &s) != 0) break;
                if (s.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                    addSize(d.pixelformat, sub, int(s.discrete.width), int(s.discrete.height));
                } else {   // stepwise or continuous: the largest size
                    // A range of sizes is described by one entry, so there is nothing further to
                    // enumerate for this pixel format.
                    addSize(d.pixelformat, sub, int(s.stepwise.max_width), int(s.stepwise.max_height));
                    break;
                }
            }
        }
    }
    void addSize(uint32_t pixfmt, const Guid& sub, int w, int h) {
        int64_t lo = 0, hi = 0;
        for (uint32_t k = 0;; ++k) {
            v4l2_frmivalenum iv{};
            iv.index = k;
            iv.pixel_format = pixfmt;
            iv.width = uint32_t(w);
            iv.height = uint32_t(h);
            if (io.ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) != 0) break;
            if (iv.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
                const int64_t v = toInterval(iv.discrete);
                // A lo of 0 means that no interval has been seen yet; a plain minimum would stay
                // at 0. Intervals of 1/30 and 1/15 s give lo 333333 and hi 666666.
                lo = lo ? std::min(lo, v) : v;
                hi = std::max(hi, v);
            } else {
                lo = toInterval(iv.stepwise.min);
                hi = toInterval(iv.stepwise.max);
                break;
            }
        }
        formats.push_back({pixfmt, sub, w, h, lo, hi});
    }

    Result queryRange(uint32_t id, PropertyRange& r, int32_t flags) {
        v4l2_queryctrl q{};
        q.id = id;
        // A disabled control is still answered by the query but cannot be used, so it counts as
        // missing.
        if (fd < 0 || io.ioctl(fd, VIDIOC_QUERYCTRL, &q) != 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED)) return kFail;
        r = {q.minimum, q.maximum, q.step, q.default_value, flags};
        return kOk;
    }
    bool getCtrl(uint32_t id, int32_t& v) {
        v4l2_control c{id, 0};
        if (fd < 0 || io.ioctl(fd, VIDIOC_G_CTRL, &c) != 0) return false;
        v = c.value;
        return true;
    }
    bool setCtrl(uint32_t id, int32_t v) {
        v4l2_control c{id, v};
        return fd >= 0 && io.ioctl(fd, VIDIOC_S_CTRL, &c) == 0;
    }

    bool startStreaming() {
        v4l2_requestbuffers req{};
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // The driver may grant another number than the four asked for and writes it back to count.
        // With fewer than two, it would have no buffer to fill while one is being delivered.
        if (io.ioctl(fd, VIDIOC_REQBUFS, &req) != 0 || req.count < 2) return false;
        for (uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            b.index = i;
            if (io.ioctl(fd, VIDIOC_QUERYBUF, &b) != 0) return false;
            void* p = io.mmap(b.length, fd, off_t(b.m.offset));
            if (!p) return false;
            // Mappings are added in index order, so maps[i] belongs to driver buffer i, which
            // stream relies on. The entry is stored before the buffer is queued so that a failure
            // there still gets it unmapped.
            maps.push_back({p, b.length});
            if (io.ioctl(fd, VIDIOC_QBUF, &b) != 0) return false;
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io.ioctl(fd, VIDIOC_STREAMON, &type) != 0) return false;
        streaming = true;
        return true;
    }
    // Unmapping comes before the request with count 0, which frees the driver's buffers; a driver
    // may refuse to free memory that is still mapped. Once they are freed, a new format can be
    // set.
    void releaseBuffers() {
        for (auto& m : maps) io.munmap(m.first, m.second);
        if (!maps.empty()) {
            v4l2_requestbuffers req{};
            req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            req.memory = V4L2_MEMORY_MMAP;
            io.ioctl(fd, VIDIOC_REQBUFS, &req);
        }
        maps.clear();
    }

    void stream() {
        core::nameThisThread("camera");
        const auto start = std::chrono::steady_clock::now();
        std::vector<uint8_t> sample;
        while (!quit) {
            // The timeout bounds how long a quiet camera can keep stop waiting.
            const int r = io.poll(fd, 100);
            if (r == 0) continue;
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            if (r < 0 || io.ioctl(fd, VIDIOC_DQBUF, &b) != 0) {
                // A failed poll is treated as a lost device; errno is consulted only for a failed
                // dequeue.
                const int err = r < 0 ? ENODEV : errno;
                if (err == EAGAIN || err == EINTR) continue;
                // Dead from here on, before anyone hears of it: a run that follows the news must
                // start the stream anew, not take this ending thread for a running camera.
                alive = false;
                if (err == ENODEV || err == EIO) notifyGraph(kEventDeviceLost, 0, 0);
                else notifyGraph(kEventErrorAbort, kFail, 0);
                return;
            }
            // The generation is read before the state: a pause that comes after makes it stale.
            const uint64_t generation = pauseGeneration();
            // While paused, buffers are still dequeued and requeued, so the driver does not run
            // dry and resuming does not begin with old frames. Frames the driver marks as damaged
            // are passed over in the same way.
            if (b.index < maps.size() && st.load() == FilterState::Running && !(b.flags & V4L2_BUF_FLAG_ERROR)) {
                // bytesused is the driver's figure and varies with each MJPEG frame; it is capped
                // at the mapped length so that the copy stays inside the mapping.
                const size_t n = std::min<size_t>(b.bytesused, maps[b.index].second);
                const auto* p = static_cast<const uint8_t*>(maps[b.index].first);
                sample.assign(p, p + n);
                // The time is in seconds since this worker started: it runs on through a pause and
                // begins at 0 again after a stop and run.
                Sample s{sample.data(), sample.size(),
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), &sample,
                         generation};
                // Delivery runs on this thread before the buffer is requeued, so during a slow
                // delivery the driver has only the remaining buffers to fill.
                deliver(*pins()[0], s);
            }
            if (io.ioctl(fd, VIDIOC_QBUF, &b) != 0 && errno == ENODEV) {
                alive = false;
                notifyGraph(kEventDeviceLost, 0, 0);
                return;
            }
        }
    }

    std::string node;
    V4l2Io& io;
    int fd = -1;
    std::vector<Format> formats;
    std::vector<std::pair<void*, size_t>> maps;
    bool streaming = false;
    std::atomic<bool> quit{false};
    std::atomic<bool> alive{false};   // the streaming thread has not ended
    std::thread worker;
};

class V4l2Moniker : public Moniker {
public:
    V4l2Moniker(std::string node, std::string name, V4l2Io& io) : node(std::move(node)), name(std::move(name)), io(io) {}
    bool readFriendlyName(std::string& n) override {
        n = name;
        return true;
    }
    FilterPtr bindFilter() override {
        auto cam = std::make_shared<V4l2Camera>(node, io);
        return cam->opened() ? cam : nullptr;
    }

private:
    std::string node, name;
    V4l2Io& io;
};

}  // namespace

// The name is set whenever the capability query succeeds, even if the answer is false, so it means
// something only together with true.
bool v4l2ProbeNode(const std::string& node, V4l2Io& io, std::string& name) {
    const int fd = io.open(node);
    if (fd < 0) return false;
    v4l2_capability cap{};
    bool ok = io.ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
    if (ok) {
        // capabilities covers the whole physical device, device_caps just this node. A camera's
        // metadata node can thus show video capture in the first but not in the second, which is
        // preferred where the driver fills it in.
        const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        ok = (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
        // The length is bounded by the field, so a card name that fills it without a terminating
        // zero is not read past its end.
        name.assign(reinterpret_cast<const char*>(cap.card), strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
    }
    io.close(fd);
    return ok;
}

void sortDeviceNodes(std::vector<std::string>& nodes) {
    // "/dev/video10" splits into "/dev/video" and 10; equal stems order by the number.
    auto split = [](const std::string& n) {
        size_t k = n.size();
        while (k > 0 && n[k - 1] >= '0' && n[k - 1] <= '9') --k;
        const std::string digits = n.substr(k);
        const size_t lead = digits.find_first_not_of('0');
        const std::string value = lead == std::string::npos ? std::string() : digits.substr(lead);
        // Numbers are compared as text, first by length and then by digits, so no run of digits
        // can overflow: 2 has length 1 and comes before 10 with length 2. Leading zeros are
        // dropped and 0 itself becomes empty, hence first. The full name settles ties such as
        // video2 and video02.
        return std::make_tuple(n.substr(0, k), value.size(), value, n);
    };
    std::sort(nodes.begin(), nodes.end(), [&](const std::string& a, const std::string& b) { return split(a) < split(b); });
}

MonikerPtr v4l2Moniker(const std::string& node, const std::string& name, V4l2Io& io) {
    return std::make_shared<V4l2Moniker>(node, name, io);
}

std::vector<MonikerPtr> v4l2Devices() {
    std::vector<std::string> nodes;
    if (udev* u = udev_new()) {
        if (udev_enumerate* e = udev_enumerate_new(u)) {
            udev_enumerate_add_match_subsystem(e, "video4linux");
            udev_enumerate_scan_devices(e);
            udev_list_entry* entry;
            udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
                if (udev_device* d = udev_device_new_from_syspath(u, udev_list_entry_get_name(entry))) {
                    // The node string belongs to the udev device, so it is copied before the
                    // device is released.
                    if (const char* node = udev_device_get_devnode(d)) nodes.emplace_back(node);
                    udev_device_unref(d);
                }
            }
            udev_enumerate_unref(e);
        }
        udev_unref(u);
    }
    sortDeviceNodes(nodes);
    std::vector<MonikerPtr> list;
    for (const auto& n : nodes) {
        std::string name;
        // Each node is opened briefly to probe it; those that cannot be opened or do not stream
        // video capture are left out.
        if (v4l2ProbeNode(n, realV4l2Io(), name)) list.push_back(v4l2Moniker(n, name, realV4l2Io()));
    }
    return list;
}

}  // namespace plat::capture
