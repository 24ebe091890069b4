// The built-in virtual document camera and the virtual microphones.
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>

#include "platform/core/clock.h"
#include "platform/core/ini.h"
#include "platform/core/thread_name.h"
#include "platform/media/capture/devices.h"
#include "platform/media/capture/filters.h"

namespace plat::capture {

namespace {

// ---- the test configuration (an INI file named by LUMI_VIRTUAL_DEVICES) ----

std::string trim(const std::string& s) {
    // An all-blank string gives b == npos and so an empty result. When b is found, e is found too,
    // so checking b alone is enough.
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The variable is read anew at each call, so a reload picks up a changed path as well as a changed
// file.
core::IniFile readConfig() {
    const char* path = std::getenv("LUMI_VIRTUAL_DEVICES");
    return core::IniFile(path ? path : "");
}

std::string str(const core::IniFile& ini, const std::string& s, const std::string& k, const std::string& def) {
    return ini.readString(s, k, def);
}

long num(const core::IniFile& ini, const std::string& s, const std::string& k, long def) {
    return ini.readInteger(s, k, int32_t(def));
}

struct Mode {
    Guid sub;
    int w, h, bits;
};

// The order matters: a camera without its own settings starts at index 0, which is 640 x 480
// Motion-JPEG.
std::vector<Mode> defaultModes() {
    std::vector<Mode> m;
    const int sizes[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1280, 720},
                            {1280, 960},  {1600, 1200}, {1920, 1080}, {2048, 1536},
                            {2592, 1944}, {3264, 2448}, {3280, 2460}, {3840, 2160}};
    for (auto& s : sizes) m.push_back({subtype::MJPG(), s[0], s[1], 16});
    m.push_back({subtype::YUY2(), 640, 480, 16});
    m.push_back({subtype::RGB24(), 320, 240, 24});
    return m;
}

// Reads a comma-separated list of "WIDTHxHEIGHT NAME" items. An item without all three fields, or
// with a size of zero or less, is skipped and the rest still count. "1280x720 MJPG, oops, 641x480
// YUY2" gives two modes, the second 640 wide.
std::vector<Mode> parseModes(const std::string& text) {
    std::vector<Mode> m;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        int w = 0, h = 0;
        char name[16] = {};
        // The field width 15 leaves room for the terminator in name[16]. Three matched fields also
        // mean that name holds at least one character, which the n[0] further down relies on.
        if (std::sscanf(trim(item).c_str(), "%dx%d %15s", &w, &h, name) != 3 || w <= 0 || h <= 0) continue;
        std::string n = name;
        // YUY2 stores two pixels together with shared colour, so an odd width is rounded down to
        // even.
        if (n == "MJPG") m.push_back({subtype::MJPG(), w, h, 16});
        else if (n == "YUY2") m.push_back({subtype::YUY2(), w & ~1, h, 16});
        else if (n == "RGB24") m.push_back({subtype::RGB24(), w, h, 24});
        else m.push_back({fourccGuid(makeFourcc(n[0], n.size() > 1 ? n[1] : ' ', n.size() > 2 ? n[2] : ' ',
                                                n.size() > 3 ? n[3] : ' ')), w, h, 16});
    }
    return m;
}

// The behaviour of one virtual camera, filled by loadLocked() and constant once its Device exists.
// What can change later, such as the busy state, lives in Device.
struct CameraConfig {
    std::string name = "Lumi Virtual Document Camera";
    bool nameFails = false;
    std::vector<Mode> modes = defaultModes();
    // Index into modes; loadLocked() puts an index outside the list back to 0.
    int currentMode = 0;
    bool refuseFormat = false, runFails = false;
    bool busy = false;   // held by another program: the format change and the stream are refused
    bool noFrames = false;   // runs but sends nothing (a stream that stalls at once)
    // Counts of frames sent since the stream started; 0 means never. When both fall on the same
    // frame, the abort is the one reported.
    long abortAfter = 0, loseAfter = 0;
    int32_t abortCode = kFail;
    bool noCameraControl = false, noProcAmp = false, focusUnreadable = false;
    bool noRoll = false, noHue = false;   // the controls offered without these
    bool uvc = false;   // a plain UVC camera: focus and hue, no roll, and no effects of their numbers
    bool rollDegrees = false;   // with Uvc: a roll control in degrees (-180..180)
    int32_t sharpFocus = 512;
    int fps = 30;
    long cutEvery = 0;   // every N-th Motion-JPEG frame ends early (a short USB transfer)
    // How a Motion-JPEG frame ends: after its end-of-image marker (0), padded after the marker with
    // bytes that are not zero (1), or without the marker (2), as some cameras send them.
    int frameEnd = 0;
};

// ---- one virtual camera: the device, shared by every filter bound to it ----

class Device : public VirtualCameraState {
public:
    // cfg is declared before held, so it is already built when held reads cfg.busy. The parameter
    // c has been moved from by then and must not be read here.
    explicit Device(CameraConfig c) : cfg(std::move(c)), held(cfg.busy) {}
    const CameraConfig cfg;

