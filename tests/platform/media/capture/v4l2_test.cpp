// The V4L2 camera against recorded driver answers: which nodes are cameras, the format table,
// format changes the driver adjusts, the focus and hue controls, mmap streaming and a device
// that goes away.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <thread>

#include "capture_test_util.h"
#include "platform/media/capture/v4l2_camera.h"

using namespace plat::capture;
using capture_test::CountingCallback;
using capture_test::waitFor;

namespace {

// Stands in for the kernel's side of the camera: each request is answered from the fields below,
// which a test sets to choose a fault. Streaming calls come from the camera's own thread, so
// ioctl() and poll() hold the lock, and a test that changes a field while frames may be flowing
// must take it too.
class FakeDriver : public V4l2Io {
public:
    // What QUERYCAP reports for the opened node alone; a test swaps it to turn the node into a
    // metadata node.
    uint32_t deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    // Compared with the running total in dequeued, so it counts frames over all runs, not per run;
    // -1 switches the loss off.
    int loseAfter = -1;   // DQBUF fails with ENODEV after that many frames
    // The format in force, which G_FMT reports. A refused S_FMT leaves it alone, so a test can
    // tell a refusal from a change by the width.
    uint32_t curFmt = V4L2_PIX_FMT_MJPEG, curW = 640, curH = 480;
    // The keys double as the list of controls that exist: reading or writing an id not in the map
    // fails with EINVAL.
    std::map<uint32_t, int32_t> ctrls{{V4L2_CID_FOCUS_ABSOLUTE, 40}, {V4L2_CID_FOCUS_AUTO, 0}, {V4L2_CID_HUE, 0}};
    // Accepted control writes, in the order they came.
    std::vector<std::pair<uint32_t, int32_t>> ctrlWrites;
    std::mutex lock;
    // Indexes of the buffers the driver holds, oldest first. QBUF appends, DQBUF takes from the
    // front, and STREAMOFF drops them all, so a new start has to queue its buffers again.
    std::deque<uint32_t> queued;
    // Frames handed out since construction. It is not reset by STREAMOFF, and it also gives each
    // frame its fill byte.
    int dequeued = 0;
    bool streaming = false;
    // Four buffers of 1000 bytes. The count in REQBUFS, the length and offset in QUERYBUF and the
    // arithmetic in mmap() all repeat these two numbers and must change with them.
    std::vector<std::vector<uint8_t>> bufs = std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(1000));

