#pragma once
// The capture graph: filters with named pins, connected output to input, run, paused or stopped
// together. Push model: every source filter owns one streaming thread and each downstream filter
// runs synchronously on it. stop() returns only after every streaming thread has left the chain.
//
// A filter offers optional interfaces (stream configuration, camera controls, ...) by deriving
// from them; query<T>() answers nullptr when an interface is not offered.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <shared_mutex>

#include "platform/core/messages.h"
#include "platform/media/capture/frame_view.h"
#include "platform/media/capture/media_type.h"

namespace plat::capture {

using Result = int32_t;
constexpr Result kOk = 0;
constexpr Result kFalse = 1;
constexpr Result kFail = int32_t(0x80004005u);
constexpr Result kNoInterface = int32_t(0x80004002u);
constexpr Result kInvalidArg = int32_t(0x80070057u);
constexpr Result kNotConnected = int32_t(0x80040209u);
constexpr Result kWrongState = int32_t(0x80040227u);
constexpr Result kNoAcceptableTypes = int32_t(0x80040207u);
constexpr Result kDeviceLostCode = int32_t(0x8007048Fu);
inline bool succeeded(Result r) { return r >= 0; }

// Graph event codes posted to the notify window.
constexpr int32_t kEventErrorAbort = 0x03;
constexpr int32_t kEventDeviceLost = 0x1F;

// One frame travelling down the chain; the buffer is writable and changes travel downstream.
struct Sample {
    uint8_t* data = nullptr;
    size_t length = 0;
    double time = 0.0;   // seconds since the run began
    // The vector behind data when its holder lets it go: the frame's last stop (a renderer, a
    // pool that keeps its input) may take it by swapping in a vector of its own (of any size)
    // instead of copying the frame. Null: whoever keeps the frame copies it. A filter that hands
    // one frame to several outputs gives the vector to the last of them only, and nobody reads
    // data after handing the frame on.
    std::vector<uint8_t>* buffer = nullptr;
    // The graph's pause generation when the source took the frame (kAnyGeneration: not counted).
    // A frame from before the graph's last pause goes no further: not to a still, not to a screen.
    uint64_t generation = kAnyGeneration;
    // Set when the picture is only a part of the frame, or the frame at a reduced scale.
    const FrameView* view = nullptr;
};
// Keeps the first `length` bytes of the frame in keep: by swapping with the sample's vector when
// it is offered (keep's old vector goes back to the sender), by a copy otherwise.
void takeFrame(Sample& s, size_t length, std::vector<uint8_t>& keep);

class Filter;
class FilterGraph;

enum class PinDirection : uint8_t { Input, Output };
enum class FilterState : uint8_t { Stopped, Paused, Running };

class Pin {
public:
    Pin(Filter& owner, PinDirection dir, std::string name) : own(owner), dir(dir), nm(std::move(name)) {}
    Filter& owner() const { return own; }
    PinDirection direction() const { return dir; }
    const std::string& name() const { return nm; }
    Pin* connectedTo() const { return peer; }
    const MediaType& mediaType() const { return type; }   // valid while connected
    // Disconnects this side only (refused while the owner runs or is paused).
    Result disconnect();

private:
    friend class FilterGraph;
    friend class Filter;
    Filter& own;
    PinDirection dir;
    std::string nm;
    Pin* peer = nullptr;
    MediaType type;
};

class Filter {
public:
    virtual ~Filter();
    const std::vector<std::unique_ptr<Pin>>& pins() const { return pinList; }
    Pin* findPin(PinDirection dir, const std::string& name = {}) const;
    FilterGraph* graph() const { return owner; }
    const std::string& nameInGraph() const { return graphName; }
    FilterState state() const { return st.load(); }

    template <class T>
    T* query() { return dynamic_cast<T*>(this); }

