/*
 * Opens a media file with FFmpeg and reads it to the end, gathering stream facts, a count of video
 * packets and, on request, one decoded picture. Stream values are taken first, then a decoder is
 * opened if a picture is wanted, then one loop counts the video packets, checks their decoding
 * stamps and feeds the decoder. Guard owns the FFmpeg objects, so an early return with an error
 * text releases what was opened.
 */
#include "platform/media/record/media_probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace plat::record {

namespace {
// The FFmpeg free functions accept pointers that are still null, so this can be destroyed after
// any step of the probe.
struct Guard {
    AVFormatContext* fc = nullptr;
    AVCodecContext* dec = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~Guard()
    {
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
        avformat_close_input(&fc);
    }
};
double seconds(int64_t v, AVRational tb) { return v == AV_NOPTS_VALUE ? 0 : double(v) * av_q2d(tb); }
} // namespace

MediaProbe probeMediaFile(const std::string& path, int pictureIndex)
{
    MediaProbe p;
    Guard g;
    if (avformat_open_input(&g.fc, path.c_str(), nullptr, nullptr) < 0) {
        p.error = "cannot open";
        return p;
    }
    if (avformat_find_stream_info(g.fc, nullptr) < 0) {
        p.error = "no stream info";
        return p;
    }
    p.streams = int(g.fc->nb_streams);
    p.duration = g.fc->duration == AV_NOPTS_VALUE ? 0 : double(g.fc->duration) / AV_TIME_BASE;
    int vi = -1;
    for (unsigned i = 0; i < g.fc->nb_streams; ++i) {
        AVStream* s = g.fc->streams[i];
        const AVCodecParameters* c = s->codecpar;
        if (c->codec_type == AVMEDIA_TYPE_VIDEO && vi < 0) {
            vi = int(i);
            p.videoCodec = avcodec_get_name(c->codec_id);
            p.width = c->width;
            p.height = c->height;
            p.frameRate = av_q2d(s->r_frame_rate);
            p.averageFrameRate = av_q2d(s->avg_frame_rate);
            p.videoDuration = seconds(s->duration, s->time_base);
        } else if (c->codec_type == AVMEDIA_TYPE_AUDIO) {
            // With several audio streams the last one's values stay, while for video the first
            // stream counts.
            p.audioCodec = avcodec_get_name(c->codec_id);
            p.sampleRate = c->sample_rate;
            p.channels = c->ch_layout.nb_channels;
            p.audioDuration = seconds(s->duration, s->time_base);
        }
    }
    if (vi >= 0 && pictureIndex >= 0) {
        const AVCodec* codec = avcodec_find_decoder(g.fc->streams[vi]->codecpar->codec_id);
        g.dec = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!g.dec || avcodec_parameters_to_context(g.dec, g.fc->streams[vi]->codecpar) < 0
            || avcodec_open2(g.dec, codec, nullptr) < 0) {
            p.error = "no decoder";
            return p;
        }
    }
    int64_t lastDts = INT64_MIN;
    int decoded = 0;
    auto takePicture = [&](AVFrame* f) {
        // Counts from 0 in output order: index 2 skips two pictures and takes the third.
        if (decoded++ != pictureIndex)
            return;
        SwsContext* sws = sws_getContext(f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                         AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
        if (!sws)
            return;
        p.picture.assign(size_t(f->width) * size_t(f->height) * 3, 0);
        uint8_t* dst[1] = {p.picture.data()};
        // Rows are packed without padding: a picture 640 wide has 1920 bytes a row.
        int stride[1] = {f->width * 3};
        sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
        sws_freeContext(sws);
    };
    while (av_read_frame(g.fc, g.pkt) >= 0) {
        if (g.pkt->stream_index == vi) {
            ++p.videoFrames;
            if (g.pkt->dts != AV_NOPTS_VALUE) {
                // Equal stamps count as a failure too: 0, 1, 1 clears the flag.
                if (g.pkt->dts <= lastDts)
                    p.videoStampsIncrease = false;
                lastDts = g.pkt->dts;
            }
            // Once the picture is there, decoding stops but the packets are still counted.
            if (g.dec && p.picture.empty() && avcodec_send_packet(g.dec, g.pkt) >= 0)
                while (avcodec_receive_frame(g.dec, g.frame) >= 0)
                    takePicture(g.frame);
        }
        av_packet_unref(g.pkt);
    }
    // A null packet makes the decoder give out the pictures it held back for reordering; one near
    // the end of the file may come only here.
    if (g.dec && p.picture.empty() && avcodec_send_packet(g.dec, nullptr) >= 0)
        while (avcodec_receive_frame(g.dec, g.frame) >= 0)
            takePicture(g.frame);
    p.ok = true;
    return p;
}

} // namespace plat::record
