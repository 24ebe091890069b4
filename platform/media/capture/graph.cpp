/*
 * Links filters pin to pin and moves the resulting chain between stopped, paused and running.
 * connectDirect() settles one media type and points the two pins at each other; Filter::deliver()
 * then follows those pointers, so a sample travels down the chain as nested receive() calls.
 * Filters and links change only while the graph is stopped, because streaming threads read the
 * pins without a lock. Sources are started last but paused and stopped first, and each pause
 * raises a counter that makes earlier frames stale. Events take a separate path, through a queue
 * with its own lock.
 */
#include "platform/media/capture/graph.h"

#include <algorithm>

#include "platform/media/capture/filters.h"
#include "platform/media/capture/frame_bytes.h"

namespace plat::capture {

// Clears this side only: the peer keeps pointing here until it is disconnected too, which
// FilterGraph::disconnect() does. A pin without a peer gives kFalse, which still counts as
// success. The filter's disconnected() hook runs last and so sees the pin already free.
Result Pin::disconnect() {
    if (own.state() != FilterState::Stopped) return kWrongState;
    if (!peer) return kFalse;
    peer = nullptr;
    type = MediaType{};
    own.disconnected(*this);
    return kOk;
}

// The length is cut to what the sample holds: asking for 1000 bytes of a 600-byte sample asks for
// 600.
void takeFrame(Sample& s, size_t length, std::vector<uint8_t>& keep) {
    if (keepFrameBytes(s.data, std::min(length, s.length), s.buffer, keep))
        s.buffer = nullptr;   // the frame is kept here now; the sender has the old vector back
}

Filter::~Filter() = default;

Pin& Filter::addPin(PinDirection dir, std::string name) {
    pinList.push_back(std::make_unique<Pin>(*this, dir, std::move(name)));
    return *pinList.back();
}

Pin* Filter::findPin(PinDirection dir, const std::string& name) const {
    for (const auto& p : pinList)
        if (p->direction() == dir && (name.empty() || p->name() == name)) return p.get();
    return nullptr;
}

// deliver() and Pin::disconnect() go by st, so an override must set it too or call the base
// version.
Result Filter::run() { st = FilterState::Running; return kOk; }
Result Filter::pause() { st = FilterState::Paused; return kOk; }
Result Filter::stop() { st = FilterState::Stopped; return kOk; }

// Runs the receiver on the calling thread and returns when it has finished. A sample is dropped
// when it is stale, when the link holds on one side only, or when the receiver is stopped. The
// staleness check takes no gate, so a pause may still come during receive(); a frame's last step
// therefore goes through admit().
void Filter::deliver(Pin& out, Sample& s) {
    Pin* in = out.peer;
    if (!current(s)) return;
    if (in && in->peer == &out && in->own.state() != FilterState::Stopped) in->own.receive(*in, s);
}

void Filter::notifyGraph(int32_t code, intptr_t p1, intptr_t p2) {
    if (owner) owner->queueEvent(code, p1, p2);
}

FilterGraph::FilterGraph() = default;

// Filters are shared and may outlive the graph, so their pointers to it and to each other's pins
// are cleared. Stopping comes first, while the links are still in place; the disconnected() hooks
// are not called here.
FilterGraph::~FilterGraph() {
    stop();
    for (auto& f : list) {
        for (auto& p : f->pinList) {
            p->peer = nullptr;
        }
        f->owner = nullptr;
    }
}

Result FilterGraph::addFilter(const FilterPtr& f, const std::string& name) {
    if (!f || f->owner) return kInvalidArg;
    if (st != FilterState::Stopped) return kWrongState;
    f->owner = this;
    f->graphName = name;
    list.push_back(f);
    return kOk;
}

Result FilterGraph::removeFilter(Filter& f) {
    if (st != FilterState::Stopped) return kWrongState;
    auto it = std::find_if(list.begin(), list.end(), [&](const FilterPtr& p) { return p.get() == &f; });
    if (it == list.end()) return kInvalidArg;
    for (auto& p : f.pinList) disconnect(*p);
    // Must come before the erase, which destroys f if the list held the last reference.
    f.owner = nullptr;
    list.erase(it);
    return kOk;
}

std::vector<FilterPtr> FilterGraph::filters() const { return list; }

FilterPtr FilterGraph::findFilter(const std::string& name) const {
    for (const auto& f : list)
        if (f->graphName == name) return f;
    return nullptr;
}

// Tries the output's proposals in their order and takes the first the input accepts: with MJPG
// then RGB24 proposed to an input that takes only RGB24, the second wins. Both pins carry peer and
// type before either connected() hook runs.
Result FilterGraph::connectDirect(Pin& out, Pin& in) {
    if (out.direction() != PinDirection::Output || in.direction() != PinDirection::Input)
        return kInvalidArg;
    if (out.peer || in.peer) return kWrongState;
    if (!out.own.owner || out.own.owner != this || in.own.owner != this) return kNotConnected;
    if (st != FilterState::Stopped) return kWrongState;
    for (const MediaType& t : out.own.proposedTypes(out)) {
        if (!in.own.acceptsInput(in, t)) continue;
        out.peer = &in;
        in.peer = &out;
        out.type = t;
        in.type = t;
        out.own.connected(out, t);
        in.own.connected(in, t);
        return kOk;
    }
    return kNoAcceptableTypes;
}

Result FilterGraph::connect(Pin& out, Pin& in) {
    Result r = connectDirect(out, in);
    if (r != kNoAcceptableTypes) return r;
    // Only the pixel layout differs: put a colour converter between the two.
    auto conv = std::make_shared<ColourConverter>();
    if (!succeeded(addFilter(conv, "Color Space Converter"))) return r;
    Pin* ci = conv->findPin(PinDirection::Input);
    Pin* co = conv->findPin(PinDirection::Output);
    if (succeeded(connectDirect(out, *ci)) && succeeded(connectDirect(*co, in))) return kOk;
    // Also undoes the first link if only the second failed, so out is free again for the caller.
    removeFilter(*conv);
    return r;
}

Result FilterGraph::disconnect(Pin& pin) {
    if (st != FilterState::Stopped) return kWrongState;
    Pin* other = pin.peer;
    Result r = pin.disconnect();
    if (other && other->peer == &pin) other->disconnect();
    return r;
}

Result FilterGraph::run() {
    // Downstream filters first, sources last, so the first sample finds everything running.
    for (auto& f : list)
        if (!f->isSource()) f->run();
    for (auto& f : list)
        if (f->isSource()) {
            Result r = f->run();
            if (!succeeded(r)) {
                // Takes back the filters already started; the caller gets the failed source's own
                // result.
                stop();
                return r;
            }
        }
    st = FilterState::Running;
    return kOk;
}

Result FilterGraph::pause() {
    for (auto& f : list)
        if (f->isSource()) f->pause();
    {
        // The sources hold now: a frame they sent meanwhile carries the generation from before.
        // Waits for a frame's last step that runs now (Filter::admit); every frame from before
        // is stale from here on.
        std::unique_lock<std::shared_mutex> g(gate);
        // With the count at 4, a frame stamped 4 is refused once this makes it 5. Run and stop
        // leave the count alone.
        ++pauses;
    }
    for (auto& f : list)
        if (!f->isSource()) f->pause();
    st = FilterState::Paused;
    return kOk;
}

// May be called on a stopped graph, as the destructor does, so a filter's stop() has to bear being
// repeated.
Result FilterGraph::stop() {
    // Sources first: each joins its streaming thread, after which nothing runs in the chain.
    for (auto& f : list)
        if (f->isSource()) f->stop();
    // Pools end while the filters they feed still accept samples; deliver() would discard their
    // last frames otherwise.
    for (auto& f : list)
        if (!f->isSource() && f->ownsThreads()) f->stop();
    for (auto& f : list)
        if (!f->isSource() && !f->ownsThreads()) f->stop();
    st = FilterState::Stopped;
    return kOk;
}

void FilterGraph::setNotifyWindow(core::Handle window, uint32_t msgId, intptr_t instance) {
    std::lock_guard<std::mutex> g(evLock);
    notifyWindow = window;
    notifyMsg = msgId;
    notifyInstance = instance;
}

// The event is queued before the message is posted, so the window's reader can find it. The
// message carries only the instance value, and it is posted after the lock is released. Without a
// window the event just waits for getEvent().
void FilterGraph::queueEvent(int32_t code, intptr_t p1, intptr_t p2) {
    core::Handle w;
    uint32_t msg;
    intptr_t inst;
    {
        std::lock_guard<std::mutex> g(evLock);
        events.push_back({code, p1, p2});
        w = notifyWindow;
        msg = notifyMsg;
        inst = notifyInstance;
    }
    if (w) core::postMessage(w, msg, 0, inst);
}

bool FilterGraph::getEvent(GraphEvent& ev) {
    std::lock_guard<std::mutex> g(evLock);
    if (events.empty()) return false;
    ev = events.front();
    events.pop_front();
    return true;
}

StreamConfig* CaptureGraphBuilder::findStreamConfig(const Guid& majorType, Filter& source) {
    if (!(majorType == major::video())) return nullptr;
    return source.query<StreamConfig>();
}

Pin* findFreePin(Filter& f, PinDirection dir) {
    for (const auto& p : f.pins())
        if (p->direction() == dir && !p->connectedTo()) return p.get();
    return nullptr;
}

// Looks at pins of both directions, and unlike Filter::findPin() an empty name is no wildcard.
Pin* findFreePinByName(Filter& f, const std::string& name) {
    for (const auto& p : f.pins())
        if (!p->connectedTo() && p->name() == name) return p.get();
    return nullptr;
}

}  // namespace plat::capture
