/*
 * Makes media files from computed samples: a WAV put together in memory, and a clip encoded by
 * FFmpeg. writeSampleClip opens the encoders, writes the container header, then feeds whichever
 * stream is behind through drain, which moves finished packets into the file. A null frame flushes
 * each encoder before the trailer is written. A single ok flag carries a failure past the
 * remaining steps to the shared cleanup at the end.
 */
#include "support/media/sample_clip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/core/temp_dir.h"

namespace test_media {

int sampleClipLevel(int k, int n)
{
    // A single frame would divide by zero, hence the fixed 128. Five frames get 30, 77, 125, 172
    // and 220; beyond 191 frames the step drops below one and neighbours can share a level.
    return n <= 1 ? 128 : 30 + k * 190 / (n - 1);
}

bool writeSampleWav(const std::string& path, uint32_t claimedRate, int samples, uint32_t toneRate)
{
    std::string d;
    // Both helpers copy the value in the machine's own byte order, which matches WAV on a
    // little-endian machine.
    auto put32 = [&](uint32_t v) { d.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { d.append(reinterpret_cast<const char*>(&v), 2); };
    d += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 100 samples give 236 in a file of 244 bytes.
    put32(uint32_t(36 + samples * 2));
    d += "WAVEfmt ";
    put32(16);
    put16(1);               // PCM
    put16(1);               // mono
    put32(claimedRate);
    put32(claimedRate * 2u);   // bytes a second
    put16(2);               // bytes a sample
    put16(16);
    d += "data";
    put32(uint32_t(samples * 2));
    // The tone follows toneRate, not the header: made at 48000 but claimed as 24000, it plays at
    // 220 Hz and lasts twice as long.
    for (int i = 0; i < samples; ++i)
        put16(uint16_t(int16_t(8000 * std::sin(2 * M_PI * 440 * i / double(toneRate)))));
    return plat::core::writeFile(path, d);
}

namespace {

// Sends one frame, or null to start the flush, and writes whatever packets are ready. A frame may
// yield none or several, so EAGAIN (more input needed) and EOF (flush complete) both end the loop
// as success.
bool drain(AVCodecContext* enc, AVFormatContext* fmt, AVStream* st, AVFrame* frame)
{
    if (avcodec_send_frame(enc, frame) < 0)
        return false;
    AVPacket* pkt = av_packet_alloc();
    bool ok = pkt != nullptr;
    while (ok) {
        int r = avcodec_receive_packet(enc, pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            break;
        if (r < 0) {
            ok = false;
            break;
        }
        // Writing the header may have replaced the stream's time base, so stamps are converted
        // here for each packet: pts 3 at 25 fps becomes 1536 in a stream of 1/12800.
        av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
        pkt->stream_index = st->index;
        // This call takes over the packet's data and leaves pkt blank, so the next round can reuse
        // it without an unref.
        ok = av_interleaved_write_frame(fmt, pkt) >= 0;
    }
    av_packet_free(&pkt);
    return ok;
}

} // namespace

bool writeSampleClip(const std::string& path, int width, int height, int frames, int fps,
                     const ClipPainter& paint, bool withSound)
{
    if (width <= 0 || height <= 0 || frames <= 0 || fps <= 0)
        return false;
    AVFormatContext* fmt = nullptr;
    if (avformat_alloc_output_context2(&fmt, nullptr, nullptr, path.c_str()) < 0 || !fmt)
        return false;
    const bool globalHeader = (fmt->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream* st = codec ? avformat_new_stream(fmt, nullptr) : nullptr;
    AVCodecContext* enc = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* frame = av_frame_alloc();
    const AVCodec* soundCodec = withSound ? avcodec_find_encoder(AV_CODEC_ID_AAC) : nullptr;
    AVStream* soundSt = soundCodec ? avformat_new_stream(fmt, nullptr) : nullptr;
    AVCodecContext* soundEnc = soundCodec ? avcodec_alloc_context3(soundCodec) : nullptr;
    AVFrame* soundFrame = withSound ? av_frame_alloc() : nullptr;
    SwsContext* sws = nullptr;
    bool ok = st && enc && frame && (!withSound || (soundSt && soundEnc && soundFrame));
    if (ok) {
        enc->width = width;
        enc->height = height;
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        enc->time_base = AVRational{1, fps};
        enc->framerate = AVRational{fps, 1};
        enc->gop_size = 5;
        enc->bit_rate = 2000000;
        enc->thread_count = 1;
        // Such containers keep the codec's setup data in their own header. The flag has to be set
        // before avcodec_open2, which produces that data.
        if (globalHeader)
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(enc, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, enc) >= 0;
        st->time_base = enc->time_base;
    }
    if (ok && withSound) {
        soundEnc->sample_rate = kClipSoundRate;
        soundEnc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&soundEnc->ch_layout, 2);
        soundEnc->time_base = AVRational{1, kClipSoundRate};
        soundEnc->bit_rate = 96000;
        if (globalHeader)
            soundEnc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(soundEnc, soundCodec, nullptr) >= 0 &&
             avcodec_parameters_from_context(soundSt->codecpar, soundEnc) >= 0;
        soundSt->time_base = soundEnc->time_base;
        soundFrame->format = soundEnc->sample_fmt;
        // The encoder's frame size is known only once it is open, and the buffer below is
        // allocated from these fields.
        soundFrame->nb_samples = soundEnc->frame_size;
        soundFrame->sample_rate = soundEnc->sample_rate;
        ok = ok && av_channel_layout_copy(&soundFrame->ch_layout, &soundEnc->ch_layout) >= 0 &&
             av_frame_get_buffer(soundFrame, 0) >= 0;
    }
    if (ok && !(fmt->oformat->flags & AVFMT_NOFILE))
        ok = avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    // Remembered apart from ok because the trailer may be written only after a successful header,
    // even if a later step fails.
    bool headerWritten = ok && avformat_write_header(fmt, nullptr) >= 0;
    ok = headerWritten;
    if (ok) {
        frame->format = enc->pix_fmt;
        frame->width = width;
        frame->height = height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
        sws = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                             SWS_POINT, nullptr, nullptr, nullptr);
        ok = ok && sws;
    }
    std::vector<uint8_t> bgra(size_t(width) * size_t(height) * 4);
    // The sound length in samples, rounded down: 10 frames at 25 fps need 17640. Sound is written
    // in whole encoder frames, so with 1024 samples each it ends at 18432.
    const int64_t samples = withSound ? int64_t(frames) * kClipSoundRate / fps : 0;
    int64_t written = 0;
    for (int k = 0; ok && (k < frames || written < samples);) {
        // whichever stream is behind writes next
        if (k < frames && (written >= samples || int64_t(k) * kClipSoundRate / fps <= written)) {
            if (paint) {
                paint(k, bgra.data(), width * 4);
            } else {
                int level = sampleClipLevel(k, frames);
                for (size_t i = 0; i < bgra.size(); i += 4) {
                    bgra[i] = bgra[i + 1] = bgra[i + 2] = uint8_t(level);
                    bgra[i + 3] = 255;
                }
            }
            // The encoder may still hold a reference to the previous picture's buffer; this gives
            // the frame a buffer of its own before the pixels are overwritten.
            ok = av_frame_make_writable(frame) >= 0;
            const uint8_t* src[4] = {bgra.data(), nullptr, nullptr, nullptr};
            int srcStride[4] = {width * 4, 0, 0, 0};
            if (ok) {
                sws_scale(sws, src, srcStride, 0, height, frame->data, frame->linesize);
                // One tick per picture, as the encoder's time base is 1/fps.
                frame->pts = k++;
                ok = drain(enc, fmt, st, frame);
            }
        } else {
            ok = av_frame_make_writable(soundFrame) >= 0;
            for (int c = 0; ok && c < 2; ++c) {
                auto* d = reinterpret_cast<float*>(soundFrame->data[c]);
                // The phase counts from the start of the clip, not of this frame, so the tone runs
                // on without clicks at frame borders.
                for (int i = 0; i < soundFrame->nb_samples; ++i)
                    d[i] = float(0.25 * std::sin(2 * M_PI * 440 * double(written + i) / kClipSoundRate));
            }
            soundFrame->pts = written;
            written += soundFrame->nb_samples;
            ok = ok && drain(soundEnc, fmt, soundSt, soundFrame);
        }
    }
    // Encoders can hold packets back; without this flush the end of the clip would be lost.
    if (ok)
        ok = drain(enc, fmt, st, nullptr) && (!withSound || drain(soundEnc, fmt, soundSt, nullptr));
    // The trailer call stands first so that it runs even when ok is already false.
    if (headerWritten)
        ok = av_write_trailer(fmt) >= 0 && ok;
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_frame_free(&soundFrame);
    avcodec_free_context(&enc);
    avcodec_free_context(&soundEnc);
    // Freeing the context does not close the file, so this has to come before it.
    if (fmt && !(fmt->oformat->flags & AVFMT_NOFILE))
        avio_closep(&fmt->pb);
    avformat_free_context(fmt);
    return ok;
}

} // namespace test_media
