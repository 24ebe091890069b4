#pragma once
// The frame source of an encoder's video input. The encoder names it by its registered identity
// (idText()) in the input name and asks it for frames on the main thread, at the input's rate;
// the owner answers in one of the two frame events.
#include <cstdint>
#include <functional>
#include <string>

namespace plat::record {

// Information that travels with a requested frame. timeStamp (microseconds) comes in as the
// previous frame's stamp (0 for the first frame) and the owner writes the frame's stamp back.
struct FrameInfo {
    int64_t timeStamp = 0;
    int64_t lastTimeStamp = 0;
    int64_t frameNumber = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 24;
    int bytesPerLine = 0;
    int bytesPerFrame = 0;
    std::string pixelFormat = "bgr24";
};

// A 24-bit picture (blue, green, red), rows top-down.
struct FrameCanvas {
    int width = 0;
    int height = 0;
    int stride = 0;
    uint8_t* pixels = nullptr;
};

class FrameSource {
public:
    // Result 0: the frame is ready; anything else: no frame this time.
    using BitmapEvent = std::function<int(FrameSource& sender, uint8_t* data, FrameInfo& info)>;
    using CanvasEvent = std::function<int(FrameSource& sender, FrameCanvas& canvas, FrameInfo& info)>;

    FrameSource();
    ~FrameSource();
    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;

    int64_t id() const { return ident; }
    std::string idText() const { return std::to_string(ident); }

    // "bmp" input: bytesPerFrame bytes of rows stored bottom row first.
    BitmapEvent onReadFrameBmp;
    // "canvas" input: the picture to draw into, top row first.
    CanvasEvent onReadFrameCanvas;

    // The live source with that identity, or nullptr (main thread).
    static FrameSource* find(int64_t id);
    static FrameSource* findText(const std::string& text);   // a decimal identity, nothing else

private:
    int64_t ident;
};

} // namespace plat::record
