#pragma once
// Writes a short MP4 file with MPEG-4 video and AAC sound, as the program's own recordings are:
// frame k is a flat colour that names k (see paintNumbered), the sound a 440 Hz tone.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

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

namespace detail {
inline bool writePackets(AVCodecContext* enc, AVFormatContext* fmt, AVStream* st, const AVFrame* frame)
{
    if (avcodec_send_frame(enc, frame) < 0)
        return false;
    AVPacket* pkt = av_packet_alloc();
    int r;
    while ((r = avcodec_receive_packet(enc, pkt)) == 0) {
        av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
        pkt->stream_index = st->index;
        if (av_interleaved_write_frame(fmt, pkt) < 0)
            r = -1;
        if (r < 0)
            break;
    }
    av_packet_free(&pkt);
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF;
}
} // namespace detail

inline bool writeClipWithSound(const std::string& path, int width, int height, int frames, int fps)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_alloc_output_context2(&fmt, nullptr, "mp4", path.c_str()) < 0)
        return false;
    const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    AVStream* vs = avformat_new_stream(fmt, nullptr);
    AVStream* as = avformat_new_stream(fmt, nullptr);
    AVCodecContext* ve = avcodec_alloc_context3(vc);
    AVCodecContext* ae = avcodec_alloc_context3(ac);
    ve->width = width;
    ve->height = height;
    ve->pix_fmt = AV_PIX_FMT_YUV420P;
    ve->time_base = AVRational{1, fps};
    ve->bit_rate = 800000;
    ae->sample_rate = 44100;
    ae->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&ae->ch_layout, 2);
    ae->time_base = AVRational{1, 44100};
    ae->bit_rate = 96000;
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) {
        ve->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ae->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    bool ok = avcodec_open2(ve, vc, nullptr) >= 0 && avcodec_open2(ae, ac, nullptr) >= 0 &&
              avcodec_parameters_from_context(vs->codecpar, ve) >= 0 &&
              avcodec_parameters_from_context(as->codecpar, ae) >= 0;
    vs->time_base = ve->time_base;
    as->time_base = ae->time_base;
    ok = ok && avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(fmt, nullptr) >= 0;

    AVFrame* vf = av_frame_alloc();
    AVFrame* af = av_frame_alloc();
    vf->format = ve->pix_fmt;
    vf->width = width;
    vf->height = height;
    af->format = ae->sample_fmt;
    af->nb_samples = ae->frame_size;
    af->sample_rate = ae->sample_rate;
    av_channel_layout_copy(&af->ch_layout, &ae->ch_layout);
    ok = ok && av_frame_get_buffer(vf, 0) >= 0 && av_frame_get_buffer(af, 0) >= 0;

    int64_t samples = int64_t(frames) * 44100 / fps, written = 0;
    for (int k = 0; ok && (k < frames || written < samples);) {
        // whichever stream is behind writes next
        bool video = k < frames && (written >= samples || int64_t(k) * 44100 / fps <= written);
        if (video) {
            ok = av_frame_make_writable(vf) >= 0;
            uint8_t r, g, b;
            numberedColour(k, r, g, b);
            // BT.601 limited range, as the decoder reads it back
            int y = int(std::lround(16 + 0.257 * r + 0.504 * g + 0.098 * b));
            int u = int(std::lround(128 - 0.148 * r - 0.291 * g + 0.439 * b));
            int v = int(std::lround(128 + 0.439 * r - 0.368 * g - 0.071 * b));
            for (int row = 0; row < height; ++row)
                std::memset(vf->data[0] + row * vf->linesize[0], y, size_t(width));
            for (int row = 0; row < height / 2; ++row) {
                std::memset(vf->data[1] + row * vf->linesize[1], u, size_t(width / 2));
                std::memset(vf->data[2] + row * vf->linesize[2], v, size_t(width / 2));
            }
            vf->pts = k++;
            ok = ok && detail::writePackets(ve, fmt, vs, vf);
        } else {
            ok = av_frame_make_writable(af) >= 0;
            for (int c = 0; c < 2; ++c) {
                auto* d = reinterpret_cast<float*>(af->data[c]);
                for (int i = 0; i < af->nb_samples; ++i)
                    d[i] = float(0.25 * std::sin(2 * M_PI * 440 * double(written + i) / 44100));
            }
            af->pts = written;
            written += af->nb_samples;
            ok = ok && detail::writePackets(ae, fmt, as, af);
        }
    }
    ok = ok && detail::writePackets(ve, fmt, vs, nullptr) && detail::writePackets(ae, fmt, as, nullptr);
    ok = ok && av_write_trailer(fmt) >= 0;
    av_frame_free(&vf);
    av_frame_free(&af);
    avcodec_free_context(&ve);
    avcodec_free_context(&ae);
    if (fmt->pb)
        avio_closep(&fmt->pb);
    avformat_free_context(fmt);
    return ok;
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