    void setBusy(bool b) override { held = b; }
    // Replaces what is left of an earlier request instead of adding to it; a negative count
    // becomes 0.
    void refuseNextRuns(int count) override { runsToRefuse = std::max(count, 0); }
    bool refusesFormat() const { return cfg.refuseFormat || held; }
    // Asked once per start of the stream.
    bool refusesRun() {
        if (cfg.runFails || held) return true;
        // Each refused start uses up one count: after refuseNextRuns(2) two starts fail and the
        // third goes through. A failed exchange reloads n, so two starts at once cannot use the
        // same count or take it below zero. Refusals through cfg.runFails or held return earlier
        // and leave the count alone.
        int n = runsToRefuse.load();
        while (n > 0)
            if (runsToRefuse.compare_exchange_weak(n, n - 1)) return true;
        return false;
    }

    // Returns a copy, so the caller can go through it while further writes are logged.
    std::vector<ControlWrite> writes() const override {
        std::lock_guard<std::mutex> g(lock);
        return log;
    }
    void clearWrites() override {
        std::lock_guard<std::mutex> g(lock);
        log.clear();
    }
    int32_t focus() const override {
        std::lock_guard<std::mutex> g(lock);
        return focusNow();
    }
    bool focusAuto() const override {
        std::lock_guard<std::mutex> g(lock);
        return autoFocus;
    }
    int32_t sharpFocus() const override { return cfg.sharpFocus; }
    // Takes the lock here because focusNow() takes none. The mutex is not recursive, so code that
    // already holds it must call the helpers and not these public getters.
    int blurRadius() const override {
        std::lock_guard<std::mutex> g(lock);
        return blurFor(focusNow());
    }
    uint64_t framesDelivered() const override { return frames.load(); }
    int32_t roll() const override {
        std::lock_guard<std::mutex> g(lock);
        return rollValue;
    }
    int32_t hue() const override {
        std::lock_guard<std::mutex> g(lock);
        return hueValue;
    }
    unsigned effects() const override {
        std::lock_guard<std::mutex> g(lock);
        // A number without an entry in the map has no effect, so roll and hue do nothing to the
        // picture until setEffectCodes() has given them a meaning.
        auto of = [](const std::map<int32_t, unsigned>& m, int32_t v) {
            auto it = m.find(v);
            return it == m.end() ? 0u : it->second;
        };
        // Until the roll is first written the camera stands as it was switched on: upright.
        return (rollWritten ? of(rollCodes, rollValue) : 0u) | of(hueCodes, hueValue);
    }
    // A running stream compares effects() before each frame, so new codes show from the next frame
    // it makes.
    void setEffectCodes(std::map<int32_t, unsigned> roll, std::map<int32_t, unsigned> hue) {
        std::lock_guard<std::mutex> g(lock);
        rollCodes = std::move(roll);
        hueCodes = std::move(hue);
    }

    // One pixel of blur radius for each full 48 steps away from the sharp value, at most 8. With a
    // sharp value of 512, focus 400 is 112 steps off and gives 2, while focus 0 would give 10 and
    // is held at 8.
    int blurFor(int32_t f) const { return std::min(8, std::abs(f - cfg.sharpFocus) / 48); }

    // Automatic focus moves the lens to the sharpest value within kSettleMs of the request.
    static constexpr uint64_t kSettleMs = 300;
    // The lens position at this moment; the caller holds the lock. During automatic focus it runs
    // in a straight line from focusValue to the sharp value: from 212 towards 512, after 150 of
    // the 300 ms, it is 212 + 300 * 150 / 300 = 362. Nothing is stored, so asking does not move
    // the lens.
    int32_t focusNow() const {
        if (!autoFocus) return focusValue;
        uint64_t dt = core::tickMs() - autoStart;
        if (dt >= kSettleMs) return cfg.sharpFocus;
        return focusValue + int32_t((cfg.sharpFocus - focusValue) * int64_t(dt) / int64_t(kSettleMs));
    }

    // The one place where control writes reach the device. The write is logged before it is
    // checked, so writes() also shows a focus value that is then refused. Roll and hue are kept
    // without a range check.
    Result setControl(bool amp, int32_t prop, int32_t value, int32_t flags) {
        std::lock_guard<std::mutex> g(lock);
        log.push_back({prop, value, flags, amp});
        if (amp) {
            if (prop == int32_t(AmpProperty::Hue)) hueValue = value;
            return kOk;
        }
        if (prop == int32_t(CameraProperty::Roll)) rollValue = value, rollWritten = true;
        if (prop == int32_t(CameraProperty::Focus)) {
            if (flags & kFlagAuto) {
                // The position must be taken before autoFocus and autoStart change, because
                // focusNow() works from their old values. A second request halfway through thus
                // goes on from where the lens is instead of jumping back. The value passed with
                // the automatic flag is not used.
                focusValue = focusNow();
                autoFocus = true;
                autoStart = core::tickMs();
            } else {
                // A refused value leaves the focus and the automatic mode as they were.
                if (value < 0 || value > 1023) return kInvalidArg;
                // A manual value takes effect at once, without the settling time of automatic
                // focus.
                focusValue = value;
                autoFocus = false;
            }
        }
        return kOk;
    }

