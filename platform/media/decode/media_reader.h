#pragma once
// The one way media files are read: a local file is opened with the reader's safety limits, its
// picture and sound streams are picked and their decoders opened; packets are read, the reader
// moves to a time, and decoded pictures are converted to 32-bit BGRA or 24-bit BGR. The video file
// player, the media player library and the checks of recordings all read through it, so a file
// that one of them refuses as damaged, the others refuse too.
//
// A reader belongs to one thread at a time; it may be opened on one thread and used on another.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/gfx/picture_data.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct SwsContext;

namespace plat::media {

// What a file may claim. Beyond these the file is damaged.
namespace read_limits {
// Sound rates: sound hardware and its recordings lie between these. Telephone and voice recorders
// go down to 8000 Hz (4000 leaves room for old voice formats), studio converters up to 384000 Hz.
// Following a rate beyond them would cost a resampler of gigabytes (a rate near 2^31 Hz) or hours
// of sound from each packet (1 Hz).
constexpr int kMinSoundRate = 4000;
constexpr int kMaxSoundRate = 384000;
// Pictures: the largest side and the most pixels of a picture, the same as for every picture the
// program opens (an 8K picture has 33 million; a picture at the limit takes 256 MiB as BGRA). A
// larger one is skipped, never allocated.
constexpr int kMaxPictureSide = gfx::kMaxPictureSide;
constexpr int64_t kMaxPicturePixels = gfx::kMaxPicturePixels;
// Time: in a file of unknown length, a time stamp this far beyond everything read before is
// damage, and is not waited for.
constexpr int64_t kMaxStampJumpUs = 30000000;
} // namespace read_limits

// A picture of this size can be decoded and converted.
bool pictureFits(int width, int height);

// A time t in units of tb, in microseconds.
inline int64_t toUs(int64_t t, AVRational tb) { return av_rescale_q(t, tb, AVRational{1, 1000000}); }

struct ReadOptions {
    // Options of the container reader, by name (for example "probesize").
    std::vector<std::pair<std::string, std::string>> reader;
    bool video = true;    // open a decoder for the picture stream
    bool sound = false;   // open a decoder for the sound stream (its rate is then checked)
    bool fast = false;    // decoder shortcuts that trade exactness for speed
    int threads = 2;      // decoder threads
    // Asked between the reader's reads: true drops the opening or the reading under way.
    std::shared_ptr<std::atomic<bool>> cancelled;
};

enum class ReadError {
    None,
    Missing,     // no such local file
    Unreadable,  // the reader does not know the file, or it could not be read
    Damaged,     // the file claims what no file holds (a sound rate beyond the limits)
    NoStreams,   // nothing that was asked for can be decoded
};

class MediaReader {
public:
    MediaReader();
    ~MediaReader();
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;

    // Opens a local file (never another protocol of the reader) and the decoders asked for; false
    // with error() telling why. A picture stream whose decoder cannot open, or whose size is 0 or
    // beyond the limits, is left out; so is a sound stream without channels or without a decoder.
    bool open(const std::string& path, const ReadOptions& options);
    void close();
    bool isOpen() const { return fmt != nullptr; }
    ReadError error() const { return err; }

    AVFormatContext* format() const { return fmt; }
    AVCodecContext* video() const { return videoDec; }
    AVCodecContext* sound() const { return soundDec; }
    int videoStream() const { return videoIndex; }
    int soundStream() const { return soundIndex; }
    AVRational videoTimeBase() const;
    AVRational soundTimeBase() const;
    // Stops decoding the sound (nothing plays it): its packets are still read, and count for the
    // time read, but are no longer decoded.
    void closeSound();

    int width() const { return videoDec ? videoDec->width : 0; }
    int height() const { return videoDec ? videoDec->height : 0; }
    int64_t durationUs() const { return duration; }   // 0 when unknown
    double frameRate() const { return fps; }          // of the picture stream; 0 when unknown

    // The next packet of any stream; false at the end of the file or when it cannot be read on.
    bool read(AVPacket* packet);
    // Moves to timeUs from the start (the key frame at or before it; the start for a negative
    // time) and empties the decoders.
    void seek(int64_t timeUs);

    // The end of a packet of the picture or sound stream, from the start of the file; INT64_MIN
    // for a packet of another stream or without a time stamp.
    int64_t packetEndUs(const AVPacket* packet) const;
    // The latest plausible end of a packet read so far.
    int64_t readEndUs() const { return readEnd; }
    // A time stamp is plausible when the file's length is known, or when it does not jump far
    // beyond everything read so far.
    bool plausible(int64_t us) const;
    // The time of a decoded frame of a stream of time base tb, from the start of the file;
    // fallback when it has none or an implausible one.
    int64_t frameUs(const AVFrame* f, AVRational tb, int64_t fallback) const;

    // For readers of pictures alone: decodes the next picture of the picture stream into frame,
    // passing over other streams, damaged packets and pictures beyond the limits; false at the end.
    bool nextPicture(AVFrame* frame);

private:
    AVFormatContext* fmt = nullptr;
    AVCodecContext* videoDec = nullptr;
    AVCodecContext* soundDec = nullptr;
    AVPacket* pkt = nullptr;
    int videoIndex = -1, soundIndex = -1;
    int64_t start = 0, duration = 0;
    int64_t readEnd = 0;
    double fps = 0;
    bool flushed = false;   // the picture decoder was told the input ended
    std::shared_ptr<std::atomic<bool>> cancelled;
    ReadError err = ReadError::None;
};

// Converts decoded pictures at their own size; keeps its converter between pictures of one size.
class PictureConverter {
public:
    enum class Pixels { Bgra, Bgr24 };
    enum class Filter { Nearest, Bilinear };

    explicit PictureConverter(Pixels pixels = Pixels::Bgra, Filter filter = Filter::Bilinear);
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    int bytesPerPixel() const { return pixels == Pixels::Bgra ? 4 : 3; }
    // Writes f into dst, rows of stride bytes, top row first; false when f holds no picture or
    // one beyond the limits (dst is then untouched).
    bool convert(const AVFrame* f, uint8_t* dst, int stride);
    // The same into a buffer of its own size, resized to fit.
    bool convert(const AVFrame* f, std::vector<uint8_t>& out);

private:
    Pixels pixels;
    Filter filter;
    SwsContext* sws = nullptr;
};

} // namespace plat::media
