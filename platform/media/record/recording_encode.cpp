// A recording's worker: the frames it asks of the main thread, the sound it reads, and the
// pictures and sound it encodes into the file until its end.
#include "platform/media/record/recording.h"

#include <cerrno>
#include <cstdio>

#include "platform/core/dispatcher.h"
#include "platform/core/thread_name.h"

namespace plat::record {

// Asks the main thread for one frame and blocks the worker until it is answered or the recording
// stops. True means that the buffer holds a new picture and info its stamp, ready for
// encodePicture.
bool Recording::requestFrame()
{
    uint64_t serial;
    {
        std::lock_guard lk(sh->m);
        if (sh->stopping)
            return false;
        // The posted task carries this number and compares it with the current one, so an answer
        // to an abandoned request cannot pass for the answer to a later one.
        serial = ++sh->serial;
        sh->done = false;
        sh->result = -1;
        FrameInfo& i = sh->info;
        // in: the encoder's own stamp, 0 for the first request only; the owner writes its own
        auto now = std::chrono::steady_clock::now();
        if (!requested) {
            requested = true;
            firstRequest = now;
            i.timeStamp = 0;
        } else {
            // At least 1, because 0 tells the owner that this is the first frame.
            i.timeStamp = std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::microseconds>(now - firstRequest).count());
        }
        i.lastTimeStamp = prevTs;
        ++i.frameNumber;
        i.width = inW;
        i.height = inH;
        i.bitsPerPixel = 24;
        i.bytesPerLine = inW * 3;
        i.bytesPerFrame = inW * inH * 3;
        i.pixelFormat = "bgr24";
    }
    // The task gets copies and a share of the common state, not this: it may still be queued when
    // the recording is destroyed.
    std::shared_ptr<Shared> s = sh;
    int64_t id = sourceId;
    bool bmp = bottomUp;
    int w = inW, h = inH;
    bool posted = core::Dispatcher::main().post([s, serial, id, bmp, w, h] {
        {
            std::lock_guard lk(s->m);
            if (s->stopping || serial != s->serial)
                return;
        }
        FrameSource* src = FrameSource::find(id);
        int r = -1;
        // The event runs without the lock, so a stop can get through while the owner draws. Until
        // done is set, buffer and info belong to the main thread.
        try {
            if (src && bmp && src->onReadFrameBmp) {
                r = src->onReadFrameBmp(*src, s->buffer.data(), s->info);
            } else if (src && !bmp && src->onReadFrameCanvas) {
                FrameCanvas c{w, h, w * 3, s->buffer.data()};
                r = src->onReadFrameCanvas(*src, c, s->info);
            }
        } catch (...) {
            r = -1;   // a failing frame event gives no frame this time
        }
        {
            std::lock_guard lk(s->m);
            if (serial == s->serial) {
                s->done = true;
                s->result = r;
                s->sourceGone = src == nullptr;
            }
        }
        s->cv.notify_all();
    }, sh.get());
    if (!posted) {
        fail("The main thread is gone");
        return false;
    }
    observeRequest();
    std::unique_lock lk(sh->m);
    sh->cv.wait(lk, [&] { return sh->done || sh->stopping; });
    // A request answered before the stop is taken: its frame event was raised, so the frame is
    // the recording's, however late this thread wakes (a busy machine). One not answered is
    // abandoned: the buffer is no longer ours to read.
    if (!sh->done)
        return false;
    if (sh->sourceGone) {
        fail("The frame source is gone");
        return false;
    }
    {
        std::lock_guard sl(statsMutex);
        ++st.framesRequested;
    }
    return sh->result == 0;
}

