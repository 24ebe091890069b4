#pragma once
// Reads back what a recording holds: streams, sizes, rates, duration, and one decoded picture.
// The tests and benchmarks of the recorders check their files with it; it reads them as the
// program's own players do.
#include <cstdint>
#include <string>
#include <vector>

namespace test_media {

struct MediaProbe {
    bool ok = false;
    std::string error;
    int streams = 0;
    std::string videoCodec;        // "mpeg4", ...
    int width = 0, height = 0;
    double frameRate = 0;          // the stream's frame rate
    double averageFrameRate = 0;   // frames over duration
    int64_t videoFrames = 0;       // packets of the video stream
    bool videoStampsIncrease = true;
    std::string audioCodec;        // "aac", ...
    int sampleRate = 0, channels = 0;
    double duration = 0;           // seconds
    double videoDuration = 0;
    double audioDuration = 0;
    // the picture of frame pictureIndex, BGR24, rows top-down (when asked for)
    std::vector<uint8_t> picture;
};

MediaProbe probeMediaFile(const std::string& path, int pictureIndex = -1);

} // namespace test_media