    // Guards the log, the focus, roll and hue values and the code maps. The atomics below are used
    // without it.
    mutable std::mutex lock;
    std::vector<ControlWrite> log;
    // The manual position, or during automatic focus the position the lens started from.
    int32_t focusValue = 512;
    bool autoFocus = false;
    uint64_t autoStart = 0;
    int32_t rollValue = 0, hueValue = 0;
    // Tells a roll never written from a written 0, since 0 may itself be mapped to an effect.
    bool rollWritten = false;
    std::map<int32_t, unsigned> rollCodes, hueCodes;   // what the roll and hue numbers do
    std::atomic<uint64_t> frames{0};
    std::atomic<bool> held;
    std::atomic<int> runsToRefuse{0};
};

// The list of cameras and the lock over it. A reload replaces the Device objects in the list, but
// filters and monikers share ownership of theirs and go on with the old ones.
struct Registry {
    std::mutex lock;
    bool loaded = false;
    bool realCameras = true;
    std::vector<std::shared_ptr<Device>> cameras;
};

Registry& registry() {
    static Registry r;   // function-local: built on first use, depends on nothing else
    return r;
}

// The caller holds r.lock. Sections are numbered from 1, so Camera1 becomes index 0 of the list. A
// missing key keeps the default given here.
void loadLocked(Registry& r) {
    auto ini = readConfig();
    r.cameras.clear();
    r.realCameras = num(ini, "Devices", "RealCameras", 1) != 0;
    long n = std::clamp(num(ini, "Devices", "Cameras", 1), 0L, 16L);
    for (long i = 1; i <= n; ++i) {
        std::string s = "Camera" + std::to_string(i);
        CameraConfig c;
        c.name = str(ini, s, "Name", c.name);
        c.nameFails = num(ini, s, "NameFails", 0) != 0;
        std::string f = str(ini, s, "Formats", "");
        // A blank or missing Formats keeps the default list.
        if (!trim(f).empty()) c.modes = parseModes(f);
        c.currentMode = int(num(ini, s, "CurrentFormat", 0));
        // Must come after the modes are final, as it is checked against their number.
        if (c.currentMode < 0 || c.currentMode >= int(c.modes.size())) c.currentMode = 0;
        c.refuseFormat = num(ini, s, "RefuseFormat", 0) != 0;
        c.runFails = num(ini, s, "RunFails", 0) != 0;
        c.busy = num(ini, s, "Busy", 0) != 0;
        c.noFrames = num(ini, s, "NoFrames", 0) != 0;
        c.abortAfter = num(ini, s, "AbortAfter", 0);
        c.abortCode = int32_t(num(ini, s, "AbortCode", kFail));
        c.loseAfter = num(ini, s, "LoseAfter", 0);
        c.noCameraControl = num(ini, s, "NoCameraControl", 0) != 0;
        c.noProcAmp = num(ini, s, "NoProcAmp", 0) != 0;
        c.focusUnreadable = num(ini, s, "FocusUnreadable", 0) != 0;
        c.noRoll = num(ini, s, "NoRoll", 0) != 0;
        c.noHue = num(ini, s, "NoHue", 0) != 0;
        c.uvc = num(ini, s, "Uvc", 0) != 0;
        c.rollDegrees = num(ini, s, "RollDegrees", 0) != 0;
        // For a plain UVC camera this overrides NoRoll in both directions: it has a roll control
        // exactly when RollDegrees is set.
        if (c.uvc) c.noRoll = !c.rollDegrees;
        c.sharpFocus = int32_t(std::clamp(num(ini, s, "SharpFocus", 512), 0L, 1023L));
        // The lower bound of 1 matters: the frame interval is found by dividing by this number.
        c.fps = int(std::clamp(num(ini, s, "Fps", 30), 1L, 120L));
        c.cutEvery = std::max(0L, num(ini, s, "CutEvery", 0));
        const std::string end = str(ini, s, "FrameEnd", "");
        c.frameEnd = end == "padded" ? 1 : end == "unmarked" ? 2 : 0;
        r.cameras.push_back(std::make_shared<Device>(std::move(c)));
    }
    r.loaded = true;
}

// Loads the configuration at the first call only. The lock is released on return, so callers take
// it again before they touch the list, and must not hold it while calling.
Registry& loadedRegistry() {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    if (!r.loaded) loadLocked(r);
    return r;
}

// ---- the capture filter of a virtual camera ----

class CameraFilterBase : public Filter, public StreamConfig {
public:
    bool isSource() const override { return true; }
};

// Sends the test page from one worker thread, which lives from the first run() to stop(); a pause
// only keeps it waiting. What outlasts the filter, such as focus, roll, hue and the write log, is
// kept in the shared Device.
class VirtualCamera : public CameraFilterBase {
public:
    // dev is declared before mode, so it is ready when mode reads the configuration through it.
    explicit VirtualCamera(std::shared_ptr<Device> d) : dev(std::move(d)), mode(dev->cfg.currentMode) {
        addPin(PinDirection::Output, "Capture");
    }
    // The worker uses this object and must have ended before the members go; destroying a joinable
    // std::thread would also end the program.
    ~VirtualCamera() override { stop(); }

