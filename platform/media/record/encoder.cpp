#include "platform/media/record/encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/dispatcher.h"
#include "platform/core/file_write.h"
#include "platform/core/thread_name.h"
#include "platform/media/record/audio_input.h"
#include "platform/media/record/encoder_options.h"
#include "platform/media/record/frame_source.h"

namespace plat::record {

namespace {

std::atomic<bool> librariesMissing{false};
std::atomic<bool> frameInputRegistered{false};

std::mutex& observerMutex()
{
    static auto* m = new std::mutex;
    return *m;
}
std::function<void(const std::string&)>& observer()
{
    static auto* o = new std::function<void(const std::string&)>;
    return *o;
}
void observe(const char* call, const std::string& name, const std::string& options)
{
    std::lock_guard lk(observerMutex());
    if (observer())
        observer()(std::string(call) + " \"" + name + "\" \"" + options + "\"");
}
std::function<void()>& requestObserver()
{
    static auto* o = new std::function<void()>;
    return *o;
}
void observeRequest()
{
    std::function<void()> o;
    {
        std::lock_guard lk(observerMutex());
        o = requestObserver();
    }
    if (o)
        o();
}

std::string avError(int e)
{
    char b[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(e, b, sizeof b);
    return b;
}

// A failure of the output file, for the user: the file's name and why (in Korean where the
// system said why).
std::string fileError(const std::string& file, int avErrorValue)
{
    const int e = AVUNERROR(avErrorValue);
    return "\"" + file + "\": " + (e > 0 && e < 4096 ? core::failureReason(e) : avError(avErrorValue));
}

// What the worker and its main-thread frame requests share; it outlives the recording while a
// request is still queued or running.
struct Shared {
    std::mutex m;
    std::condition_variable cv;
    bool stopping = false;
    // the frame request in flight
    uint64_t serial = 0;
    bool done = false;
    int result = -1;
    bool sourceGone = false;
    std::vector<uint8_t> buffer;
    FrameInfo info;
    // sound read by the reader thread, not yet encoded
    std::deque<std::vector<uint8_t>> audio;
    bool audioEnded = false;
};

} // namespace

// One started (or ready to start) task: the output file and its threads.
struct Recording {
    // what the task asked for
    int64_t sourceId = 0;
    bool bottomUp = true;
    int inW = 0, inH = 0;
    Rate inRate;
    OutputOptions out;
    std::string fileName;
    bool withVideo = true;
    std::unique_ptr<AudioInput> audio;     // opened; null without sound
    AudioStreamInfo audioInfo;

    // FFmpeg state
    AVFormatContext* oc = nullptr;
    AVStream* vst = nullptr;
    AVStream* ast = nullptr;
    AVCodecContext* venc = nullptr;
    AVCodecContext* aenc = nullptr;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* vframe = nullptr;
    AVFrame* aframe = nullptr;
    AVPacket* pkt = nullptr;
    int outW = 0, outH = 0;
    // The output file, written through our own I/O context under a temporary name beside its
    // target; it takes the target's place with its first fragment, so that a recording that fails
    // before (a disk full at once, a source that goes before its first frame) leaves a file of that
    // name as it was. From then on a crash leaves the recording under its own name, playable up to
    // its last fragment.
    core::PendingFile file;
    int64_t headerBytes = 0;   // the file's size after its header
    bool packetsMuxed = false;   // a packet went to the muxer: what the file holds past its header is pictures or sound
    bool headerWritten = false;
    std::atomic<bool> finished{false};

    std::shared_ptr<Shared> sh = std::make_shared<Shared>();
    std::thread worker;
    std::thread reader;
    std::atomic<bool> runningFlag{false};
    std::atomic<bool> stopAsked{false};
    // Called on the worker when the recording ended by itself with an error.
    std::function<void(const std::string&)> endedWithError;

    mutable std::mutex statsMutex;
    Encoder::Stats st;
    std::string error;

