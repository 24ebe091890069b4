#pragma once
// What part of a frame a decoded picture holds, and at which scale: a decoder that decodes only
// what is shown hands on such a part instead of the whole frame.
#include <cstdint>

namespace plat::capture {

// A sample's picture is the part (left, top, width, height) of the whole frame decoded at
// scaledWidth x scaledHeight; the part's pixels are packed, width per row, height rows. Empty
// (scaledWidth 0): the picture is the whole frame as its media type says.
struct FrameView {
    int scaledWidth = 0, scaledHeight = 0;
    int left = 0, top = 0, width = 0, height = 0;
    bool partOfFrame() const { return scaledWidth > 0; }
    bool operator==(const FrameView&) const = default;
};

// Where a renderer shows a frame: the whole frame at shownWidth x shownHeight pixels, of which
// only the part (left, top, width, height), in those pixels, can be seen.
struct ShownArea {
    int shownWidth = 0, shownHeight = 0;
    int left = 0, top = 0, width = 0, height = 0;
};

// Frames of no pause generation (a source that does not count pauses) go everywhere.
constexpr uint64_t kAnyGeneration = ~uint64_t(0);

}  // namespace plat::capture