    // Tested in ioctl() ahead of any request; open() still succeeds, so the loss shows at the
    // first request after it.
    bool gone = false;    // unplugged: every call fails with ENODEV
    bool heldElsewhere = false;   // another program streams: formats are refused with EBUSY
    int streamOnError = 0;        // VIDIOC_STREAMON fails with this (ENOSPC: no room on the bus)
    int open(const std::string& path) override { return path == "/dev/video-missing" ? -1 : 7; }
    int close(int) override { return 0; }
    // Turns the offset given out by QUERYBUF back into a buffer: 2000 / 1000 is buffer 2. A length
    // other than the one reported gets a null pointer.
    void* mmap(size_t len, int, off_t off) override { return len == 1000 ? bufs[size_t(off / 1000)].data() : nullptr; }
    int munmap(void*, size_t) override { return 0; }
    // Does not wait: a frame is ready as soon as a buffer is queued, so frames come as fast as
    // buffers are returned. A device about to be lost still polls ready while it holds a buffer,
    // which lets DQBUF report the loss.
    int poll(int, int) override {
        std::lock_guard<std::mutex> g(lock);
        return queued.empty() ? 0 : 1;
    }
    // Fails as a system call does, with the reason in errno and -1 as the result.
    int fail(int e) {
        errno = e;
        return -1;
    }
    int ioctl(int, unsigned long req, void* arg) override {
        std::lock_guard<std::mutex> g(lock);
        if (gone) return fail(ENODEV);
        switch (req) {
        case VIDIOC_QUERYCAP: {
            auto* c = static_cast<v4l2_capability*>(arg);
            std::strcpy(reinterpret_cast<char*>(c->card), "Fake Visualiser");
            // These flags describe the whole device, device_caps only the opened node. Capture is
            // listed here even for the metadata node, so a probe that read this field instead of
            // device_caps would take that node for a camera.
            c->capabilities = V4L2_CAP_DEVICE_CAPS | V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
            c->device_caps = deviceCaps;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto* d = static_cast<v4l2_fmtdesc*>(arg);
            // GREY stands in the middle on purpose: the format table has to skip it and go on to
            // YUYV, not end there.
            const uint32_t fmts[] = {V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_GREY, V4L2_PIX_FMT_YUYV};
            if (d->index >= 3) return fail(EINVAL);
            d->pixelformat = fmts[d->index];
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto* s = static_cast<v4l2_frmsizeenum*>(arg);
            // Two sizes for MJPEG and one for the others, which makes three table entries once
            // GREY is left out: MJPEG 1280 x 720, MJPEG 640 x 480, YUYV 640 x 480.
            const uint32_t n = s->pixel_format == V4L2_PIX_FMT_MJPEG ? 2 : 1;
            if (s->index >= n) return fail(EINVAL);
            s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            s->discrete = s->index == 0 && n == 2 ? v4l2_frmsize_discrete{1280, 720} : v4l2_frmsize_discrete{640, 480};
            return 0;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto* iv = static_cast<v4l2_frmivalenum*>(arg);
            if (iv->index >= 2) return fail(EINVAL);
            iv->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            // 1/30 s and 1/15 s, which the format table gives in units of 100 ns as 333333 and
            // 666666.
            iv->discrete = {1, iv->index == 0 ? 30u : 15u};
            return 0;
        }
        case VIDIOC_G_FMT: {
            auto* f = static_cast<v4l2_format*>(arg);
            f->fmt.pix.pixelformat = curFmt;
            f->fmt.pix.width = curW;
            f->fmt.pix.height = curH;
            return 0;
        }
        case VIDIOC_S_FMT: {
            auto* f = static_cast<v4l2_format*>(arg);
            // Refused before anything is stored, so the current format survives.
            if (streaming || heldElsewhere) return fail(EBUSY);
            // An unknown size is not an error: 1920 x 1080 comes back as 640 x 480 with a result
            // of 0, as V4L2 allows. The caller learns of it only by comparing the answer with what
            // it asked for.
            if (!((f->fmt.pix.width == 1280 && f->fmt.pix.height == 720) || (f->fmt.pix.width == 640 && f->fmt.pix.height == 480)))
                f->fmt.pix.width = 640, f->fmt.pix.height = 480;   // the driver adjusts
            curFmt = f->fmt.pix.pixelformat;
            curW = f->fmt.pix.width;
            curH = f->fmt.pix.height;
            return 0;
        }
        case VIDIOC_G_PARM:
            static_cast<v4l2_streamparm*>(arg)->parm.capture.timeperframe = {1, 30};
            return 0;
        case VIDIOC_S_PARM: return 0;
        case VIDIOC_QUERYCTRL: {
            auto* q = static_cast<v4l2_queryctrl*>(arg);
            // Only these two controls have a range. FOCUS_AUTO is refused here although ctrls lets
            // it be read and written.
            if (q->id == V4L2_CID_FOCUS_ABSOLUTE) q->minimum = 0, q->maximum = 250, q->step = 5, q->default_value = 0;
            else if (q->id == V4L2_CID_HUE) q->minimum = -180, q->maximum = 180, q->step = 1;
            else return fail(EINVAL);
            return 0;
        }
        case VIDIOC_G_CTRL: {
            auto* c = static_cast<v4l2_control*>(arg);
            if (!ctrls.count(c->id)) return fail(EINVAL);
            c->value = ctrls[c->id];
            return 0;
        }
        case VIDIOC_S_CTRL: {
            auto* c = static_cast<v4l2_control*>(arg);
            if (!ctrls.count(c->id)) return fail(EINVAL);
            ctrls[c->id] = c->value;
            ctrlWrites.push_back({c->id, c->value});
            return 0;
        }
        case VIDIOC_REQBUFS: {
            auto* r = static_cast<v4l2_requestbuffers*>(arg);
            // Any request for buffers is granted as four, whatever number was asked; a count of 0,
            // which frees them, stays 0.
            if (r->count) r->count = 4;
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            b->length = 1000;
            b->m.offset = b->index * 1000;
            return 0;
        }
        case VIDIOC_QBUF: queued.push_back(static_cast<v4l2_buffer*>(arg)->index); return 0;
        case VIDIOC_DQBUF: {
            // Checked before the empty queue, so a lost device answers ENODEV and not EAGAIN. With
            // loseAfter at 5 the calls that find dequeued at 0 to 4 succeed and the sixth fails.
            if (loseAfter >= 0 && dequeued >= loseAfter) return fail(ENODEV);
            if (queued.empty()) return fail(EAGAIN);
            auto* b = static_cast<v4l2_buffer*>(arg);
            b->index = queued.front();
            queued.pop_front();
            b->bytesused = 10;
            // Each frame is filled with its own number counted from 0, so a test can tell which
            // frame it holds; only these 10 bytes of the 1000 are valid.
            std::memset(bufs[b->index].data(), dequeued & 0xFF, 10);
            ++dequeued;
            return 0;
        }
        case VIDIOC_STREAMON:
            // A failed start leaves streaming false, so formats can still be set afterwards.
            if (streamOnError) return fail(streamOnError);
            streaming = true;
            return 0;
        case VIDIOC_STREAMOFF: streaming = false; queued.clear(); return 0;
        default: return fail(ENOTTY);
        }
    }
};

