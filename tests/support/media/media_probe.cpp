/*
 * Opens a file through MediaReader, copies the stream facts from the FFmpeg headers, then reads
 * through the packets to count and check the video ones. When a picture is asked for, it goes back
 * to the start and decodes up to that frame. The header pass sets the video stream index that the
 * two later steps depend on. An early return leaves ok false and error set.
 */
#include "support/media/media_probe.h"

#include "platform/media/decode/media_reader.h"

namespace test_media {

namespace {
// An unset duration counts as 0; 180000 ticks at a time base of 1/90000 give 2 seconds.
double seconds(int64_t v, AVRational tb) { return v == AV_NOPTS_VALUE ? 0 : double(v) * av_q2d(tb); }
} // namespace

MediaProbe probeMediaFile(const std::string& path, int pictureIndex)
{
    MediaProbe p;
    plat::media::MediaReader reader;
    plat::media::ReadOptions options;
    options.video = true;
    options.sound = true;
    if (!reader.open(path, options)) {
        p.error = reader.error() == plat::media::ReadError::Damaged ? "damaged" : "cannot open";
        return p;
    }
    const AVFormatContext* fc = reader.format();
    p.streams = int(fc->nb_streams);
    p.duration = fc->duration == AV_NOPTS_VALUE ? 0 : double(fc->duration) / AV_TIME_BASE;
    int vi = -1;
    // The first video stream is kept, while a later audio stream overwrites the values of an
    // earlier one.
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        const AVStream* s = fc->streams[i];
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
            p.audioCodec = avcodec_get_name(c->codec_id);
            p.sampleRate = c->sample_rate;
            p.channels = c->ch_layout.nb_channels;
            p.audioDuration = seconds(s->duration, s->time_base);
        }
    }
    AVPacket* pkt = av_packet_alloc();
    // Lower than a real stamp, so the first packet passes; after that an equal dts already counts
    // as not increasing.
    int64_t lastDts = INT64_MIN;
    while (pkt && reader.read(pkt)) {
        if (pkt->stream_index == vi) {
            ++p.videoFrames;
            if (pkt->dts != AV_NOPTS_VALUE) {
                if (pkt->dts <= lastDts)
                    p.videoStampsIncrease = false;
                lastDts = pkt->dts;
            }
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (vi >= 0 && pictureIndex >= 0) {
        if (!reader.video()) {
            p.error = "no decoder";
            return p;
        }
        // The packet loop has read the file to its end, so decoding has to start over.
        reader.seek(0);
        AVFrame* frame = av_frame_alloc();
        bool found = false;
        // Pictures are counted as the decoder returns them. Only the wanted one keeps its data for
        // the converter; an index past the last picture leaves p.picture empty with ok still true.
        for (int n = 0; frame && !found && reader.nextPicture(frame); ++n) {
            found = n == pictureIndex;
            if (!found)
                av_frame_unref(frame);
        }
        plat::media::PictureConverter converter(plat::media::PictureConverter::Pixels::Bgr24,
                                                plat::media::PictureConverter::Filter::Nearest);
        if (found)
            converter.convert(frame, p.picture);
        av_frame_free(&frame);
    }
    p.ok = true;
    return p;
}

} // namespace test_media
