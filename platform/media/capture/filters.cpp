/*
 * Passes samples from an input pin to output pins, splitting, inspecting, converting or
 * transforming them on the way. The filters propose output types only once their input is
 * connected, so a chain is joined from its source onwards. receive() then handles a sample and
 * delivers it; a sample may also offer the vector that holds its bytes, which a receiver can swap
 * away instead of copying. ModuleFilter wraps the functions of a library loaded by FilterModule
 * and runs them on the calling thread or, with several instances, on a FramePipeline.
 * FilterModule::load() has to succeed before create() can make such a filter.
 */
#include "platform/media/capture/filters.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace plat::capture {

namespace {
bool isVideo(const MediaType& t) { return t.majorType == major::video(); }
uint8_t clamp8(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }
}  // namespace

// ---- Smart Tee ----

SmartTee::SmartTee() {
    // receive() addresses the pins by position (1 is Capture, 2 is Preview), so the order of these
    // calls matters.
    addPin(PinDirection::Input, "Input");
    addPin(PinDirection::Output, "Capture");
    addPin(PinDirection::Output, "Preview");
}

std::vector<MediaType> SmartTee::proposedTypes(const Pin&) {
    Pin* in = findPin(PinDirection::Input);
    if (!in || !in->connectedTo()) return {};
    return {in->mediaType()};
}

bool SmartTee::acceptsInput(const Pin&, const MediaType& t) { return isVideo(t); }

void SmartTee::receive(Pin&, Sample& s) {
    // The capture branch sees the frame before the preview branch may change it in place; only
    // the preview branch, the last, may take its vector.
    Sample capture = s;
    // With no vector offered, keepFrameBytes() on this branch copies the bytes instead of swapping
    // them out, and s.data still holds the frame for the preview.
    capture.buffer = nullptr;
    deliver(*pins()[1], capture);
    if (!previewHeld) deliver(*pins()[2], s);
}

// ---- sample grabber ----

SampleGrabber::SampleGrabber() {
    addPin(PinDirection::Input, "Input");
    addPin(PinDirection::Output, "Output");
}

Result SampleGrabber::setMediaType(const MediaType& t) {
    // Only stored here: acceptsInput() compares it when a pin is being connected, so it has to be
    // set before that.
    required = t;
    return kOk;
}

Result SampleGrabber::getConnectedMediaType(MediaType& t) const {
    Pin* in = findPin(PinDirection::Input);
    if (!in || !in->connectedTo()) return kNotConnected;
    t = in->mediaType();
    return kOk;
}

Result SampleGrabber::setCallback(GrabberCallback* cb, int which) {
    // A null cb clears the callback whatever which is. The pointer is not owned, and clearing it
    // does not wait for a call that receive() has already begun, so the object must outlive that
    // call.
    if (which != 1 && cb) return kInvalidArg;   // only buffer callbacks are offered
    callback = cb;
    return kOk;
}

std::vector<MediaType> SampleGrabber::proposedTypes(const Pin&) {
    Pin* in = findPin(PinDirection::Input);
    if (!in || !in->connectedTo()) return {};
    return {in->mediaType()};
}

bool SampleGrabber::acceptsInput(const Pin&, const MediaType& t) {
    // An unset field of the required type matches anything, and an empty major type skips the
    // other checks too. With video and RGB24 set but no format type, an RGB24 type passes whatever
    // its format type is.
    if (required.majorType.isNull()) return true;
    if (!(t.majorType == required.majorType)) return false;
    if (!required.subType.isNull() && !(t.subType == required.subType)) return false;
    if (required.formatType != FormatType::None && t.formatType != required.formatType) return false;
    return true;
}

void SampleGrabber::receive(Pin&, Sample& s) {
    if (oneShot && done.load()) return;
    // A frame from before a pause is neither copied for a still nor handed on.
    if (!admit(s, [&] {
            // s.data is the buffer delivered below, not a copy, so what the callback writes there
            // goes on downstream.
            if (GrabberCallback* cb = callback.load()) cb->bufferCB(s.time, s.data, long(s.length));
        }))
        return;
    // Set only after admit() let the frame through, so a refused frame does not use up the single
    // shot.
    if (oneShot) done = true;
    deliver(*pins()[1], s);
}

// ---- colour converter ----

ColourConverter::ColourConverter() {
    addPin(PinDirection::Input, "Input");
    addPin(PinDirection::Output, "XForm Out");
}