// The camera of a fake driver streaming into a counting grabber; lost counts the graph's
// notifications.
struct StreamingGraph {
    // A constructor cannot use ASSERT, so the result of the connection is kept in connected for
    // the tests and runUntilLost() to check.
    explicit StreamingGraph(FakeDriver& drv) : cam(v4l2Moniker("/dev/video0", "n", drv)->bindFilter()) {
        grab->setCallback(&cb, 1);
        graph->addFilter(cam, "cam");
        graph->addFilter(grab, "grab");
        connected = graph->connect(*findFreePin(*cam, PinDirection::Output), *findFreePin(*grab, PinDirection::Input)) == kOk;
        graph->setNotifyWindow(win.handle(), plat::core::WM_USER + 1, 0);
    }
    std::shared_ptr<FilterGraph> graph = std::make_shared<FilterGraph>();
    FilterPtr cam;
    std::shared_ptr<SampleGrabber> grab = std::make_shared<SampleGrabber>();
    CountingCallback cb;
    int lost = 0;
    // Each notification from the graph arrives here as a message and raises lost by one.
    plat::core::MessageTarget win{[this](const plat::core::Message&) { return intptr_t(++lost); }};
    bool connected = false;

    // Runs the graph until the driver's device is lost.
    bool runUntilLost() { return connected && graph->run() == kOk && waitFor([&] { return lost > 0; }); }
};

}  // namespace

TEST(V4l2Camera, OnlyCaptureNodesWithStreamingAreCameras) {
    FakeDriver drv;
    std::string name;
    EXPECT_TRUE(v4l2ProbeNode("/dev/video0", drv, name));
    EXPECT_EQ(name, "Fake Visualiser");
    drv.deviceCaps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;   // the metadata node of a UVC camera
    EXPECT_FALSE(v4l2ProbeNode("/dev/video1", drv, name));
    EXPECT_FALSE(v4l2ProbeNode("/dev/video-missing", drv, name));
    // Binding a node that cannot be opened gives no filter at all, rather than one that fails
    // later.
    EXPECT_FALSE(v4l2Moniker("/dev/video-missing", "x", drv)->bindFilter());
}

