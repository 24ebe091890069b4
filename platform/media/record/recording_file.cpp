// A recording's output file and its threads: opening the streams and the file, writing under a
// temporary name until a fragment is on disk, and the start, stop and release of the worker.
#include "platform/media/record/recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/core/dispatcher.h"
#include "platform/core/thread_name.h"

namespace plat::record {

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

} // namespace plat::record