bool ColourConverter::acceptsInput(const Pin&, const MediaType& t) {
    if (!isVideo(t) || t.formatType == FormatType::None) return false;
    // A negative height is allowed and means top-down rows; zero would leave no picture. YUY2 also
    // needs an even width, because four bytes hold two pixels and the conversion writes two pixels
    // per step.
    if (t.bmi.width <= 0 || t.bmi.height == 0) return false;
    return (t.subType == subtype::RGB24() && t.bmi.bitCount == 24) ||
           (t.subType == subtype::RGB32() && t.bmi.bitCount == 32) ||
           (t.subType == subtype::YUY2() && t.bmi.width % 2 == 0);
}

std::vector<MediaType> ColourConverter::proposedTypes(const Pin&) {
    Pin* in = findPin(PinDirection::Input);
    if (!in || !in->connectedTo()) return {};
    const MediaType& t = in->mediaType();
    // The height is made positive because the output is bottom-up whatever the row order of the
    // input.
    return {rgb24Type(t.bmi.width, std::abs(t.bmi.height), t.avgTimePerFrame)};
}

void ColourConverter::receive(Pin& in, Sample& s) {
    const MediaType& t = in.mediaType();
    const int w = t.bmi.width, h = std::abs(t.bmi.height);
    const size_t outLen = size_t(w) * h * 3;
    if (t.subType == subtype::RGB24() && t.bmi.height > 0) {   // already what is wanted
        deliver(*pins()[1], s);
        return;
    }
    // Rows are taken as packed, without padding: 640x480 at 32 bits needs 640 * 480 * 32 / 8 =
    // 1228800 bytes.
    const size_t inLen = size_t(w) * h * t.bmi.bitCount / 8;
    if (s.length < inLen) return;   // a short frame is dropped, never read past its end
    // Sized anew for each frame, since work was offered downstream with the last one and a taker
    // may have left a vector of another size in it.
    work.resize(outLen);
    // YUY2 rows are read as top-down whatever the sign of the height; the function turns them
    // over.
    if (t.subType == subtype::YUY2()) {
        yuy2ToBgrBottomUp(s.data, w, h, work.data());
    } else {
        const int bpp = t.bmi.bitCount / 8;
        const bool topDown = t.bmi.height < 0;
        for (int r = 0; r < h; ++r) {
            // The output starts with the bottom row, so a top-down source is read backwards: with
            // h = 480, output row 0 comes from source row 479.
            const uint8_t* src = s.data + size_t(topDown ? h - 1 - r : r) * w * bpp;
            uint8_t* dst = work.data() + size_t(r) * w * 3;
            if (bpp == 3) {
                std::memcpy(dst, src, size_t(w) * 3);
            } else {
                for (int x = 0; x < w; ++x) {
                    // The fourth byte of each RGB32 pixel is left out.
                    dst[x * 3] = src[x * 4];
                    dst[x * 3 + 1] = src[x * 4 + 1];
                    dst[x * 3 + 2] = src[x * 4 + 2];
                }
            }
        }
    }
    Sample out{work.data(), outLen, s.time, &work, s.generation};
    deliver(*pins()[1], out);
}

// Expects an even width and top-down rows. Each group of four bytes is Y0 U Y1 V, both pixels
// sharing U and V. The factors are scaled by 256, and adding 128 before the shift rounds. For Y =
// 235 and U = V = 128, c is 219 * 298 = 65262, and (65262 + 128) >> 8 gives 255 in all three
// channels. Stronger colours can leave the byte range, hence the clamping.
void yuy2ToBgrBottomUp(const uint8_t* src, int w, int h, uint8_t* dst) {
    for (int r = 0; r < h; ++r) {
        const uint8_t* p = src + size_t(r) * w * 2;
        uint8_t* o = dst + size_t(h - 1 - r) * w * 3;
        for (int x = 0; x < w; x += 2, p += 4, o += 6) {
            const int u = p[1] - 128, v = p[3] - 128;
            for (int k = 0; k < 2; ++k) {
                const int c = (p[k * 2] - 16) * 298;
                o[k * 3 + 0] = clamp8((c + 516 * u + 128) >> 8);
                o[k * 3 + 1] = clamp8((c - 100 * u - 208 * v + 128) >> 8);
                o[k * 3 + 2] = clamp8((c + 409 * v + 128) >> 8);
            }
        }
    }
}