TEST(V4l2Camera, FormatTableAndDriverAdjustedFormatsAreRefused) {
    FakeDriver drv;
    auto cam = v4l2Moniker("/dev/video0", "Fake Visualiser", drv)->bindFilter();
    ASSERT_TRUE(cam);
    auto* sc = cam->query<StreamConfig>();
    ASSERT_EQ(sc->capabilityCount(), 3) << "GREY is left out";
    MediaType t;
    StreamCaps c;
    ASSERT_TRUE(sc->capability(0, t, c));
    EXPECT_EQ(t.subType, subtype::MJPG());
    EXPECT_EQ(t.bmi.width, 1280);
    EXPECT_EQ(t.bmi.bitCount, 16);
    EXPECT_EQ(c.minFrameInterval, 333333);
    EXPECT_EQ(c.maxFrameInterval, 666666);
    // The last entry is YUYV, which shows that the skipped GREY left no gap in the numbering.
    ASSERT_TRUE(sc->capability(2, t, c));
    EXPECT_EQ(t.subType, subtype::YUY2());
    EXPECT_EQ(sc->setFormat(videoType(subtype::MJPG(), 1280, 720, 16, 333333)), kOk);
    MediaType cur;
    ASSERT_TRUE(sc->currentFormat(cur));
    EXPECT_EQ(cur.bmi.width, 1280);
    EXPECT_EQ(cur.avgTimePerFrame, 333333);
    // The fake answers this request with success and 640 x 480, so the failure has to come from
    // the camera comparing sizes.
    EXPECT_EQ(sc->setFormat(videoType(subtype::MJPG(), 1920, 1080, 16, 0)), kFail) << "adjusted by the driver";
    // The size is one the driver has; it is the RGB type that is refused, and with a different
    // code from an adjusted size.
    EXPECT_EQ(sc->setFormat(rgb24Type(640, 480)), kInvalidArg);
}

TEST(V4l2Camera, FocusAndHueMapToTheirControlsAndRollIsNotOffered) {
    FakeDriver drv;
    auto cam = v4l2Moniker("/dev/video0", "n", drv)->bindFilter();
    auto* cc = cam->query<CameraControl>();
    auto* amp = cam->query<VideoProcAmp>();
    ASSERT_TRUE(cc && amp);
    PropertyRange r;
    ASSERT_EQ(cc->getRange(CameraProperty::Focus, r), kOk);
    EXPECT_EQ(r.max, 250);
    EXPECT_EQ(cc->set(CameraProperty::Focus, 120, kFlagManual), kOk);
    int32_t v = 0, f = 0;
    ASSERT_EQ(cc->get(CameraProperty::Focus, v, f), kOk);
    EXPECT_EQ(v, 120);
    EXPECT_EQ(f, kFlagManual);
    EXPECT_EQ(cc->set(CameraProperty::Focus, 0, kFlagAuto), kOk);
    cc->get(CameraProperty::Focus, v, f);
    EXPECT_EQ(f, kFlagAuto);
    EXPECT_FALSE(succeeded(cc->get(CameraProperty::Roll, v, f)));
    EXPECT_FALSE(succeeded(cc->set(CameraProperty::Roll, 2, 1)));
    // Even with the automatic flag the value itself must reach the hue control.
    EXPECT_EQ(amp->set(AmpProperty::Hue, 7, kFlagAuto), kOk);
    EXPECT_EQ(drv.ctrls[V4L2_CID_HUE], 7);
    for (auto& w : drv.ctrlWrites) EXPECT_NE(w.first, uint32_t(V4L2_CID_HUE_AUTO));
}

TEST(V4l2Camera, StreamsMappedFramesAndReportsALostDevice) {
    FakeDriver drv;
    drv.loseAfter = 5;
    StreamingGraph sg(drv);
    ASSERT_TRUE(sg.runUntilLost());
    auto& graph = sg.graph;
    auto& cb = sg.cb;
    GraphEvent ev;
    ASSERT_TRUE(graph->getEvent(ev));
    EXPECT_EQ(ev.code, kEventDeviceLost);
    EXPECT_EQ(cb.count, 5);
    // The fifth and last frame, filled with 4 because frames are numbered from 0.
    EXPECT_EQ(cb.lastFrame(), std::vector<uint8_t>(10, 4));
    graph->stop();
    // The streaming thread has already ended on the error, yet stopping must still switch the
    // driver's stream off.
    EXPECT_FALSE(drv.streaming);
}