    // frame timing
    int64_t firstTs = -1;
    int64_t prevTs = 0;
    bool requested = false;
    std::chrono::steady_clock::time_point firstRequest;
    bool havePicture = false;
    int64_t audioPts = 0;
    std::vector<float> silence;

    ~Recording() { release(); }

    bool open(int threads, std::string& err);
    bool start(std::string& err);
    void requestStop();
    void join();
    void release();

private:
    void run();
    void readSound();
    bool requestFrame();
    void encodePicture();
    void sendVideo(AVFrame* f);
    void sendAudio(AVFrame* f);
    void writePackets(AVCodecContext* enc, AVStream* st);
    void drainAudio(bool final);
    void encodeFifo(bool final);
    void finish();
    int openOutput();
    int closeOutput();
    void placeOnceItHoldsAFragment();
    static int writeAll(void* opaque, uint8_t* data, int size);
    static int64_t seekFile(void* opaque, int64_t offset, int whence);
    void fail(const std::string& text)
    {
        std::lock_guard lk(statsMutex);
        if (error.empty())
            error = text;
    }
    // A failure of the output file: told with the file's name and the reason.
    void failFile(int errnoValue) { fail(fileError(fileName, AVERROR(errnoValue))); }
};

bool Recording::open(int threads, std::string& err)
{
    auto bad = [&](const std::string& what, int code) {
        err = what + (code ? ": " + avError(code) : std::string());
        release();
        return false;
    };
    int r = avformat_alloc_output_context2(&oc, nullptr, "mp4", fileName.c_str());
    if (r < 0 || !oc)
        return bad("Could not create the output", r);
    bool globalHeader = oc->oformat->flags & AVFMT_GLOBALHEADER;

    if (withVideo) {
        outW = (out.width ? out.width : inW) & ~1;
        outH = (out.height ? out.height : inH) & ~1;
        if (outW < 2 || outH < 2)
            return bad("Invalid output size", 0);
        Rate rate = out.rate.num ? out.rate : inRate;
        const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        if (!vc || !(venc = avcodec_alloc_context3(vc)))
            return bad("MPEG-4 encoder not found", 0);
        venc->width = outW;
        venc->height = outH;
        venc->pix_fmt = AV_PIX_FMT_YUV420P;
        venc->time_base = AVRational{rate.den, rate.num};
        venc->framerate = AVRational{rate.num, rate.den};
        venc->bit_rate = out.videoBitRate ? out.videoBitRate : 200000;
        venc->gop_size = 12;
        venc->thread_count = threads > 0 ? threads : 1;
        if (globalHeader)
            venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((r = avcodec_open2(venc, vc, nullptr)) < 0)
            return bad("Could not open the video encoder", r);
        vst = avformat_new_stream(oc, nullptr);
        if (!vst)
            return bad("Could not add the video stream", AVERROR(ENOMEM));
        avcodec_parameters_from_context(vst->codecpar, venc);
        vst->time_base = venc->time_base;
        vst->avg_frame_rate = venc->framerate;
        sws = sws_getContext(inW, inH, AV_PIX_FMT_BGR24, outW, outH, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                             nullptr, nullptr);
        vframe = av_frame_alloc();
        if (!sws || !vframe)
            return bad("Could not prepare the picture conversion", AVERROR(ENOMEM));
        vframe->format = AV_PIX_FMT_YUV420P;
        vframe->width = outW;
        vframe->height = outH;
        if ((r = av_frame_get_buffer(vframe, 0)) < 0)
            return bad("Could not allocate a picture", r);
        sh->buffer.assign(size_t(inW) * size_t(inH) * 3, 0);
    }

    if (audio) {
        const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!ac || !(aenc = avcodec_alloc_context3(ac)))
            return bad("AAC encoder not found", 0);
        int rate = out.sampleRate ? out.sampleRate : audioInfo.sampleRate;
        aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        aenc->sample_rate = rate;
        av_channel_layout_default(&aenc->ch_layout, audioInfo.channels);
        aenc->bit_rate = out.audioBitRate ? out.audioBitRate : 128000;
        aenc->time_base = AVRational{1, rate};
        aenc->thread_count = 1;
        if (out.strictExperimental)
            aenc->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        if (globalHeader)
            aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((r = avcodec_open2(aenc, ac, nullptr)) < 0)
            return bad("Could not open the audio encoder", r);
        ast = avformat_new_stream(oc, nullptr);
        if (!ast)
            return bad("Could not add the audio stream", AVERROR(ENOMEM));
        avcodec_parameters_from_context(ast->codecpar, aenc);
        ast->time_base = aenc->time_base;
        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, audioInfo.channels);
        AVSampleFormat inFmt = audioInfo.bitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
        r = swr_alloc_set_opts2(&swr, &aenc->ch_layout, AV_SAMPLE_FMT_FLTP, rate, &inLayout, inFmt,
                                audioInfo.sampleRate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        if (r < 0 || (r = swr_init(swr)) < 0)
            return bad("Could not prepare the sound conversion", r);
        fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, audioInfo.channels, 8192);
        aframe = av_frame_alloc();
        if (!fifo || !aframe)
            return bad("Could not allocate sound buffers", AVERROR(ENOMEM));
        aframe->format = AV_SAMPLE_FMT_FLTP;
        aframe->sample_rate = rate;
        aframe->nb_samples = aenc->frame_size > 0 ? aenc->frame_size : 1024;
        av_channel_layout_copy(&aframe->ch_layout, &aenc->ch_layout);
        if ((r = av_frame_get_buffer(aframe, 0)) < 0)
            return bad("Could not allocate sound buffers", r);
    }
    if (!vst && !ast)
        return bad("Output file does not contain any stream", 0);

