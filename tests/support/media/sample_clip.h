#pragma once
// Writes short synthetic video and sound files (MPEG-4 part 2 in the container that the file extension
// names, ".avi" or ".mp4", with AAC sound when asked for, as the program's own recordings are): the
// test and benchmark fixtures of everything that plays video.
#include <cstdint>
#include <functional>
#include <string>

namespace test_media {

// paint fills frame `index` (0-based): width x height BGRA pixels, rows of `stride` bytes.
// Without paint, frame k is a flat grey of level sampleClipLevel(k, frames).
using ClipPainter = std::function<void(int index, uint8_t* bgra, int stride)>;

// The sound of a clip with sound: a 440 Hz tone at a quarter of full scale, in two channels, as
// long as the pictures.
constexpr int kClipSoundRate = 44100;

bool writeSampleClip(const std::string& path, int width, int height, int frames, int fps,
                     const ClipPainter& paint = {}, bool withSound = false);

// The grey level of frame k of an unpainted clip of n frames: well apart from one frame to the next.
int sampleClipLevel(int k, int n);

// Writes a mono 16-bit WAV file of `samples` samples of a 440 Hz tone sampled at toneRate, whose
// header claims claimedRate (the same as toneRate for a sound file as it should be).
bool writeSampleWav(const std::string& path, uint32_t claimedRate, int samples, uint32_t toneRate);

} // namespace test_media