    // StreamConfig
    int capabilityCount() override { return int(dev->cfg.modes.size()); }
    bool capability(int i, MediaType& t, StreamCaps& caps) override {
        if (i < 0 || i >= capabilityCount()) return false;
        t = typeOf(dev->cfg.modes[size_t(i)]);
        caps.minFrameInterval = 10000000 / 30;
        caps.maxFrameInterval = 10000000 / 15;
        return true;
    }
    bool currentFormat(MediaType& t) override {
        t = typeOf(dev->cfg.modes[size_t(mode)]);
        return true;
    }
    // Allowed only while stopped, because the worker copies the mode once when it starts. Sizes
    // are compared without their sign, since a negative height only tells the row order. The first
    // mode of the same subtype and size is taken; the bit depth and frame rate of the request are
    // not compared.
    Result setFormat(const MediaType& t) override {
        if (state() != FilterState::Stopped) return kWrongState;
        if (dev->refusesFormat()) return kFail;
        for (size_t i = 0; i < dev->cfg.modes.size(); ++i) {
            const Mode& m = dev->cfg.modes[i];
            if (m.sub == t.subType && m.w == std::abs(t.bmi.width) && m.h == std::abs(t.bmi.height)) {
                mode = int(i);
                return kOk;
            }
        }
        return kInvalidArg;
    }

    // Offers the chosen mode alone, so another format has to be set with setFormat() first.
    std::vector<MediaType> proposedTypes(const Pin&) override {
        return {typeOf(dev->cfg.modes[size_t(mode)])};
    }

    // The refusal is asked for before anything changes, so a refused start leaves the state and
    // the worker as they were. After a pause the worker still exists and only the state is
    // switched, which also keeps the time base of the samples running across the pause.
    Result run() override {
        if (dev->refusesRun()) return kFail;
        if (!worker.joinable()) {
            quit = false;
            st = FilterState::Running;
            worker = std::thread([this] { stream(); });
        } else {
            std::lock_guard<std::mutex> g(lock);
            st = FilterState::Running;
        }
        cv.notify_all();
        return kOk;
    }
    // Does not start a worker: a camera paused from the stopped state sends nothing until run(). A
    // frame that has already passed the worker's check still goes out, marked with the generation
    // read before the pause.
    Result pause() override {
        std::lock_guard<std::mutex> g(lock);
        st = FilterState::Paused;
        return kOk;
    }
    // The lock is released before join(), because the worker needs it to wake up and see quit. The
    // worker itself must not call this, for instance from inside deliver(), as a thread cannot
    // join itself. The state becomes Stopped only when no more frames can come.
    Result stop() override {
        {
            std::lock_guard<std::mutex> g(lock);
            quit = true;
        }
        cv.notify_all();
        if (worker.joinable()) worker.join();
        st = FilterState::Stopped;
        return kOk;
    }

protected:
    std::shared_ptr<Device> dev;

private:
    // The interval is in units of 100 ns: 30 frames a second give 333333.
    MediaType typeOf(const Mode& m) const {
        MediaType t = videoType(m.sub, m.w, m.h, m.bits, 10000000 / dev->cfg.fps);
        if (m.sub == subtype::YUY2()) t.bmi.height = m.h;
        return t;
    }

    // Forgets the ring's frames: each is made when it is first sent, so that the first frame of a
    // start (or after a focus change) goes out after one frame's work, not the whole ring's.
    void renderRing(const Mode&, int blur, unsigned effects) {
        // An empty slot means not made yet, which is what ringFrame() tests. The values stored
        // below tell stream() when the ring no longer fits.
        ring.assign(kRing, {});
        ringBlur = blur;
        ringMode = mode;
        ringEffects = effects;
    }

