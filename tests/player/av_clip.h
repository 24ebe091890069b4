#pragma once
// Clips for the player's tests: frame k is a flat colour that names k, and the sound (when there is
// one) a 440 Hz tone; and the ffmpeg program for the files those cannot make.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/media/sample_clip.h"

namespace player_test {

// Frame k: its number in the blue and green levels, in steps of 16 (R, G, B of one pixel).
inline void numberedColour(int k, uint8_t& r, uint8_t& g, uint8_t& b)
{
    b = uint8_t(8 + 16 * (k % 16));
    g = uint8_t(8 + 16 * ((k / 16) % 16));
    r = 128;
}

// The number a pixel of such a frame names.
inline int numberOfColour(uint8_t g, uint8_t b)
{
    return int(std::lround((b - 8) / 16.0)) + 16 * int(std::lround((g - 8) / 16.0));
}

// Paints frame k of a width x height BGRA picture in the colour that names k.
inline void paintNumbered(int k, uint8_t* bgra, int stride, int width, int height)
{
    uint8_t r, g, b;
    numberedColour(k, r, g, b);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = bgra + y * stride + x * 4;
            p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
        }
}

// A clip whose frame k is painted in the colour that names k; with sound when asked for.
inline bool writeNumberedClip(const std::string& path, int width, int height, int frames, int fps, bool withSound = false)
{
    return test_media::writeSampleClip(
        path, width, height, frames, fps,
        [=](int k, uint8_t* bgra, int stride) { paintNumbered(k, bgra, stride, width, height); }, withSound);
}

inline bool writeClipWithSound(const std::string& path, int width, int height, int frames, int fps)
{
    return writeNumberedClip(path, width, height, frames, fps, true);
}

// Runs the ffmpeg program with the given arguments (quiet, overwriting); false when it failed.
// Arguments are quoted for the shell one by one.
inline bool runFfmpeg(const std::vector<std::string>& args)
{
    std::string cmd = "ffmpeg -nostdin -loglevel error -y";
    for (const std::string& a : args) {
        cmd += " '";
        for (char c : a)
            cmd += c == '\'' ? std::string("'\\''") : std::string(1, c);
        cmd += "'";
    }
    return std::system(cmd.c_str()) == 0;
}

} // namespace player_test