    // Connection: the types an output pin proposes (first acceptable wins) and whether an input
    // pin takes a type.
    virtual std::vector<MediaType> proposedTypes(const Pin& out) { return {}; }
    virtual bool acceptsInput(const Pin& in, const MediaType& t) { return false; }
    virtual void connected(Pin& pin, const MediaType& t) {}
    virtual void disconnected(Pin& pin) {}

    // State changes; sources start, pause and join their threads here.
    virtual Result run();
    virtual Result pause();
    virtual Result stop();
    virtual bool isSource() const { return false; }
    // A filter that hands samples on from threads of its own (a transform pool): it is stopped
    // right after the sources, before the filters it feeds.
    virtual bool ownsThreads() const { return false; }

    // A sample arrives at an input pin (streaming thread).
    virtual void receive(Pin& in, Sample& s) {}

protected:
    Pin& addPin(PinDirection dir, std::string name);
    // Pushes a sample out of an output pin to the connected filter.
    void deliver(Pin& out, Sample& s);
    // Posts a graph event (any thread).
    void notifyGraph(int32_t code, intptr_t p1, intptr_t p2);
    // The pause generation a source stamps on the frame it is about to send: read before the
    // source looks whether it is paused, so that a frame sent across a pause carries the
    // generation from before it.
    uint64_t pauseGeneration() const;
    // Whether a frame may still go on: not when it is from before the graph's last pause.
    bool current(const Sample& s) const;
    // Runs step, a frame's last use (its copy for a still, the picture kept for the screen), only
    // for a current frame, and tells whether it ran. The graph's pause waits for a step that runs,
    // so no frame from before a pause reaches a still or a screen after it.
    template <class Step>
    bool admit(const Sample& s, Step&& step);
    std::atomic<FilterState> st{FilterState::Stopped};

private:
    friend class FilterGraph;
    std::vector<std::unique_ptr<Pin>> pinList;
    FilterGraph* owner = nullptr;
    std::string graphName;
};

using FilterPtr = std::shared_ptr<Filter>;

struct GraphEvent {
    int32_t code = 0;
    intptr_t param1 = 0;
    intptr_t param2 = 0;
};

class FilterGraph {
public:
    FilterGraph();
    ~FilterGraph();   // stops (joining the streaming threads) and disconnects everything
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    Result addFilter(const FilterPtr& f, const std::string& name);
    Result removeFilter(Filter& f);
    std::vector<FilterPtr> filters() const;
    FilterPtr findFilter(const std::string& name) const;

    // Direct connection; failing that, with a colour converter in between.
    Result connect(Pin& out, Pin& in);
    Result connectDirect(Pin& out, Pin& in);
    Result disconnect(Pin& pin);

    // Media control.
    Result run();
    Result pause();
    Result stop();
    FilterState state() const { return st; }