    // Makes frame i on first use and then returns the kept one; the reference holds until
    // renderRing() is called again. The slot number is also the frame number of the test page, so
    // the moving bar repeats after kRing frames.
    const std::vector<uint8_t>& ringFrame(const Mode& m, size_t i) {
        std::vector<uint8_t>& slot = ring[i];
        if (!slot.empty()) return slot;
        std::vector<uint8_t> page(size_t(m.w) * m.h * 3);
        tjhandle tj = m.sub == subtype::MJPG() ? tjInitCompress() : nullptr;
        {
            const int blur = ringBlur;
            const unsigned effects = ringEffects;
            // The blur belongs to the lens and so comes first; the firmware effects then work on
            // the blurred page. Both are done before encoding, so the formats below start from the
            // same picture.
            drawTestPage(page.data(), m.w, m.h, uint64_t(i), blur);
            applyFirmwareEffects(page.data(), m.w, m.h, effects);
            std::vector<uint8_t> frame;
            if (m.sub == subtype::MJPG()) {
                unsigned char* jpeg = nullptr;
                unsigned long size = 0;
                // With a null pointer and size 0 the library allocates the output itself, so it
                // has to be freed with tjFree() and not with free() or delete.
                if (tj && tjCompress2(tj, page.data(), m.w, m.w * 3, m.h, TJPF_BGR, &jpeg, &size, TJSAMP_422,
                                      85, TJFLAG_FASTDCT) == 0)
                    frame.assign(jpeg, jpeg + size);
                tjFree(jpeg);
                if (dev->cfg.frameEnd == 1) {
                    // The padding begins with A5 and ends with 59, so cutting trailing zeros does
                    // not lead back to the end marker. The pair FF D9 does not occur in it either:
                    // FF is followed by FE.
                    for (int k = 0; k < 509; ++k) frame.push_back(uint8_t(0xA5 ^ k));
                } else if (dev->cfg.frameEnd == 2 && frame.size() >= 2) {
                    frame.resize(frame.size() - 2);   // no FF D9
                }
            } else if (m.sub == subtype::YUY2()) {
                frame.resize(size_t(m.w) * m.h * 2);
                bgrToYuy2(page.data(), m.w, m.h, frame.data());
            } else if (m.sub == subtype::RGB24()) {   // bottom-up rows
                frame.resize(page.size());
                const size_t row = size_t(m.w) * 3;
                // Row 0 of the page goes to the last row of the frame.
                for (int r = 0; r < m.h; ++r)
                    std::memcpy(frame.data() + size_t(m.h - 1 - r) * row, page.data() + size_t(r) * row, row);
            } else {
                // Other formats get a zero-filled frame of the right size; the drawn page is not
                // used for them.
                frame.resize(size_t(m.w) * m.h * m.bits / 8);
            }
            slot = std::move(frame);
        }
        if (tj) tjDestroy(tj);
        return slot;
    }

    // The worker's loop: wait until the next frame is due, wait out a pause, bring the ring up to
    // date, then send a copy of one frame. The lock is held only for the waiting, never while a
    // frame is made or delivered, so that pause() and stop() can get it meanwhile.
    void stream() {
        core::nameThisThread("camera");
        using clk = std::chrono::steady_clock;
        const Mode m = dev->cfg.modes[size_t(mode)];
        const auto interval = std::chrono::microseconds(1000000 / dev->cfg.fps);
        const auto start = clk::now();
        auto next = start;
        uint64_t index = 0, sent = 0;
        bool dead = false;
        std::vector<uint8_t> sample;
        for (;;) {
            uint64_t generation = 0;
            {
                std::unique_lock<std::mutex> g(lock);
                // Only quit ends this wait early; the wake-up from run() does not bring a frame
                // forward.
                cv.wait_until(g, next, [&] { return quit; });
                if (quit) return;
                // The generation is read before the state: a pause that comes after makes it stale.
                while ((generation = pauseGeneration(), st.load() == FilterState::Paused) && !quit)
                    cv.wait_for(g, std::chrono::milliseconds(20));
                if (quit) return;
            }
            auto now = clk::now();
            next += interval;
            // At 30 frames a second the interval is 33333 microseconds. If a frame took 100 ms,
            // the next due time would lie in the past; it is set one interval from now, so the
            // missed frames are dropped rather than sent in a burst.
            if (next < now) next = now + interval;   // late: skip ahead, never queue
            // After a reported failure, or with NoFrames, the thread goes on looping without
            // sending, so pause and stop work as usual.
            if (dead || dev->cfg.noFrames) continue;
            const int blur = dev->blurRadius();
            const unsigned effects = dev->effects();
            // Rendered anew when the focus, the effects or the format changed since the last run.
            if (ring.empty() || blur != ringBlur || ringMode != mode || effects != ringEffects)
                renderRing(m, blur, effects);
            // index is raised here, so the cut test below sees this frame counted from 1: with
            // cutEvery = 3 the frames 3, 6 and 9 are cut.
            const auto& f = ringFrame(m, size_t(index++ % ring.size()));
            // A cut frame keeps its first 60 percent: the header and the top of the picture.
            const bool cut = dev->cfg.cutEvery > 0 && m.sub == subtype::MJPG() && index % uint64_t(dev->cfg.cutEvery) == 0;
            // A copy, because the receiver may take the vector offered with the sample; the ring's
            // frame has to stay whole for its next turn.
            sample.assign(f.begin(), cut ? f.begin() + ptrdiff_t(f.size() * 6 / 10) : f.end());
            // The time is in seconds since the worker started. The sample points into the local
            // vector, so its data holds only until the vector is filled again.
            Sample s{sample.data(), sample.size(), std::chrono::duration<double>(now - start).count(), &sample,
                     generation};
            deliver(*pins()[0], s);
            ++sent;
            // Counts over all filters and starts of this device, while sent counts this run of the
            // worker only.
            dev->frames++;
            // Checked after delivery, so abortAfter = 5 still sends five frames. Setting dead
            // makes sure the event is reported once.
            if (dev->cfg.abortAfter > 0 && sent >= uint64_t(dev->cfg.abortAfter)) {
                notifyGraph(kEventErrorAbort, dev->cfg.abortCode, 0);
                dead = true;
            } else if (dev->cfg.loseAfter > 0 && sent >= uint64_t(dev->cfg.loseAfter)) {
                notifyGraph(kEventDeviceLost, 0, 0);
                dead = true;
            }
        }
    }

