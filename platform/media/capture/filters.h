#pragma once
// The graph's own filters: the two-way tee, the frame grabber, the colour converter, and the
// transform filter that hosts a filter module loaded from the program folder.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/dynlib.h"
#include "platform/media/capture/filter_plugin.h"
#include "platform/media/capture/frame_pipeline.h"
#include "platform/media/capture/graph.h"

namespace plat::capture {

// One input, two outputs named "Capture" and "Preview"; the same buffer goes on, uncopied.
class SmartTee : public Filter {
public:
    SmartTee();
    std::vector<MediaType> proposedTypes(const Pin& out) override;
    bool acceptsInput(const Pin& in, const MediaType& t) override;
    void receive(Pin& in, Sample& s) override;
    // Held: the preview branch gets no frames (nothing behind it decodes or draws) while the
    // capture branch goes on. Any thread; takes effect from the next frame.
    void setPreviewHeld(bool held) { previewHeld = held; }

private:
    std::atomic<bool> previewHeld{false};
};

// Receives each sample on the streaming thread, on a writable buffer.
class GrabberCallback {
public:
    virtual ~GrabberCallback() = default;
    virtual Result bufferCB(double sampleTime, uint8_t* buffer, long bufferLen) = 0;
};

class SampleGrabber : public Filter {
public:
    SampleGrabber();
    // A required type (major, subtype and, when set, format type); an empty major takes any.
    Result setMediaType(const MediaType& t);
    Result getConnectedMediaType(MediaType& t) const;
    Result setBufferSamples(bool on) { buffer = on; return kOk; }
    Result setOneShot(bool on) { oneShot = on; return kOk; }
    Result setCallback(GrabberCallback* cb, int which);

    std::vector<MediaType> proposedTypes(const Pin& out) override;
    bool acceptsInput(const Pin& in, const MediaType& t) override;
    void receive(Pin& in, Sample& s) override;

private:
    MediaType required;
    bool buffer = false;
    bool oneShot = false;
    std::atomic<GrabberCallback*> callback{nullptr};
    std::atomic<bool> done{false};
};

// Any of RGB24 (either row order), RGB32 or YUY2 to packed bottom-up BGR24.
class ColourConverter : public Filter {
public:
    ColourConverter();
    std::vector<MediaType> proposedTypes(const Pin& out) override;
    bool acceptsInput(const Pin& in, const MediaType& t) override;
    void receive(Pin& in, Sample& s) override;

private:
    std::vector<uint8_t> work;
};

// Frame conversions shared by the converter, the renderers and the virtual camera.
void yuy2ToBgrBottomUp(const uint8_t* src, int w, int h, uint8_t* dst);
void bgrToYuy2(const uint8_t* bgrTopDown, int w, int h, uint8_t* dst);

// What became of the frames a transform filter was given: delivered, skipped (it could not
// transform them: a damaged frame), dropped (still in its pool at a stop).
class FrameCounter {
public:
    virtual ~FrameCounter() = default;
    virtual FramePipeline::Counts frameCounts() const = 0;
    virtual int frameWorkers() const = 0;   // frames transformed side by side
};

// A filter module in the program folder (absolute path only). Loaded once until unloaded.
class FilterModule {
public:
    FilterModule(std::string fileName, std::string classId);
    // Loads folder + file name when not yet loaded and the file exists; true when loaded.
    bool load(const std::string& folder);
    void unload();
    bool isLoaded() const { return lib != nullptr; }
    int loadCount() const { return loads; }
    const std::string& fileName() const { return file; }
    // kFail when not loaded, the export is missing or the class is unknown; otherwise a new filter.
    Result create(FilterPtr& filter);
    // Frames a filter made from now on transforms side by side, when the module allows it
    // (0: one per core, at most three).
    void setWorkers(int n) { workers = n; }

private:
    std::string file;
    std::string classId;
    // Shared with the filters made from it, so that unloading never pulls code from under a
    // filter still alive.
    std::shared_ptr<core::DynamicLibrary> lib;
    int loads = 0;
    int workers = 0;
};

// Fills a module video format from a media type and back.
LumiVideoFormat toModuleFormat(const MediaType& t);
MediaType fromModuleFormat(const LumiVideoFormat& f);

}  // namespace plat::capture
