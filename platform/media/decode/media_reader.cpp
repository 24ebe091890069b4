/*
 * Walks a local file from container to pixels through FFmpeg: open() builds the demuxer and
 * decoders, read() pulls packets, nextPicture() turns them into frames and PictureConverter scales
 * those into packed rows. Times leave here as microseconds from the file's own start, so the
 * stored start offset is subtracted on the way out and added back in seek(). The time read so far
 * lets stamps be judged when no length is known. close() undoes open() and may be called
 * repeatedly.
 */
#include "platform/media/decode/media_reader.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <filesystem>
#include <new>

namespace plat::media {

// The product is taken in 64 bits, since 65536 by 65536 would already overflow an int.
bool pictureFits(int width, int height)
{
    return width > 0 && height > 0 && width <= read_limits::kMaxPictureSide &&
           height <= read_limits::kMaxPictureSide &&
           int64_t(width) * int64_t(height) <= read_limits::kMaxPicturePixels;
}

namespace {

// FFmpeg polls this during blocking work; a nonzero result makes it give up.
int interrupted(void* cancelled) { return static_cast<const std::atomic<bool>*>(cancelled)->load() ? 1 : 0; }

// The caller owns the returned context; null covers a missing decoder, a failed allocation and a
// failed open alike.
AVCodecContext* openDecoder(AVFormatContext* fmt, int stream, const ReadOptions& o)
{
    const AVCodecParameters* par = fmt->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c)
        return nullptr;
    if (o.fast)
        c->flags2 |= AV_CODEC_FLAG2_FAST;
    c->thread_count = o.threads;
    c->pkt_timebase = fmt->streams[stream]->time_base;
    // Freeing also nulls c, so the return below reports the failure.
    if (avcodec_parameters_to_context(c, par) < 0 || avcodec_open2(c, codec, nullptr) < 0)
        avcodec_free_context(&c);
    return c;
}

} // namespace

MediaReader::MediaReader() = default;

MediaReader::~MediaReader() { close(); }

void MediaReader::close()
{
    av_packet_free(&pkt);
    avcodec_free_context(&videoDec);
    avcodec_free_context(&soundDec);
    avformat_close_input(&fmt);
    videoIndex = soundIndex = -1;
    start = duration = readEnd = 0;
    fps = 0;
    flushed = false;
    // Dropped only after the file is closed, because the interrupt callback holds a bare pointer
    // to this flag.
    cancelled.reset();
}

bool MediaReader::open(const std::string& path, const ReadOptions& o)
{
    close();
    err = ReadError::Missing;
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return false;
    auto fail = [this](ReadError e) {
        close();
        err = e;
        return false;
    };
    // Only a local file: the name cannot choose another protocol of the reader.
    const std::string url = "file:" + std::filesystem::absolute(path, ec).string();
    // Allocated by hand because the callback has to be in place before avformat_open_input, which
    // can already block.
    fmt = avformat_alloc_context();
    if (!fmt)
        throw std::bad_alloc();
    cancelled = o.cancelled;
    if (cancelled) {
        fmt->interrupt_callback.callback = &interrupted;
        fmt->interrupt_callback.opaque = cancelled.get();
    }
    AVDictionary* dict = nullptr;
    for (const auto& [name, value] : o.reader)
        av_dict_set(&dict, name.c_str(), value.c_str(), 0);
    // Set after the caller's options, so it replaces an entry of the same name among them.
    av_dict_set(&dict, "protocol_whitelist", "file", 0);
    const int r = avformat_open_input(&fmt, url.c_str(), nullptr, &dict);
    // Opening leaves the options it did not use in dict, so it is freed on success and failure
    // alike.
    av_dict_free(&dict);
    if (r < 0) {
        fmt = nullptr;   // freed by the reader
        return fail(ReadError::Unreadable);
    }
    if (avformat_find_stream_info(fmt, nullptr) < 0)
        return fail(ReadError::Unreadable);

    videoIndex = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex >= 0 && o.video) {
        videoDec = openDecoder(fmt, videoIndex, o);
        if (!videoDec || !pictureFits(videoDec->width, videoDec->height))
            avcodec_free_context(&videoDec);
    }
    // A stream not asked for or not decodable counts as absent, so later code can test the index
    // alone.
    if (!videoDec)
        videoIndex = -1;
    // Passing videoIndex prefers sound that belongs with the chosen picture stream; -1 means no
    // preference.
    soundIndex = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
    if (soundIndex >= 0 && o.sound) {
        soundDec = openDecoder(fmt, soundIndex, o);
        const int rate = soundDec ? soundDec->sample_rate : 0;
        if (soundDec && (rate < read_limits::kMinSoundRate || rate > read_limits::kMaxSoundRate))
            return fail(ReadError::Damaged);   // a rate no sound was ever recorded at
        if (soundDec && soundDec->ch_layout.nb_channels <= 0)
            avcodec_free_context(&soundDec);
    }
    if (!soundDec)
        soundIndex = -1;
    // When neither kind was asked for, opening succeeds with the container alone.
    if (!videoDec && !soundDec && (o.video || o.sound))
        return fail(ReadError::NoStreams);

    pkt = av_packet_alloc();
    if (!pkt)
        throw std::bad_alloc();
    // Already in microseconds, the container's own unit, so it needs no conversion.
    start = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0;
    // The container's length comes first, then the picture stream's: 450000 units of 1/90000 s
    // give 5000000. If both are missing, 0 stays and turns on the jump check in plausible().
    if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
        duration = fmt->duration;
    else if (videoIndex >= 0 && fmt->streams[videoIndex]->duration != AV_NOPTS_VALUE)
        duration = std::max<int64_t>(toUs(fmt->streams[videoIndex]->duration, videoTimeBase()), 0);
    if (videoIndex >= 0) {
        const AVRational rate = av_guess_frame_rate(fmt, fmt->streams[videoIndex], nullptr);
        fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    }
    err = ReadError::None;
    return true;
}