// What a real camera says when it cannot stream: EBUSY for a format while another program holds
// it, ENOSPC at the stream's start when another camera took the room on a USB 2 bus. Both are
// failures the camera control can tell, not a quiet black picture.
TEST(V4l2Camera, ABusyCameraRefusesItsFormatAndAFullBusRefusesTheStream) {
    FakeDriver drv;
    drv.heldElsewhere = true;
    StreamingGraph sg(drv);
    auto* sc = sg.cam->query<StreamConfig>();
    EXPECT_FALSE(succeeded(sc->setFormat(videoType(subtype::MJPG(), 1280, 720, 16, 333333))));
    MediaType cur;
    ASSERT_TRUE(sc->currentFormat(cur));
    EXPECT_EQ(cur.bmi.width, 640) << "the format stays";
    drv.heldElsewhere = false;
    drv.streamOnError = ENOSPC;
    ASSERT_TRUE(sg.connected);
    // The graph must pass the driver's refusal on to its caller; the same graph is then run again
    // without being rebuilt.
    EXPECT_FALSE(succeeded(sg.graph->run()));
    EXPECT_FALSE(drv.streaming);
    drv.streamOnError = 0;
    EXPECT_EQ(sg.graph->run(), kOk) << "the next start, with room again, runs";
    // Frames have to arrive as well; a good result from run() alone would not show that the stream
    // works.
    EXPECT_TRUE(waitFor([&] { return sg.cb.count >= 2; }));
    sg.graph->stop();
}

TEST(V4l2Camera, DeviceNodesAreOrderedByTheirNumber) {
    struct Case {
        std::vector<std::string> in, out;
    };
    const Case cases[] = {
        {{"/dev/video10", "/dev/video2", "/dev/video0"}, {"/dev/video0", "/dev/video2", "/dev/video10"}},
        {{"/dev/video11", "/dev/video1", "/dev/video100", "/dev/video9"},
         {"/dev/video1", "/dev/video9", "/dev/video11", "/dev/video100"}},
        {{"/dev/video02", "/dev/video1"}, {"/dev/video1", "/dev/video02"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // Sorting works in place, so the constant case is copied first. Sorting as text would put
        // video10 before video2, and video02 counts as 2.
        auto nodes = c.in;
        sortDeviceNodes(nodes);
        EXPECT_EQ(nodes, c.out);
    }
}

// A streaming thread that ended on an error is not a running camera: a new run starts streaming
// again, and fails when the device is gone.
TEST(V4l2Camera, ARunAfterTheStreamDiedStartsAnewOrFails) {
    FakeDriver drv;
    drv.loseAfter = 3;
    StreamingGraph sg(drv);
    ASSERT_TRUE(sg.runUntilLost());
    sg.graph->pause();
    {
        std::lock_guard<std::mutex> g(drv.lock);
        drv.loseAfter = -1;   // back again (a passing fault)
    }
    ASSERT_EQ(sg.graph->run(), kOk);
    // The callback's count carries on from the 3 frames of the first run, so 6 means three new
    // ones.
    EXPECT_TRUE(waitFor([&] { return sg.cb.count >= 6; })) << "streaming again";
    {
        std::lock_guard<std::mutex> g(drv.lock);
        // Setting the limit to the frames already handed out makes the very next DQBUF fail,
        // however many have passed by now.
        drv.loseAfter = drv.dequeued;   // the next frame finds the device gone
    }
    // The first loss already counted one, so only a second notification satisfies this.
    ASSERT_TRUE(waitFor([&] { return sg.lost > 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));   // the thread ends after telling
    {
        std::lock_guard<std::mutex> g(drv.lock);
        // From here all requests fail, so the next run cannot set the stream up again, unlike
        // after the passing fault above.
        drv.gone = true;
    }
    sg.graph->pause();
    EXPECT_NE(sg.graph->run(), kOk) << "a dead stream with the device gone does not run";
    sg.graph->stop();
}