// Takes packets until the encoder wants more input (EAGAIN) or is fully flushed (EOF). After a
// write error it goes on emptying the encoder but drops the packets.
void Recording::writePackets(AVCodecContext* enc, AVStream* stream)
{
    while (true) {
        int r = avcodec_receive_packet(enc, pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        if (r < 0) {
            fail("Encoding failed: " + avError(r));
            std::lock_guard lk(statsMutex);
            st.writeError = true;
            return;
        }
        if (pkt->duration <= 0 && enc->codec_type == AVMEDIA_TYPE_VIDEO)
            pkt->duration = 1;   // one output frame: the last picture keeps its full length
        // The encoder and the stream may count in different units: stamp 3 at 1/25 becomes 1536 at
        // 1/12800.
        av_packet_rescale_ts(pkt, enc->time_base, stream->time_base);
        pkt->stream_index = stream->index;
        bool alreadyFailed;
        {
            std::lock_guard lk(statsMutex);
            alreadyFailed = st.writeError;
        }
        // Set before the write, so it holds even if that write fails partway.
        if (!alreadyFailed)
            packetsMuxed = true;
        r = alreadyFailed ? 0 : av_interleaved_write_frame(oc, pkt);
        // Releases a packet that was dropped; one given to the muxer is already blank here, and a
        // second release does nothing.
        av_packet_unref(pkt);
        if (r < 0) {
            fail(fileError(fileName, r));
            std::lock_guard lk(statsMutex);
            st.writeError = true;
        } else if (!alreadyFailed) {
            placeOnceItHoldsAFragment();
        }
    }
}

// A null frame starts the flush: the encoder then gives up the packets it held back. sendAudio
// works the same way.
void Recording::sendVideo(AVFrame* f)
{
    if (avcodec_send_frame(venc, f) >= 0)
        writePackets(venc, vst);
}

void Recording::sendAudio(AVFrame* f)
{
    if (avcodec_send_frame(aenc, f) >= 0)
        writePackets(aenc, ast);
}

// Turns the owner's stamp into an output frame number and keeps the video at a constant rate by
// dropping or repeating. At a time base of 1/25, stamps 0, 40000 and 130000 give frames 0, 1 and
// 3; frame 2 is filled with a copy of frame 1.
void Recording::encodePicture()
{
    int64_t ts = sh->info.timeStamp;   // the worker owns info again (the request is done)
    if (firstTs < 0)
        firstTs = ts;
    int64_t rel = ts - firstTs;
    int64_t n = rel < 0 ? -1 : av_rescale_q_rnd(rel, AVRational{1, 1000000}, venc->time_base, AV_ROUND_NEAR_INF);
    int64_t last;
    {
        std::lock_guard lk(statsMutex);
        last = st.lastPts;
    }
    if (n <= last) {
        std::lock_guard lk(statsMutex);
        ++st.framesDropped;   // falls on a frame already written (or goes back in time)
        return;
    }
    // a clock jump of more than a minute is not filled with a minute of copies
    int64_t maxGap = int64_t(60) * venc->time_base.den / std::max(1, venc->time_base.num);
    if (last >= 0 && n - last > maxGap) {
        // Moves the origin so that later stamps follow on without the gap. At 1/25 the limit is
        // 1500 frames: with last 10 and n 5000, the origin moves by 4989 frames and this picture
        // becomes frame 11.
        firstTs += av_rescale_q(n - last - 1, venc->time_base, AVRational{1, 1000000});
        n = last + 1;
    }
    // Dropped frames do not get here, so the next request reports the stamp of the last picture
    // kept.
    prevTs = ts;
    int repeats = 0;
    if (havePicture) {
        // vframe still holds the previous picture, so the copies must go out before the new one is
        // drawn into it.
        for (int64_t k = last + 1; k < n; ++k, ++repeats) {
            vframe->pts = k;
            sendVideo(vframe);
        }
    }
    // The encoder may still hold a reference to these pixels from an earlier send; drawing over
    // them would change a picture not yet encoded.
    if (av_frame_make_writable(vframe) < 0) {
        fail("Could not allocate a picture");
        return;
    }
    const uint8_t* src = sh->buffer.data();
    int stride = inW * 3;
    if (bottomUp) {   // rows stored bottom row first: start at the last row and walk backwards
        // For a picture 4 wide and 3 high, a row is 12 bytes: reading starts at byte 24 and steps
        // by -12.
        src += size_t(inH - 1) * size_t(stride);
        stride = -stride;
    }
    sws_scale(sws, &src, &stride, 0, inH, vframe->data, vframe->linesize);
    vframe->pts = n;
    sendVideo(vframe);
    havePicture = true;
    std::lock_guard lk(statsMutex);
    st.framesRepeated += repeats;
    st.framesEncoded += repeats + 1;
    st.lastPts = n;
}

// Body of the reader thread: moves packets from the device to the shared queue until a stop or a
// device error.
void Recording::readSound()
{
    std::vector<uint8_t> packet;
    while (true) {
        {
            std::lock_guard lk(sh->m);
            if (sh->stopping)
                return;
        }
        // Read without the lock, so that the worker can empty the queue and a stop can be set
        // while the device is waited for.
        int r = audio->readPacket(packet);
        if (r == kErrAgain)
            continue;
        std::lock_guard lk(sh->m);
        if (r < 0) {
            sh->audioEnded = true;   // end of the device (lost, closed): the video goes on
            return;
        }
        if (r > 0)
            sh->audio.push_back(std::move(packet));
        packet.clear();
    }
}

// Cuts the queued sound into frames of the encoder's size. With a size of 1024 and 2500 samples
// queued, two frames go out and 452 samples stay for the next call, or go as the last frame when
// final is set.
void Recording::encodeFifo(bool final)
{
    int frameSize = aframe->nb_samples;
    int full = frameSize;
    while (true) {
        int have = av_audio_fifo_size(fifo);
        if (have <= 0 || (have < full && !final))
            return;
        int n = std::min(have, full);
        AVFrame* f = av_frame_alloc();
        f->format = AV_SAMPLE_FMT_FLTP;
        f->sample_rate = aenc->sample_rate;
        f->nb_samples = full;
        av_channel_layout_copy(&f->ch_layout, &aenc->ch_layout);
        if (av_frame_get_buffer(f, 0) < 0) {
            av_frame_free(&f);
            fail("Could not allocate sound buffers");
            return;
        }
        av_audio_fifo_read(fifo, reinterpret_cast<void**>(f->data), n);
        if (n < full) {
            // Some encoders accept a short last frame; for others the rest is filled with silence,
            // and the padding then counts in audioPts too.
            if (aenc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)
                f->nb_samples = n;
            else
                av_samples_set_silence(f->data, n, full - n, f->ch_layout.nb_channels, AV_SAMPLE_FMT_FLTP);
        }
        // Sound stamps come from the count of samples sent, not from a clock.
        f->pts = audioPts;
        audioPts += f->nb_samples;
        sendAudio(f);
        av_frame_free(&f);
        std::lock_guard lk(statsMutex);
        st.audioSamples = audioPts;
    }
}

// Converts the sound read so far to the encoder's format, passes it through the fifo and encodes
// it. The final call also empties the resampler and the fifo, so nothing may be queued after it.
void Recording::drainAudio(bool final)
{
    if (!aenc)
        return;
    std::deque<std::vector<uint8_t>> packets;
    {
        std::lock_guard lk(sh->m);
        // Takes the whole queue at once, so the reader is not held up during conversion and
        // encoding.
        packets.swap(sh->audio);
        // Taken while sh->m is held, as in requestFrame. Code that took these two in the opposite
        // order could deadlock with the worker.
        std::lock_guard sl(statsMutex);
        st.audioEnded = sh->audioEnded;
    }
    int bytesPerFrame = audioInfo.channels * (audioInfo.bitsPerSample / 8);
    for (auto& p : packets) {
        // Samples per channel: 4096 bytes of 16-bit stereo, at 4 bytes a frame, are 1024.
        int inSamples = int(p.size()) / std::max(1, bytesPerFrame);
        if (inSamples <= 0)
            continue;
        const uint8_t* in[1] = {p.data()};
        // An upper bound that includes samples the resampler still holds from earlier packets;
        // swr_convert returns the real count.
        int maxOut = swr_get_out_samples(swr, inSamples);
        uint8_t** conv = nullptr;
        if (av_samples_alloc_array_and_samples(&conv, nullptr, aenc->ch_layout.nb_channels, maxOut,
                                               AV_SAMPLE_FMT_FLTP, 0) < 0) {
            fail("Could not allocate sound buffers");
            return;
        }
        int got = swr_convert(swr, conv, maxOut, in, inSamples);
        if (got > 0)
            av_audio_fifo_write(fifo, reinterpret_cast<void**>(conv), got);
        av_freep(&conv[0]);
        av_freep(&conv);
        encodeFifo(false);
    }
    if (final) {
        int maxOut = swr_get_out_samples(swr, 0);
        if (maxOut > 0) {
            uint8_t** conv = nullptr;
            if (av_samples_alloc_array_and_samples(&conv, nullptr, aenc->ch_layout.nb_channels, maxOut,
                                                   AV_SAMPLE_FMT_FLTP, 0) >= 0) {
                // Null input asks the resampler for its remaining tail.
                int got = swr_convert(swr, conv, maxOut, nullptr, 0);
                if (got > 0)
                    av_audio_fifo_write(fifo, reinterpret_cast<void**>(conv), got);
                av_freep(&conv[0]);
                av_freep(&conv);
            }
        }
        encodeFifo(true);
    }
}

// The worker's loop: once per input period it asks for a frame, encodes it and then the sound that
// has arrived. It ends on a stop, a lost source or a write error, and in each case goes through
// finish.
void Recording::run()
{
    using clock = std::chrono::steady_clock;
    // At 25/1 this is 40000 microseconds. The rate's num must not be 0.
    auto period = std::chrono::microseconds(int64_t(1000000) * inRate.den / inRate.num);
    auto next = clock::now();
    bool readerStarted = false;
    while (true) {
        {
            std::unique_lock lk(sh->m);
            // Sleeps until the next frame is due, but a stop ends the wait at once.
            sh->cv.wait_until(lk, next, [&] { return sh->stopping; });
            if (sh->stopping)
                break;
        }
        next += period;
        auto now = clock::now();
        // With a 40 ms period and a 200 ms stall, one request follows at once instead of about
        // five.
        if (next < now)
            next = now;   // after a stall, no burst of requests
        if (withVideo) {
            if (requestFrame())
                encodePicture();   // also when a stop came after the answer
            bool gone;
            {
                std::lock_guard lk(sh->m);
                if (sh->stopping)
                    break;
                gone = sh->sourceGone;
            }
            if (gone)
                break;
        }
        if (audio && !readerStarted && (havePicture || !withVideo)) {
            // sound starts with the first picture
            readerStarted = true;
            reader = std::thread([this] {
                core::nameThisThread("encoder-sound");
                readSound();
            });
        }
        drainAudio(false);
        std::lock_guard lk(statsMutex);
        if (st.writeError)
            break;
    }
    finish();
    std::string err;
    {
        std::lock_guard lk(statsMutex);
        err = error;
    }
    // Told only after finish, so the file is already closed, and only when nobody asked for the
    // stop.
    if (!stopAsked && !err.empty() && endedWithError)
        endedWithError(err);
    runningFlag = false;
}

// Ends the recording in a fixed order: stop the reader, encode what is left, flush both encoders,
// then write the trailer and close the file.
void Recording::finish()
{
    {
        std::lock_guard lk(sh->m);
        sh->stopping = true;   // also when the worker itself ends the recording
    }
    // Joined before the device is closed, since the reader may still be inside readPacket, and
    // before the last drain, so that no packet arrives after it.
    if (reader.joinable())
        reader.join();
    if (audio)
        audio->readClose();   // the device is free again as soon as the recording ends
    drainAudio(true);
    if (venc)
        sendVideo(nullptr);
    if (aenc)
        sendAudio(nullptr);
    // Has to come after both flushes, because the muxer takes no packets once the trailer is
    // written.
    int r = av_write_trailer(oc);
    // The file is closed either way, but a trailer error is kept as the one to report, since it
    // came first.
    if (r >= 0)
        r = closeOutput();
    else
        closeOutput();
    if (r < 0)
        fail(fileError(fileName, r));
    finished = true;
}

} // namespace plat::record