AVRational MediaReader::videoTimeBase() const
{
    return videoIndex >= 0 ? fmt->streams[videoIndex]->time_base : AVRational{1, 1};
}

AVRational MediaReader::soundTimeBase() const
{
    return soundIndex >= 0 ? fmt->streams[soundIndex]->time_base : AVRational{1, 1};
}

// soundIndex stays set, which keeps packetEndUs() counting these packets.
void MediaReader::closeSound() { avcodec_free_context(&soundDec); }

bool MediaReader::read(AVPacket* packet)
{
    if (!fmt || av_read_frame(fmt, packet) < 0)
        return false;
    // An implausible end must not raise readEnd, or one bad stamp would make later ones look
    // plausible.
    const int64_t end = packetEndUs(packet);
    if (end != INT64_MIN && plausible(end))
        readEnd = std::max(readEnd, end);
    return true;
}

// With start at 1400000, a pts of 216000 and no duration in 1/90000 s is 2400000, so the result is
// 1000000.
int64_t MediaReader::packetEndUs(const AVPacket* p) const
{
    if (p->pts == AV_NOPTS_VALUE || p->stream_index < 0 ||
        (p->stream_index != videoIndex && p->stream_index != soundIndex))
        return INT64_MIN;
    return toUs(p->pts + std::max<int64_t>(p->duration, 0), fmt->streams[p->stream_index]->time_base) - start;
}

void MediaReader::seek(int64_t timeUs)
{
    if (!fmt)
        return;
    const int64_t ts = std::max<int64_t>(timeUs, 0) + start;
    // The target is also the upper bound, so the landing point is not past it; the older call is
    // tried if this fails.
    if (avformat_seek_file(fmt, -1, INT64_MIN, ts, ts, 0) < 0)
        av_seek_frame(fmt, -1, ts, AVSEEK_FLAG_BACKWARD);
    // Flushing drops frames from the old position and also ends draining, so a decoder that
    // reached the end takes packets again; flushed is cleared to match.
    if (videoDec)
        avcodec_flush_buffers(videoDec);
    if (soundDec)
        avcodec_flush_buffers(soundDec);
    flushed = false;
}

bool MediaReader::plausible(int64_t us) const
{
    // With readEnd at 5000000, a stamp of 35000000 still passes and 35000001 does not; backward
    // jumps pass.
    return duration > 0 || us <= readEnd + read_limits::kMaxStampJumpUs;
}

int64_t MediaReader::frameUs(const AVFrame* f, AVRational tb, int64_t fallback) const
{
    int64_t t = f->best_effort_timestamp;
    if (t == AV_NOPTS_VALUE)
        t = f->pts;
    if (t == AV_NOPTS_VALUE)
        return fallback;
    t = toUs(t, tb) - start;
    return plausible(t) ? t : fallback;
}

bool MediaReader::nextPicture(AVFrame* frame)
{
    if (!videoDec)
        return false;
    for (;;) {
        int r = avcodec_receive_frame(videoDec, frame);
        if (r == 0) {
            // Checked for each frame, since the size can change after the decoder was opened.
            if (pictureFits(frame->width, frame->height))
                return true;
            av_frame_unref(frame);
            continue;
        }
        // EAGAIN asks for more input, which can only be met while the input has not ended.
        if (r != AVERROR(EAGAIN) || flushed)
            return false;   // the end, or a decoder error
        for (;;) {
            if (!read(pkt)) {
                // A null packet starts draining, so the pictures the decoder still holds come out
                // before the end is reported.
                avcodec_send_packet(videoDec, nullptr);
                flushed = true;
                break;
            }
            if (pkt->stream_index != videoIndex) {
                av_packet_unref(pkt);
                continue;
            }
            r = avcodec_send_packet(videoDec, pkt);
            av_packet_unref(pkt);
            if (r < 0 && r != AVERROR(EAGAIN))
                continue;   // a damaged packet: go on with the next one
            break;
        }
    }
}

PictureConverter::PictureConverter(Pixels p, Filter f) : pixels(p), filter(f) {}

PictureConverter::~PictureConverter() { sws_freeContext(sws); }

bool PictureConverter::convert(const AVFrame* f, uint8_t* dst, int stride)
{
    if (!f || !f->data[0] || !pictureFits(f->width, f->height))
        return false;
    // Returns the same context while size and format stay equal, otherwise frees it and makes
    // another, so sws must take the result even when it is null.
    sws = sws_getCachedContext(sws, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                               pixels == Pixels::Bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24,
                               filter == Filter::Bilinear ? SWS_BILINEAR : SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws)
        return false;
    uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    sws_scale(sws, f->data, f->linesize, 0, f->height, planes, strides);
    return true;
}

bool PictureConverter::convert(const AVFrame* f, std::vector<uint8_t>& out)
{
    // Checked before the resize, because the buffer size is computed from these dimensions.
    if (!f || !f->data[0] || !pictureFits(f->width, f->height))
        return false;
    out.resize(size_t(f->width) * size_t(f->height) * size_t(bytesPerPixel()));
    // Rows are packed without padding: 1920 pixels of BGR24 make a stride of 5760.
    return convert(f, out.data(), f->width * bytesPerPixel());
}

} // namespace plat::media