// Keeps the row order it is given, unlike yuy2ToBgrBottomUp(), and needs an even width because it
// reads pixels in pairs. Each pixel has its own Y, while U and V come from the average of the
// pair. For two white pixels, (220 * 255 + 128) >> 8 is 219, so Y is 235; the chroma factors
// cancel out and U and V are 128.
void bgrToYuy2(const uint8_t* bgr, int w, int h, uint8_t* dst) {
    for (int r = 0; r < h; ++r) {
        const uint8_t* p = bgr + size_t(r) * w * 3;
        uint8_t* o = dst + size_t(r) * w * 2;
        for (int x = 0; x < w; x += 2, p += 6, o += 4) {
            int y[2];
            for (int k = 0; k < 2; ++k)
                y[k] = ((66 * p[k * 3 + 2] + 129 * p[k * 3 + 1] + 25 * p[k * 3] + 128) >> 8) + 16;
            const int b = (p[0] + p[3]) / 2, g = (p[1] + p[4]) / 2, rr = (p[2] + p[5]) / 2;
            o[0] = clamp8(y[0]);
            o[1] = clamp8(((-38 * rr - 74 * g + 112 * b + 128) >> 8) + 128);
            o[2] = clamp8(y[1]);
            o[3] = clamp8(((112 * rr - 94 * g - 18 * b + 128) >> 8) + 128);
        }
    }
}

// ---- module formats ----

LumiVideoFormat toModuleFormat(const MediaType& t) {
    LumiVideoFormat f{};
    // Zero stands for BGR24 in the module interface; for other subtypes the first field of the
    // identifier carries the code. The sign of the height passes through unchanged, as it tells
    // the row order.
    f.fourcc = t.subType == subtype::RGB24() ? 0u : t.subType.d1;
    f.width = t.bmi.width;
    f.height = t.bmi.height;
    f.bitCount = t.bmi.bitCount;
    f.sizeImage = t.bmi.sizeImage;
    f.frameInterval = t.avgTimePerFrame;
    return f;
}

MediaType fromModuleFormat(const LumiVideoFormat& f) {
    if (f.fourcc == 0) return rgb24Type(f.width, f.height, f.frameInterval);
    MediaType t = videoType(fourccGuid(f.fourcc), f.width, f.height, f.bitCount, f.frameInterval);
    // A zero size means the module gave none, and the one set by videoType() stays.
    if (f.sizeImage) t.bmi.sizeImage = f.sizeImage;
    return t;
}

// ---- module-hosted transform filter ----

