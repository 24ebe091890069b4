#include "platform/media/decode/video_file_player.h"

#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/media/decode/media_reader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace plat::media {

namespace {
constexpr int kMaxQueuedFrames = 3;   // frames handed over but not yet taken by the main thread
constexpr uint32_t kPaceSliceMs = 10;   // longest single sleep while waiting for a frame's time
} // namespace

struct VideoFilePlayer::Impl {
    VideoFilePlayer* owner = nullptr;

    // Decoder state: touched by open/close on the main thread before the worker starts and after
    // it ended, and by the worker in between.
    MediaReader reader;
    PictureConverter converter{PictureConverter::Pixels::Bgra, PictureConverter::Filter::Nearest};
    AVFrame* frame = nullptr;    // decoder output
    AVFrame* last = nullptr;     // the last picture decoded: the one handed over

    // Commands from the main thread to the worker.
    std::mutex m;
    std::condition_variable cv;
    bool quit = false;
    bool wantPlay = false;
    bool kick = false;                   // play again from where decoding stopped
    std::optional<int64_t> seekMs;
    uint64_t commandSeq = 0, servedSeq = 0;
    bool busy = false;                   // the worker is serving, not waiting
    std::atomic<uint64_t> generation{0};  // frames of an older generation are dropped
    std::atomic<int> queued{0};
    std::thread worker;

    ~Impl() { release(); }

    void release()
    {
        av_frame_free(&frame);
        av_frame_free(&last);
        reader.close();
    }

    int64_t frameTimeMs(const AVFrame* f) const
    {
        return av_rescale(reader.frameUs(f, reader.videoTimeBase(), 0), 1, 1000);
    }

    // Decodes the next picture into last; false (last kept) at the end of the file or on an error.
    bool decodeNext()
    {
        if (!reader.nextPicture(frame))
            return false;
        av_frame_unref(last);
        av_frame_move_ref(last, frame);
        return true;
    }

    // Moves to ms and decodes the first picture at or after it (the last one before the end when
    // the file ends earlier). False when no picture could be decoded.
    bool seekTo(int64_t ms)
    {
        reader.seek(ms * 1000);
        av_frame_unref(last);
        while (decodeNext()) {
            if (frameTimeMs(last) >= ms)
                return true;
        }
        return last->data[0] != nullptr;
    }

    std::optional<DecodedFrame> convert()
    {
        const AVFrame* f = last;
        DecodedFrame out;
        if (!converter.convert(f, out.pixels))
            return std::nullopt;
        out.width = f->width;
        out.height = f->height;
        out.timeMs = frameTimeMs(f);
        const double fps = reader.frameRate();
        out.number = fps > 0 ? int64_t(double(out.timeMs) * fps / 1000.0 + 0.5) + 1 : 0;
        return out;
    }

    // Hands the current picture to the main thread; waits while the main thread is behind.
    void deliver(uint64_t gen)
    {
        auto out = convert();
        if (!out)
            return;
        {
            std::unique_lock lk(m);
            cv.wait(lk, [&] { return quit || queued.load() < kMaxQueuedFrames || generation.load() != gen; });
            if (quit || generation.load() != gen)
                return;
        }
        queued.fetch_add(1);
        auto shared = std::make_shared<DecodedFrame>(std::move(*out));
        bool posted = core::Dispatcher::main().post([this, shared, gen] {
            queued.fetch_sub(1);
            cv.notify_all();
            if (generation.load() == gen && owner->frameSink)
                owner->frameSink(*shared);
        }, this);
        if (!posted)
            queued.fetch_sub(1);
    }

    void postEndOfFile(uint64_t gen)
    {
        core::Dispatcher::main().post([this, gen] {
            if (generation.load() != gen || owner->st != PlayState::Playing)
                return;
            {
                std::lock_guard lk(m);
                wantPlay = false;
            }
            owner->setState(PlayState::Stopped);
        }, this);
    }