    static constexpr int kRing = 4;
    int mode;
    std::mutex lock;
    std::condition_variable cv;
    bool quit = false;
    std::thread worker;
    std::vector<std::vector<uint8_t>> ring;
    // No blur radius is negative, so -1 cannot match and the first frame builds the ring.
    int ringBlur = -1;
    int ringMode = -1;
    unsigned ringEffects = 0;
};

// Adds the two control interfaces to the stream. The values are read from and written to the
// Device, so two filters bound to the same camera see each other's changes.
class ControlsCamera : public VirtualCamera, public CameraControl, public VideoProcAmp {
public:
    using VirtualCamera::VirtualCamera;
    Result getRange(CameraProperty p, PropertyRange& r) override {
        // A control the camera is configured without gives kNoInterface, a property not handled
        // here kInvalidArg.
        if (p == CameraProperty::Roll && dev->cfg.noRoll) return kNoInterface;
        if (p == CameraProperty::Focus) r = {0, 1023, 1, 512, kFlagAuto | kFlagManual};
        else if (p == CameraProperty::Roll && dev->cfg.rollDegrees) r = {-180, 180, 1, 0, kFlagManual};
        else if (p == CameraProperty::Roll) r = {0, 3, 1, 0, kFlagManual};
        else return kInvalidArg;
        return kOk;
    }
    Result get(CameraProperty p, int32_t& v, int32_t& flags) override {
        if (p == CameraProperty::Focus) {
            // Only reading fails with this setting; the range can still be asked for and the focus
            // still set.
            if (dev->cfg.focusUnreadable) return kFail;
            v = dev->focus();
            flags = dev->focusAuto() ? kFlagAuto : kFlagManual;
            return kOk;
        }
        if (p == CameraProperty::Roll && !dev->cfg.noRoll) {
            v = dev->roll();
            flags = kFlagManual;
            return kOk;
        }
        return kInvalidArg;
    }
    // Values are passed on unchecked; the Device refuses a manual focus outside 0 to 1023.
    Result set(CameraProperty p, int32_t v, int32_t flags) override {
        if (p == CameraProperty::Roll && dev->cfg.noRoll) return kNoInterface;
        if (p != CameraProperty::Focus && p != CameraProperty::Roll) return kInvalidArg;
        return dev->setControl(false, int32_t(p), v, flags);
    }
    Result getRange(AmpProperty p, PropertyRange& r) override {
        if (p != AmpProperty::Hue) return kInvalidArg;
        if (dev->cfg.noHue) return kNoInterface;
        r = {-180, 180, 1, 0, kFlagManual};
        return kOk;
    }
    Result get(AmpProperty p, int32_t& v, int32_t& flags) override {
        if (p != AmpProperty::Hue) return kInvalidArg;
        if (dev->cfg.noHue) return kNoInterface;
        v = dev->hue();
        flags = kFlagManual;
        return kOk;
    }
    Result set(AmpProperty p, int32_t v, int32_t flags) override {
        if (p != AmpProperty::Hue) return kInvalidArg;
        if (dev->cfg.noHue) return kNoInterface;
        return dev->setControl(true, int32_t(p), v, flags);
    }
};

// A camera that offers the camera control but no processing amplifier, and the reverse, are
// shaped by the configuration at bind time.
class FocusOnlyCamera : public VirtualCamera, public CameraControl {
public:
    // The inner camera is never run. It only answers the control calls, and as it shares the
    // Device, what is set through it shows in this filter's frames. This class does not derive
    // from VideoProcAmp, so a cast to that interface finds nothing.
    FocusOnlyCamera(std::shared_ptr<Device> d) : VirtualCamera(d), inner(std::make_unique<ControlsCamera>(d)) {}
    Result getRange(CameraProperty p, PropertyRange& r) override { return inner->getRange(p, r); }
    Result get(CameraProperty p, int32_t& v, int32_t& f) override { return inner->get(p, v, f); }
    Result set(CameraProperty p, int32_t v, int32_t f) override { return inner->set(p, v, f); }

private:
    std::unique_ptr<ControlsCamera> inner;
};

// The counterpart with the processing amplifier only, built in the same way around an inner
// camera.
class HueOnlyCamera : public VirtualCamera, public VideoProcAmp {
public:
    HueOnlyCamera(std::shared_ptr<Device> d) : VirtualCamera(d), inner(std::make_unique<ControlsCamera>(d)) {}
    Result getRange(AmpProperty p, PropertyRange& r) override { return inner->getRange(p, r); }
    Result get(AmpProperty p, int32_t& v, int32_t& f) override { return inner->get(p, v, f); }
    Result set(AmpProperty p, int32_t v, int32_t f) override { return inner->set(p, v, f); }

private:
    std::unique_ptr<ControlsCamera> inner;
};

// The document camera the editions are made for: its firmware flips and colours the picture by
// the roll and hue numbers it is told mean that.
template <class Camera>
class StandIn : public Camera, public FirmwareEffects {
public:
    using Camera::Camera;
    // The codes are stored in the Device and so hold for other filters bound to the same camera
    // too. The this-> is needed because dev comes from a base that depends on the template
    // parameter.
    void setEffectCodes(std::map<int32_t, unsigned> roll, std::map<int32_t, unsigned> hue) override {
        this->dev->setEffectCodes(std::move(roll), std::move(hue));
    }
};

class CameraMoniker : public Moniker {
public:
    explicit CameraMoniker(std::shared_ptr<Device> d) : dev(std::move(d)) {}
    bool readFriendlyName(std::string& name) override {
        if (dev->cfg.nameFails) return false;
        name = dev->cfg.name;
        return true;
    }
    // Each call makes a new filter on the same Device. The class chosen decides which interfaces a
    // caller can find. A UVC camera is handled first: it keeps both control interfaces whatever
    // the two settings say, and it lacks FirmwareEffects.
    FilterPtr bindFilter() override {
        const bool cc = !dev->cfg.noCameraControl, amp = !dev->cfg.noProcAmp;
        if (dev->cfg.uvc) return std::make_shared<ControlsCamera>(dev);   // its roll refused by the configuration
        if (cc && amp) return std::make_shared<StandIn<ControlsCamera>>(dev);
        if (cc) return std::make_shared<StandIn<FocusOnlyCamera>>(dev);
        if (amp) return std::make_shared<StandIn<HueOnlyCamera>>(dev);
        return std::make_shared<StandIn<VirtualCamera>>(dev);
    }

private:
    std::shared_ptr<Device> dev;
};

// The audio capture filter of a virtual microphone: added to the graph, never connected.
class MicrophoneFilter : public Filter {
public:
    MicrophoneFilter() { addPin(PinDirection::Output, "Capture"); }
    bool isSource() const override { return true; }
};

class MicrophoneMoniker : public Moniker {
public:
    explicit MicrophoneMoniker(std::string n) : name(std::move(n)) {}
    bool readFriendlyName(std::string& n) override {
        n = name;
        return true;
    }
    FilterPtr bindFilter() override { return std::make_shared<MicrophoneFilter>(); }

private:
    std::string name;
};

}  // namespace