    pkt = av_packet_alloc();
    if (!pkt)
        return bad("Could not allocate a packet", AVERROR(ENOMEM));
    if (!(oc->oformat->flags & AVFMT_NOFILE)) {
        if ((r = openOutput()) < 0) {
            err = fileError(fileName, r);
            release();
            return false;
        }
    }
    return true;
}

// The file is written through our own I/O context: a short write (a disk that fills in the
// middle of a buffer) goes on until every byte is written or the system says why not, so no
// data is lost silently.
int Recording::writeAll(void* opaque, uint8_t* data, int size)
{
    auto* self = static_cast<Recording*>(opaque);
    int done = 0;
    while (done < size) {
        ssize_t n = ::write(self->file.fd(), data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return AVERROR(errno);
        if (n == 0)
            return AVERROR(ENOSPC);
        done += int(n);
    }
    return size;
}

int64_t Recording::seekFile(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<Recording*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(self->file.fd(), &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    off_t r = ::lseek(self->file.fd(), off_t(offset), whence & ~AVSEEK_FORCE);
    return r < 0 ? AVERROR(errno) : int64_t(r);
}

int Recording::openOutput()
{
    if (const int e = file.open(fileName))
        return AVERROR(e);
    constexpr int kBufferSize = 1 << 16;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    oc->pb = buffer ? avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, writeAll, seekFile) : nullptr;
    if (!oc->pb) {
        av_free(buffer);
        file.close();
        return AVERROR(ENOMEM);
    }
    return 0;
}

// Writes what is buffered and closes the file; the first error of the file's writes, if any. A
// recording that has pictures or sound on disk takes its name now if it has not yet, also when a
// full disk cut its first fragment short (what is there of it plays); one that has none (it never
// started, or its source went before the first picture) never does and goes. One that cannot take
// its name stays under its temporary name, and that is told with both names. The file is on disk
// before the recording counts as finished.
int Recording::closeOutput()
{
    int r = 0;
    if (oc && oc->pb) {
        avio_flush(oc->pb);
        r = oc->pb->error;
        av_freep(&oc->pb->buffer);
        avio_context_free(&oc->pb);
    }
    struct stat onDisk {};
    bool keep = false;
    if (headerWritten && packetsMuxed && !file.placed() && file.fd() >= 0 && ::fstat(file.fd(), &onDisk) == 0 &&
        onDisk.st_size > headerBytes) {
        if (const int e = file.place()) {
            keep = true;
            failFile(e);
            std::lock_guard lk(statsMutex);
            error += "\n녹화 파일은 \"" + file.currentPath() + "\" 이름으로 남아 있습니다.";
            if (r == 0)
                r = AVERROR(e);
        }
    }
    if (const int e = file.close(keep)) {
        failFile(e);
        if (r == 0)
            r = AVERROR(e);
    }
    return r;
}

// Called after each packet handed to the muxer: a fragmented MP4 writes a whole fragment at once,
// so a file grown past its header holds one. It goes to the disk and the file takes its name.
void Recording::placeOnceItHoldsAFragment()
{
    if (file.placed() || !oc->pb || avio_tell(oc->pb) <= headerBytes)
        return;
    avio_flush(oc->pb);
    if (oc->pb->error < 0)
        return;   // the write error is told by the packet's writer
    if (const int e = file.place()) {
        failFile(e);
        std::lock_guard lk(statsMutex);
        st.writeError = true;
    }
}

bool Recording::start(std::string& err)
{
    // Fragmented MP4: each fragment is complete on disk when written, so a recording that ends
    // without its trailer (full disk, size limit, crash) still plays up to its last fragment.
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    int r = avformat_write_header(oc, &opts);
    av_dict_free(&opts);
    if (r >= 0 && oc->pb) {
        // the header goes to the disk now: a disk that cannot take it fails the start, not the
        // first fragment a second later
        avio_flush(oc->pb);
        r = std::min(0, oc->pb->error);
        headerBytes = avio_tell(oc->pb);
    }
    if (r < 0) {
        err = fileError(fileName, r);
        return false;
    }
    headerWritten = true;
    runningFlag = true;
    worker = std::thread([this] {
        core::nameThisThread("encoder");
        run();
    });
    return true;
}

void Recording::requestStop()
{
    stopAsked = true;
    {
        std::lock_guard lk(sh->m);
        sh->stopping = true;
    }
    sh->cv.notify_all();
    if (audio && !finished)
        audio->interrupt();   // the reader may wait for sound that does not come
    core::Dispatcher::main().cancelOwner(sh.get());
}

void Recording::join()
{
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id())
        worker.join();
}