    void run()
    {
        bool atEnd = false;
        uint64_t baseTick = 0;     // clock tick that corresponds to time 0 of the file
        bool paced = false;        // baseTick is valid for the current run of play
        for (;;) {
            std::optional<int64_t> seek;
            bool playing = false;
            uint64_t gen = 0;
            {
                std::unique_lock lk(m);
                busy = false;
                cv.wait(lk, [&] {
                    return quit || seekMs || kick || (wantPlay && !atEnd) || servedSeq != commandSeq;
                });
                if (quit)
                    return;
                busy = true;
                seek = seekMs;
                seekMs.reset();
                if (kick)
                    atEnd = false;
                kick = false;
                playing = wantPlay;
                if (!playing)
                    paced = false;
                gen = generation.load();
                servedSeq = commandSeq;
            }
            if (seek) {
                atEnd = false;
                paced = false;
                if (seekTo(*seek))
                    deliver(gen);
                continue;
            }
            if (!playing || atEnd)
                continue;
            if (!decodeNext()) {
                atEnd = true;
                paced = false;
                postEndOfFile(gen);
                continue;
            }
            int64_t t = frameTimeMs(last);
            if (!paced) {
                baseTick = core::tickMs() - uint64_t(std::max<int64_t>(t, 0));
                paced = true;
            }
            // wait for the frame's time, in slices, so that a command is seen soon
            for (;;) {
                uint64_t due = baseTick + uint64_t(std::max<int64_t>(t, 0));
                uint64_t now = core::tickMs();
                if (now >= due)
                    break;
                {
                    std::lock_guard lk(m);
                    if (quit || seekMs || !wantPlay || generation.load() != gen)
                        break;
                }
                core::sleepMs(uint32_t(std::min<uint64_t>(due - now, kPaceSliceMs)));
            }
            deliver(gen);
        }
    }

    void stopWorker()
    {
        if (!worker.joinable())
            return;
        {
            std::lock_guard lk(m);
            quit = true;
        }
        cv.notify_all();
        worker.join();   // the worker only posts, never sends: joining cannot deadlock
        core::Dispatcher::main().cancelOwner(this);
        queued.store(0);
        std::lock_guard lk(m);
        quit = false;
        wantPlay = false;
        kick = false;
        seekMs.reset();
        servedSeq = commandSeq = 0;
        busy = false;
    }

    void command(const std::function<void()>& change)
    {
        {
            std::lock_guard lk(m);
            change();
            ++commandSeq;
        }
        cv.notify_all();
    }
};

VideoFilePlayer::VideoFilePlayer() : d(std::make_unique<Impl>())
{
    d->owner = this;
}

VideoFilePlayer::~VideoFilePlayer()
{
    d->stopWorker();
}

void VideoFilePlayer::setFrameSink(FrameSink sink) { frameSink = std::move(sink); }
void VideoFilePlayer::setStateSink(StateSink sink) { stateSink = std::move(sink); }

void VideoFilePlayer::setState(PlayState s)
{
    PlayState old = st;
    st = s;
    if (old != s && stateSink)
        stateSink(old, s);
}

bool VideoFilePlayer::open(const std::string& path, int64_t startFrame)
{
    close();
    ReadOptions o;
    o.video = true;
    o.threads = 1;   // a board may show many movies at once: one decoding thread each
    if (!d->reader.open(path, o) || !d->reader.video())
        return false;
    d->frame = av_frame_alloc();
    d->last = av_frame_alloc();
    if (!d->frame || !d->last) {
        d->release();
        return false;
    }

    // the start picture: the frame numbered startFrame, or the last one of a shorter file
    for (int64_t n = 1; d->decodeNext() && n < startFrame; ++n) {
    }
    if (!d->last->data[0]) {
        d->release();
        return false;
    }
    d->generation.fetch_add(1);
    d->deliver(d->generation.load());   // before the worker starts: the decoder is ours alone
    d->worker = std::thread([this] { d->run(); });
    setState(PlayState::Paused);
    return true;
}

void VideoFilePlayer::close()
{
    d->stopWorker();
    d->release();
    setState(PlayState::Closed);
}

bool VideoFilePlayer::isOpen() const { return st != PlayState::Closed; }
int VideoFilePlayer::videoWidth() const { return d->reader.width(); }
int VideoFilePlayer::videoHeight() const { return d->reader.height(); }
int64_t VideoFilePlayer::durationMs() const { return d->reader.durationUs() / 1000; }
PlayState VideoFilePlayer::state() const { return st; }

void VideoFilePlayer::play()
{
    if (st == PlayState::Closed)
        return;
    d->command([&] {
        d->wantPlay = true;
        d->kick = true;
    });
    setState(PlayState::Playing);
}

void VideoFilePlayer::pause()
{
    if (st == PlayState::Closed)
        return;
    d->command([&] { d->wantPlay = false; });
    setState(PlayState::Paused);
}

void VideoFilePlayer::stop()
{
    if (st == PlayState::Closed)
        return;
    d->command([&] { d->wantPlay = false; });
    setState(PlayState::Stopped);
}

void VideoFilePlayer::setPositionMs(int64_t ms)
{
    if (st == PlayState::Closed)
        return;
    d->command([&] {
        d->generation.fetch_add(1);
        d->seekMs = std::max<int64_t>(ms, 0);
    });
}

bool VideoFilePlayer::idle() const
{
    std::lock_guard lk(d->m);
    return d->servedSeq == d->commandSeq && !d->seekMs && !d->busy;
}

} // namespace plat::media