// Uses registry() and not loadedRegistry(), which would read the file twice on a first call.
// Filters bound earlier keep their old Device, so a state fetched afterwards is not theirs; bind
// again after a reload.
void reloadVirtualDevices() {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    loadLocked(r);
}

// The index counts from 0, so Camera1 is index 0; outside the list the result is null. The
// returned pointer keeps its Device alive across a reload.
std::shared_ptr<VirtualCameraState> virtualCameraState(int index) {
    Registry& r = loadedRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    if (index < 0 || index >= int(r.cameras.size())) return nullptr;
    return r.cameras[size_t(index)];
}

MonikerPtr audioCaptureMoniker(const std::string& name) { return std::make_shared<MicrophoneMoniker>(name); }

// Real cameras come first and virtual ones after them, so the position of a virtual camera here
// can differ from its index in virtualCameraState(). Categories other than video input give an
// empty list.
std::vector<MonikerPtr> enumerateDevices(DeviceCategory category) {
    std::vector<MonikerPtr> list;
    Registry& r = loadedRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    if (category == DeviceCategory::VideoInput) {
        if (r.realCameras) list = v4l2Devices();
        if (virtualCamerasAsked())
            for (auto& d : r.cameras) list.push_back(std::make_shared<CameraMoniker>(d));
    }
    return list;
}

// Unset, empty and "0" mean no; other text means yes. The pointer is tested first because a
// std::string must not be built from null.
bool virtualCamerasAsked() {
    const char* v = std::getenv("LUMI_VIRTUAL_CAMERA");
    return v && *v && std::string(v) != "0";
}