void Recording::release()
{
    requestStop();
    join();
    if (reader.joinable())
        reader.join();
    if (audio) {
        audio->readClose();
        audio.reset();
    }
    closeOutput();   // a recording never started leaves no file behind
    avformat_free_context(oc);
    oc = nullptr;
    avcodec_free_context(&venc);
    avcodec_free_context(&aenc);
    sws_freeContext(sws);
    sws = nullptr;
    swr_free(&swr);
    if (fifo)
        av_audio_fifo_free(fifo);
    fifo = nullptr;
    av_frame_free(&vframe);
    av_frame_free(&aframe);
    av_packet_free(&pkt);
}

bool Recording::requestFrame()
{
    uint64_t serial;
    {
        std::lock_guard lk(sh->m);
        if (sh->stopping)
            return false;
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
        av_packet_rescale_ts(pkt, enc->time_base, stream->time_base);
        pkt->stream_index = stream->index;
        bool alreadyFailed;
        {
            std::lock_guard lk(statsMutex);
            alreadyFailed = st.writeError;
        }
        if (!alreadyFailed)
            packetsMuxed = true;
        r = alreadyFailed ? 0 : av_interleaved_write_frame(oc, pkt);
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
        firstTs += av_rescale_q(n - last - 1, venc->time_base, AVRational{1, 1000000});
        n = last + 1;
    }
    prevTs = ts;
    int repeats = 0;
    if (havePicture) {
        for (int64_t k = last + 1; k < n; ++k, ++repeats) {
            vframe->pts = k;
            sendVideo(vframe);
        }
    }
    if (av_frame_make_writable(vframe) < 0) {
        fail("Could not allocate a picture");
        return;
    }
    const uint8_t* src = sh->buffer.data();
    int stride = inW * 3;
    if (bottomUp) {   // rows stored bottom row first: start at the last row and walk backwards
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

void Recording::readSound()
{
    std::vector<uint8_t> packet;
    while (true) {
        {
            std::lock_guard lk(sh->m);
            if (sh->stopping)
                return;
        }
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
            if (aenc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)
                f->nb_samples = n;
            else
                av_samples_set_silence(f->data, n, full - n, f->ch_layout.nb_channels, AV_SAMPLE_FMT_FLTP);
        }
        f->pts = audioPts;
        audioPts += f->nb_samples;
        sendAudio(f);
        av_frame_free(&f);
        std::lock_guard lk(statsMutex);
        st.audioSamples = audioPts;
    }
}

void Recording::drainAudio(bool final)
{
    if (!aenc)
        return;
    std::deque<std::vector<uint8_t>> packets;
    {
        std::lock_guard lk(sh->m);
        packets.swap(sh->audio);
        std::lock_guard sl(statsMutex);
        st.audioEnded = sh->audioEnded;
    }
    int bytesPerFrame = audioInfo.channels * (audioInfo.bitsPerSample / 8);
    for (auto& p : packets) {
        int inSamples = int(p.size()) / std::max(1, bytesPerFrame);
        if (inSamples <= 0)
            continue;
        const uint8_t* in[1] = {p.data()};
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

void Recording::run()
{
    using clock = std::chrono::steady_clock;
    auto period = std::chrono::microseconds(int64_t(1000000) * inRate.den / inRate.num);
    auto next = clock::now();
    bool readerStarted = false;
    while (true) {
        {
            std::unique_lock lk(sh->m);
            sh->cv.wait_until(lk, next, [&] { return sh->stopping; });
            if (sh->stopping)
                break;
        }
        next += period;
        auto now = clock::now();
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
    if (!stopAsked && !err.empty() && endedWithError)
        endedWithError(err);
    runningFlag = false;
}

void Recording::finish()
{
    {
        std::lock_guard lk(sh->m);
        sh->stopping = true;   // also when the worker itself ends the recording
    }
    if (reader.joinable())
        reader.join();
    if (audio)
        audio->readClose();   // the device is free again as soon as the recording ends
    drainAudio(true);
    if (venc)
        sendVideo(nullptr);
    if (aenc)
        sendAudio(nullptr);
    int r = av_write_trailer(oc);
    if (r >= 0)
        r = closeOutput();
    else
        closeOutput();
    if (r < 0)
        fail(fileError(fileName, r));
    finished = true;
}

// ---- the encoder ------------------------------------------------------------------------------

namespace {
struct Task {
    InputOptions video;
    int64_t sourceId = 0;
    std::unique_ptr<AudioInput> audio;
    std::unique_ptr<AudioInputContext> audioContext;
    std::unique_ptr<Recording> recording;
    bool started = false;

    ~Task()
    {
        recording.reset();
        if (audio)
            audio->readClose();
    }
    int inputCount() const { return audio ? 2 : 1; }
};
} // namespace

struct Encoder::Impl {
    mutable std::mutex m;
    std::string lastError;
    bool loaded = false;
    bool preview = false;
    std::vector<std::unique_ptr<Task>> tasks;

    int fail(const std::string& text)
    {
        lastError = text;
        return -1;
    }
    Task* task(int i) { return i >= 0 && i < int(tasks.size()) ? tasks[size_t(i)].get() : nullptr; }
};

void registerFrameInput() { frameInputRegistered = true; }

void Encoder::setLibrariesMissing(bool missing) { librariesMissing = missing; }

void Encoder::setFrameRequestObserver(std::function<void()> o)
{
    std::lock_guard lk(observerMutex());
    requestObserver() = std::move(o);
}

void Encoder::setCallObserver(std::function<void(const std::string&)> o)
{
    std::lock_guard lk(observerMutex());
    observer() = std::move(o);
}

Encoder::Encoder() : d(std::make_unique<Impl>()) {}

Encoder::~Encoder()
{
    stop(true);
    core::Dispatcher::main().cancelOwner(d.get());
    std::lock_guard lk(d->m);
    d->tasks.clear();
}

bool Encoder::loadLibraries(const std::string& folder)
{
    std::lock_guard lk(d->m);
    if (librariesMissing) {
        d->fail("Could not load the FFmpeg libraries from \"" + folder + "\"");
        return false;
    }
    if (!avcodec_find_encoder(AV_CODEC_ID_MPEG4) || !avcodec_find_encoder(AV_CODEC_ID_AAC)
        || !av_guess_format("mp4", nullptr, nullptr)) {
        d->fail("The FFmpeg libraries lack the MPEG-4, AAC or MP4 parts");
        return false;
    }
    d->loaded = true;
    return true;
}

bool Encoder::loaded() const
{
    std::lock_guard lk(d->m);
    return d->loaded;
}

std::string Encoder::lastError() const
{
    std::lock_guard lk(d->m);
    return d->lastError;
}

void Encoder::clearTasks()
{
    std::vector<std::unique_ptr<Task>> old;
    {
        std::lock_guard lk(d->m);
        old.swap(d->tasks);
    }
    // old recordings are finished (stopped and joined) as they go
}

int Encoder::addTask(const std::string& inputName, const std::string& inputOptions)
{
    observe("addTask", inputName, inputOptions);
    std::lock_guard lk(d->m);
    if (!d->loaded)
        return d->fail("The FFmpeg libraries are not loaded");
    auto t = std::make_unique<Task>();
    std::string err;
    if (!parseInputOptions(inputOptions, kFrameInputKind, t->video, err))
        return d->fail(err);
    if (t->video.format != kFrameInputKind || !frameInputRegistered)
        return d->fail("Unknown input format: '" + t->video.format + "'");
    FrameSource* src = FrameSource::findText(inputName);
    if (!src)
        return d->fail("No frame source \"" + inputName + "\"");
    t->sourceId = src->id();
    d->tasks.push_back(std::move(t));
    return int(d->tasks.size()) - 1;
}

int Encoder::addInput(int task, const std::string& inputName, const std::string& inputOptions)
{
    observe("addInput", inputName, inputOptions);
    std::lock_guard lk(d->m);
    Task* t = d->task(task);
    if (!t)
        return d->fail("Invalid task index " + std::to_string(task));
    if (t->audio || t->recording)
        return d->fail("The task cannot take another input");
    InputOptions in;
    std::string err;
    if (!parseInputOptions(inputOptions, kFrameInputKind, in, err))
        return d->fail(err);
    std::unique_ptr<AudioInput> input = in.format == kFrameInputKind ? nullptr : createAudioInput(in.format);
    if (!input)
        return d->fail("Unknown input format: '" + in.format + "'");
    auto ctx = std::make_unique<AudioInputContext>(input->className());
    ctx->inputName = inputName;
    ctx->options = in.sourceOptions;
    int r = input->readHeader(*ctx);
    if (r < 0) {
        std::string line = ctx->lastErrorLine();
        return d->fail(inputName + ": " + errorText(r) + (line.empty() ? "" : " (" + line + ")"));
    }
    t->audio = std::move(input);
    t->audioContext = std::move(ctx);
    return 1;
}

int Encoder::setOutput(int task, const std::string& fileName, const std::string& outputOptions)
{
    observe("setOutput", fileName, outputOptions);
    std::lock_guard lk(d->m);
    Task* t = d->task(task);
    if (!t)
        return d->fail("Invalid task index " + std::to_string(task));
    if (t->recording)
        return d->fail("The task already has an output");
    if (fileName.empty())
        return d->fail("No output file name");
    auto rec = std::make_unique<Recording>();
    std::string err;
    if (!parseOutputOptions(outputOptions, rec->out, err))
        return d->fail(err);
    bool mapsVideo = rec->out.maps.empty(), mapsAudio = rec->out.maps.empty();
    for (auto [input, stream] : rec->out.maps) {
        if (input >= t->inputCount() || stream != 0)
            return d->fail("Stream map '" + std::to_string(input) + ":" + std::to_string(stream) + "' matches no streams");
        (input == 0 ? mapsVideo : mapsAudio) = true;
    }
    rec->withVideo = mapsVideo;
    rec->sourceId = t->sourceId;
    rec->bottomUp = t->video.inputType == "bmp";
    rec->inW = t->video.width;
    rec->inH = t->video.height;
    rec->inRate = t->video.rate;
    rec->fileName = fileName;
    if (t->audio && mapsAudio)
        rec->audioInfo = t->audio->streamInfo();
    // the recording takes the input over; it goes back to the task when the output fails
    if (t->audio && mapsAudio)
        rec->audio = std::move(t->audio);
    if (!rec->open(1, err)) {
        t->audio = std::move(rec->audio);
        return d->fail(err);
    }
    t->recording = std::move(rec);
    return 0;
}

void Encoder::removeTask(int task)
{
    std::unique_ptr<Task> gone;
    {
        std::lock_guard lk(d->m);
        if (!d->task(task))
            return;
        gone = std::move(d->tasks[size_t(task)]);
        d->tasks.erase(d->tasks.begin() + task);
    }
}

int Encoder::taskCount() const
{
    std::lock_guard lk(d->m);
    return int(d->tasks.size());
}

void Encoder::setPreview(bool on)
{
    std::lock_guard lk(d->m);
    d->preview = on;
}

bool Encoder::preview() const
{
    std::lock_guard lk(d->m);
    return d->preview;
}

bool Encoder::start(int threads)
{
    std::lock_guard lk(d->m);
    bool any = false;
    for (auto& t : d->tasks) {
        if (!t->recording || t->started)
            continue;
        Recording* rec = t->recording.get();
        Impl* impl = d.get();
        rec->endedWithError = [this, impl, rec](const std::string& err) {
            core::Dispatcher::main().post([this, impl, rec, err] {
                int index = -1;
                {
                    std::lock_guard lk(impl->m);
                    for (size_t i = 0; i < impl->tasks.size(); ++i)
                        if (impl->tasks[i]->recording.get() == rec)
                            index = int(i);
                    if (index >= 0)
                        impl->lastError = err;
                }
                if (index >= 0 && onTerminate)
                    onTerminate(index, err);
            }, impl);
        };
        std::string err;
        if (!rec->start(err)) {
            // nothing was recorded: the sound device is free again and no empty file stays
            t->recording.reset();
            d->fail(err);
            return false;
        }
        t->started = true;
        any = true;
    }
    if (!any)
        return d->fail("No task to start") >= 0;
    return true;
}

bool Encoder::stop(bool wait)
{
    std::vector<Recording*> recs;
    {
        std::lock_guard lk(d->m);
        for (auto& t : d->tasks)
            if (t->recording && t->started)
                recs.push_back(t->recording.get());
    }
    for (Recording* r : recs)
        r->requestStop();
    if (!wait)
        return true;
    bool ok = true;
    for (Recording* r : recs) {
        r->join();
        std::string error;
        {
            std::lock_guard sl(r->statsMutex);
            error = r->error;
        }
        if (!error.empty()) {
            ok = false;
            std::lock_guard lk(d->m);
            d->lastError = error;
        }
    }
    return ok;
}

bool Encoder::running() const
{
    std::lock_guard lk(d->m);
    for (auto& t : d->tasks)
        if (t->recording && t->recording->runningFlag)
            return true;
    return false;
}

Encoder::Stats Encoder::stats(int task) const
{
    std::lock_guard lk(d->m);
    Task* t = d->task(task);
    if (!t || !t->recording)
        return {};
    std::lock_guard sl(t->recording->statsMutex);
    return t->recording->st;
}

} // namespace plat::record