namespace {

// Hosts a module as a filter in one of two ways. With one instance, receive() transforms the frame
// on the caller's thread and delivers it before returning. With more, pipeline is set, receive()
// only queues the frame, and a pool thread delivers it later.
class ModuleFilter : public Filter, public RotateControl, public FrameCounter {
public:
    // instances: the first one made; a module that allows it gets more, one per worker.
    ModuleFilter(std::shared_ptr<core::DynamicLibrary> lib, const LumiFilterFactory* f,
                 LumiFilterInstance* first, int workers)
        : lib(std::move(lib)), fac(f), inPlace(f->process_in_place) {
        insts.push_back(first);
        addPin(PinDirection::Input, "In");
        addPin(PinDirection::Output, "Out");
        // The smaller of what the module allows and what is asked for: 8 allowed with 2 workers
        // gives 2, so one more is created. With 0 allowed the loop does not run and the first
        // instance works alone.
        const int want = std::min<int>(int(fac->parallel_instances), workers > 0 ? workers : FramePipeline::defaultWorkers());
        while (int(insts.size()) < want)
            if (LumiFilterInstance* more = fac->create()) insts.push_back(more);
            else break;
        // The pool starts its threads while it is being constructed and worker w uses insts[w], so
        // the list must be complete by now and stay unchanged.
        if (insts.size() > 1)
            pipeline = std::make_unique<FramePipeline>(
                int(insts.size()),
                [this](int w, const uint8_t* in, size_t len, std::vector<uint8_t>& out, FrameView& view) {
                    return transform(w, in, len, out, view);
                },
                [this](std::vector<uint8_t>& frame, double time, uint64_t generation, const FrameView& view) {
                    // The view pointer refers to the pool's own slot and is good only during this
                    // delivery.
                    Sample s{frame.data(), frame.size(), time, &frame, generation,
                             view.partOfFrame() ? &view : nullptr};
                    deliver(*pins()[1], s);
                });
    }
    ~ModuleFilter() override {
        // The workers must have ended before the instances they use are destroyed. The lib member
        // is released only after this body, so the module's code is still loaded for destroy().
        stop();
        pipeline.reset();
        for (LumiFilterInstance* i : insts) fac->destroy(i);
    }
    bool ownsThreads() const override { return pipeline != nullptr; }
    Result run() override {
        Filter::run();
        if (pipeline) pipeline->start();
        return kOk;
    }
    Result stop() override {
        // Stopping the pool joins its threads, so none of them is still delivering when the base
        // filter stops.
        if (pipeline) pipeline->stop();
        return Filter::stop();
    }
    // A paused stream shows the picture of its pause: frames still in the pool are dropped, not
    // handed on after it (run() starts the pool again).
    Result pause() override {
        if (pipeline) pipeline->stop();
        return Filter::pause();
    }
    bool acceptsInput(const Pin&, const MediaType& t) override {
        if (!(t.majorType == major::video()) || t.formatType == FormatType::None) return false;
        // Only the first instance is asked and its output format is discarded; connected() gives
        // the format to every instance and keeps the result.
        LumiVideoFormat in = toModuleFormat(t), out{};
        std::lock_guard<std::mutex> g(lock);
        return fac->accept_input(insts[0], &in, &out) == 0;
    }
    void connected(Pin& pin, const MediaType& t) override {
        if (pin.direction() != PinDirection::Input) return;
        LumiVideoFormat in = toModuleFormat(t), out{};
        std::lock_guard<std::mutex> g(lock);
        bool ok = true;
        // The call stands before ok in the condition so that each instance is given the format
        // even after another refused it. If any refuses, the output type stays as it was.
        for (LumiFilterInstance* i : insts) ok = fac->accept_input(i, &in, &out) == 0 && ok;
        if (ok) {
            outType = fromModuleFormat(out);
            outType.avgTimePerFrame = t.avgTimePerFrame;
            // The room that transform() offers to process() for a whole frame.
            outBytes = packedFrameBytes(outType);
        }
    }
    std::vector<MediaType> proposedTypes(const Pin&) override {
        Pin* in = findPin(PinDirection::Input);
        if (!in || !in->connectedTo()) return {};
        return {outType};
    }
    void receive(Pin&, Sample& s) override {
        if (pipeline) {
            // Waits while all places in the pool are taken, which slows the sender down instead of
            // piling up frames.
            pipeline->submit(s.data, s.length, s.time, s.buffer, s.generation);
            return;
        }
        ++syncCounts.submitted;
        // A frame that keeps its shape is transformed where it lies and goes on uncopied.
        if (inPlace) {
            size_t n = 0;
            // A negative result skips the frame, 0 means it was changed in place, and 1 falls
            // through to the copying transform below.
            const int r = inPlace(insts[0], s.data, s.length, &n);
            if (r < 0) {
                ++syncCounts.skipped;
                return;
            }
            if (r == 0) {
                ++syncCounts.delivered;
                // The length is capped at the input's, since the result lies in the same buffer.
                Sample out{s.data, std::min(n, s.length), s.time, s.buffer, s.generation};
                deliver(*pins()[1], out);
                return;
            }
        }
        FrameView view;
        if (!transform(0, s.data, s.length, work, view)) {
            ++syncCounts.skipped;
            return;
        }
        ++syncCounts.delivered;
        Sample out{work.data(), work.size(), s.time, &work, s.generation, view.partOfFrame() ? &view : nullptr};
        deliver(*pins()[1], out);
    }
    Result setRotation(uint32_t value) override {
        if (!fac->set_control) return kNoInterface;
        std::lock_guard<std::mutex> g(lock);
        // One instance is enough here: the interface allows parallel instances only for modules
        // without a control value.
        return fac->set_control(insts[0], value) == 0 ? kOk : kInvalidArg;
    }
    FramePipeline::Counts frameCounts() const override {
        return pipeline ? pipeline->counts() : FramePipeline::Counts(syncCounts);
    }
    int frameWorkers() const override { return pipeline ? pipeline->workers() : 1; }

private:
    // Only as much of the frame as the renderer behind shows, where the module can do that.
    bool transform(int w, const uint8_t* in, size_t len, std::vector<uint8_t>& out, FrameView& view) {
        // Runs on pool thread w with that worker's own instance, or with instance 0 when there is
        // no pool. False makes the caller count the frame as skipped; view stays at its default
        // when the whole frame was made.
        size_t n = 0;
        ShownArea a;
        Pin* peer = pins()[1]->connectedTo();
        // Looked up for each frame, so a change of the shown area applies from the next frame
        // transformed.
        ShownAreaSource* shown = fac->process_view && peer ? peer->owner().query<ShownAreaSource>() : nullptr;
        if (shown && shown->shownArea(outType.bmi.width, std::abs(outType.bmi.height), a)) {
            const LumiShownArea sa{a.shownWidth, a.shownHeight, a.left, a.top, a.width, a.height};
            LumiFrameView got{};
            int r = fac->process_view(insts[size_t(w)], in, len, &sa, out.data(), out.size(), &n, &got);
            // The size of out is the room offered, so an empty vector can bring a 2 with the size
            // needed in n. The call is repeated once with that room; a second 2 counts as failure.
            // A result of 1 goes on to process() below.
            if (r == 2 && n > out.size()) {
                out.resize(n);
                r = fac->process_view(insts[size_t(w)], in, len, &sa, out.data(), out.size(), &n, &got);
            }
            if (r < 0 || r == 2) return false;
            if (r == 0) {
                out.resize(n);
                view = {got.scaled_width, got.scaled_height, got.left, got.top, got.width, got.height};
                return true;
            }
        }
        // The vector may have been cut to an earlier result or swapped downstream, so it is grown
        // again before the call and cut to the bytes written after it.
        if (out.size() < outBytes) out.resize(outBytes);
        if (fac->process(insts[size_t(w)], in, len, out.data(), out.size(), &n) != 0) return false;
        out.resize(n);
        return true;
    }