// Draws a top-down, packed BGR page of w * h * 3 bytes. Only the white bar depends on the frame
// number, so the same arguments give the same picture.
void drawTestPage(uint8_t* img, int w, int h, uint64_t frame, int blur) {
    // Quadrants (B, G, R): top-left red, top-right green, bottom-left blue, bottom-right yellow,
    // with a gentle gradient so that the JPEG sizes are realistic.
    static constexpr uint8_t quad[4][3] = {{40, 40, 200}, {40, 200, 40}, {200, 40, 40}, {40, 220, 220}};
    const int barW = std::max(2, w / 32);
    // The bar moves by a sixteenth of the width and wraps before it would leave the picture. At
    // width 640 it is 20 wide and moves by 40 within 620 positions: frame 3 is at 120, frame 16 at
    // 640 % 620 = 20.
    const int barX = int((frame * uint64_t(std::max(1, w / 16))) % uint64_t(std::max(1, w - barW)));
    for (int y = 0; y < h; ++y) {
        uint8_t* row = img + size_t(y) * w * 3;
        const bool middle = y >= h * 7 / 16 && y < h * 9 / 16;
        const bool detail = y >= h * 3 / 16 && y < h * 5 / 16;
        for (int x = 0; x < w; ++x) {
            const uint8_t* q = quad[(y >= h / 2) * 2 + (x >= w / 2)];
            // Runs from -8 to 7, a small repeating change around the colour of the quadrant.
            const int g = ((x * 7 + y * 5) & 15) - 8;
            uint8_t* p = row + size_t(x) * 3;
            p[0] = uint8_t(std::clamp(q[0] + g, 0, 255));
            p[1] = uint8_t(std::clamp(q[1] + g, 0, 255));
            p[2] = uint8_t(std::clamp(q[2] + g, 0, 255));
            if (middle && x >= barX && x < barX + barW) p[0] = p[1] = p[2] = 255;
            // A checkerboard of 2 x 2 pixel blocks, the finest detail on the page and so the part
            // that fades first when the blur grows.
            if (detail && x >= w / 8 && x < w * 7 / 8 && ((x / 2 + y / 2) & 1)) p[0] = p[1] = p[2] = 0;
        }
    }
    if (blur <= 0) return;
    // Box blur, horizontal then vertical: a lens out of focus.
    std::vector<int> acc(size_t(std::max(w, h)) * 3);
    // Holds the row or column as it was before the pass; averaging in place would mix in pixels
    // that are already blurred.
    std::vector<uint8_t> line(size_t(std::max(w, h)) * 3);
    const int n = 2 * blur + 1;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = img + size_t(y) * w * 3;
        std::memcpy(line.data(), row, size_t(w) * 3);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                int s = 0;
                // Positions outside the picture repeat the edge pixel, so the divisor stays n
                // everywhere. With blur 2, pixel 0 averages columns 0, 0, 0, 1 and 2.
                for (int k = -blur; k <= blur; ++k) s += line[size_t(std::clamp(x + k, 0, w - 1)) * 3 + c];
                row[size_t(x) * 3 + c] = uint8_t(s / n);
            }
    }
    // The second pass works on the result of the first, which together gives the average over a
    // square of n x n pixels, apart from rounding.
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) std::memcpy(&line[size_t(y) * 3], img + (size_t(y) * w + x) * 3, 3);
        for (int y = 0; y < h; ++y)
            for (int c = 0; c < 3; ++c) {
                int s = 0;
                for (int k = -blur; k <= blur; ++k) s += line[size_t(std::clamp(y + k, 0, h - 1)) * 3 + c];
                img[(size_t(y) * w + x) * 3 + c] = uint8_t(s / n);
            }
    }
}

// Changes the picture in place. With an odd height or width the middle row or column stays where
// it is. Both flips together turn the page by 180 degrees.
void applyFirmwareEffects(uint8_t* img, int w, int h, unsigned effects) {
    if (effects & FirmwareEffects::FlipVertical)
        for (int y = 0; y < h / 2; ++y)
            std::swap_ranges(img + size_t(y) * w * 3, img + size_t(y + 1) * w * 3, img + size_t(h - 1 - y) * w * 3);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = img + size_t(y) * w * 3;
        if (effects & FirmwareEffects::FlipHorizontal)
            for (int x = 0; x < w / 2; ++x) std::swap_ranges(row + x * 3, row + x * 3 + 3, row + (w - 1 - x) * 3);
        // Grey comes before invert, so both together give a negative in grey. The weights add up
        // to 1000, which keeps white at 255; the red quadrant's base colour (40, 40, 200) becomes
        // 87840 / 1000 = 87.
        for (int x = 0; x < w; ++x) {
            uint8_t* p = row + size_t(x) * 3;
            if (effects & FirmwareEffects::Grey)
                p[0] = p[1] = p[2] = uint8_t((p[0] * 114 + p[1] * 587 + p[2] * 299) / 1000);
            if (effects & FirmwareEffects::Invert)
                p[0] = uint8_t(255 - p[0]), p[1] = uint8_t(255 - p[1]), p[2] = uint8_t(255 - p[2]);
        }
    }
}

}  // namespace plat::capture