    // Media events: queued from any thread and announced by posting msgId to the window.
    void setNotifyWindow(core::Handle window, uint32_t msgId, intptr_t instance);
    void queueEvent(int32_t code, intptr_t p1, intptr_t p2);
    bool getEvent(GraphEvent& ev);   // without waiting; false when none is queued

private:
    std::vector<FilterPtr> list;
    FilterState st = FilterState::Stopped;
    friend class Filter;
    // Raised by every pause once the sources hold; guarded by the gate against a frame's last
    // step (Filter::admit) that runs meanwhile.
    std::atomic<uint64_t> pauses{0};
    mutable std::shared_mutex gate;
    std::mutex evLock;
    std::deque<GraphEvent> events;
    core::Handle notifyWindow = 0;
    uint32_t notifyMsg = 0;
    intptr_t notifyInstance = 0;
};

using GraphPtr = std::shared_ptr<FilterGraph>;

inline uint64_t Filter::pauseGeneration() const { return owner ? owner->pauses.load() : kAnyGeneration; }

inline bool Filter::current(const Sample& s) const {
    return s.generation == kAnyGeneration || !owner || s.generation == owner->pauses.load();
}

template <class Step>
bool Filter::admit(const Sample& s, Step&& step) {
    if (s.generation == kAnyGeneration || !owner) {
        step();
        return true;
    }
    std::shared_lock<std::shared_mutex> g(owner->gate);
    if (s.generation != owner->pauses.load()) return false;
    step();
    return true;
}

// ---- interfaces a filter may offer ----

class StreamConfig {
public:
    virtual ~StreamConfig() = default;
    virtual int capabilityCount() = 0;
    virtual bool capability(int index, MediaType& type, StreamCaps& caps) = 0;
    virtual bool currentFormat(MediaType& type) = 0;
    virtual Result setFormat(const MediaType& type) = 0;
};

// Camera-control and processing-amplifier properties and flags.
enum class CameraProperty : int32_t { Pan = 0, Tilt = 1, Roll = 2, Zoom = 3, Exposure = 4, Iris = 5, Focus = 6 };
enum class AmpProperty : int32_t { Brightness = 0, Contrast = 1, Hue = 2, Saturation = 3 };
constexpr int32_t kFlagAuto = 1;
constexpr int32_t kFlagManual = 2;

struct PropertyRange {
    int32_t min = 0, max = 0, step = 0, defaultValue = 0, flags = 0;
};

class CameraControl {
public:
    virtual ~CameraControl() = default;
    virtual Result getRange(CameraProperty p, PropertyRange& r) = 0;
    virtual Result get(CameraProperty p, int32_t& value, int32_t& flags) = 0;
    virtual Result set(CameraProperty p, int32_t value, int32_t flags) = 0;
};

class VideoProcAmp {
public:
    virtual ~VideoProcAmp() = default;
    virtual Result getRange(AmpProperty p, PropertyRange& r) = 0;
    virtual Result get(AmpProperty p, int32_t& value, int32_t& flags) = 0;
    virtual Result set(AmpProperty p, int32_t value, int32_t flags) = 0;
};

// What a camera's firmware makes of its roll and hue numbers: picture effects. Only a camera
// that offers it has such numbers, and only there does the camera control drive the picture by
// roll and hue (any other camera's roll turns and its hue tints). Here only the stand-in for the
// editions' camera offers it; the camera control tells it the numbers of the camera it is made
// for, so the stand-in shows what that camera would.
class FirmwareEffects {
public:
    enum Effect : unsigned { FlipHorizontal = 1, FlipVertical = 2, Grey = 4, Invert = 8 };
    virtual ~FirmwareEffects() = default;
    // Each map takes a roll or hue value to the effects (bits of Effect) it turns on.
    virtual void setEffectCodes(std::map<int32_t, unsigned> roll, std::map<int32_t, unsigned> hue) = 0;
};

// Settings pages of a filter or of its stream configuration.
class PropertyPages {
public:
    virtual ~PropertyPages() = default;
    virtual bool hasPages() = 0;
    virtual Result showPages(core::Handle owner, int x, int y) = 0;
};

// The rotation control of the rotate filter: 0 none, 1 90, 2 180, 3 270 degrees, 4 mirror, 5 flip.
class RotateControl {
public:
    virtual ~RotateControl() = default;
    virtual Result setRotation(uint32_t value) = 0;
};

// Offered by a renderer that tells a decoder in front of it how much of a frame (frameWidth x
// frameHeight) it shows, so that only that much is decoded (any thread, once per frame). False:
// the whole frame is wanted.
class ShownAreaSource {
public:
    virtual ~ShownAreaSource() = default;
    virtual bool shownArea(int frameWidth, int frameHeight, ShownArea& area) = 0;
};

// Finds the stream configuration of a capture filter's output pin for a media category:
// Video answers, Interleaved never does here.
class CaptureGraphBuilder {
public:
    void setFiltergraph(const GraphPtr& g) { graph = g; }
    StreamConfig* findStreamConfig(const Guid& majorType, Filter& source);

private:
    GraphPtr graph;
};

// Helpers the graph code of the camera control uses.
Pin* findFreePin(Filter& f, PinDirection dir);
Pin* findFreePinByName(Filter& f, const std::string& name);

}  // namespace plat::capture