    // Atomic so that frameCounts() can read while receive() counts. The last value is the dropped
    // count, which stays 0 because no frame waits without a pool.
    struct AtomicCounts {
        std::atomic<uint64_t> submitted{0}, delivered{0}, skipped{0};
        operator FramePipeline::Counts() const { return {submitted, delivered, skipped, 0}; }
    };
    std::shared_ptr<core::DynamicLibrary> lib;
    const LumiFilterFactory* fac;
    decltype(LumiFilterFactory::process_in_place) inPlace;   // null: the module only copies
    std::vector<LumiFilterInstance*> insts;
    std::mutex lock;
    MediaType outType;
    size_t outBytes = 0;
    std::vector<uint8_t> work;
    std::unique_ptr<FramePipeline> pipeline;
    AtomicCounts syncCounts;
};

}  // namespace

FilterModule::FilterModule(std::string fileName, std::string classId)
    : file(std::move(fileName)), classId(std::move(classId)) {}

bool FilterModule::load(const std::string& folder) {
    // Once loaded, a call with another folder changes nothing until unload().
    if (lib) return true;
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += file;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    auto l = std::make_shared<core::DynamicLibrary>();
    if (!l->open(path)) return false;
    // Set only after the library opened, so a failed attempt leaves the module unloaded, is not
    // counted and can be repeated.
    lib = std::move(l);
    ++loads;
    return true;
}

void FilterModule::unload() { lib.reset(); }

Result FilterModule::create(FilterPtr& filter) {
    // Cleared first, so the caller holds no old filter after a failure.
    filter.reset();
    if (!lib) return kFail;
    auto fn = lib->function<LumiFilterFactoryFn>(LUMI_FILTER_FACTORY_SYMBOL);
    if (!fn) return kFail;
    const LumiFilterFactory* fac = nullptr;
    // The version is compared before the function pointers are read, since the table's layout
    // depends on it. The four required functions must be present; the optional ones are tested
    // where they are used.
    if (fn(classId.c_str(), &fac) != 0 || !fac || fac->version != LUMI_FILTER_API_VERSION ||
        !fac->create || !fac->destroy || !fac->accept_input || !fac->process)
        return kFail;
    LumiFilterInstance* inst = fac->create();
    if (!inst) return kFail;
    // The filter takes over inst, destroying it in its destructor, and shares lib so the code
    // outlives unload().
    filter = std::make_shared<ModuleFilter>(lib, fac, inst, workers);
    return kOk;
}

}  // namespace plat::capture
