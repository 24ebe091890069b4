// The player's worker: it reads the file, decodes pictures and sound ahead of their time within
// its limits, shows each picture at its time on the clock of the sound heard, and serves seeks.
#include "player/media_engine_session.h"

#include "player/worker_guard.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace player {

namespace engine {

// ---- worker ----

int64_t MediaEngine::queuedSoundUs(const Session& s)
{
    if (!s.audio() || s.outRate <= 0)
        return 0;
    std::lock_guard lk(soundLock);
    return int64_t(soundBytes / size_t(s.outBytesPerSample)) * 1000000 / s.outRate;
}

int64_t MediaEngine::clockUs(Session& s)
{
    // The sound that was played leads while there is sound to play; otherwise the clock, which
    // takes over from where the sound ended.
    if (s.audio() && !soundStarved.load() && SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_PLAYING) {
        // heard at the last hand-over, run on since then, never past what was handed
        const int64_t since = int64_t(plat::core::tickMs()) * 1000 - soundClockTickUs.load();
        int64_t t = soundClockUs.load() + std::clamp<int64_t>(since, 0, soundClockSpanUs.load());
        s.wall.set(t);
        return t;
    }
    return s.wall.now();
}

// When a picture is shown: at its time, but no later than the end of the file (a damaged time
// stamp must not hold the picture back for hours).
static int64_t dueUs(const Session& s, const TimedPicture& p)
{
    return s.durationUs() > 0 ? std::min(p.timeUs, s.durationUs()) : p.timeUs;
}

bool MediaEngine::finished(Session& s)
{
    if (!s.readerAtEnd || !s.pictures.empty() || !s.videoDone)
        return false;
    if (s.audio()) {
        if (!s.soundPackets.empty() || !s.soundFlushed)
            return false;
        std::lock_guard lk(soundLock);
        if (!chunks.empty())
            return false;
    }
    // A damaged time stamp far beyond the file's length does not keep it playing.
    int64_t end = s.durationUs() > 0 ? std::min(s.reader.readEndUs(), s.durationUs()) : s.reader.readEndUs();
    return clockUs(s) >= end;
}

void MediaEngine::present(Session& s, TimedPicture&& p)
{
    int64_t t = p.timeUs;
    std::shared_ptr<const Picture> shown = std::make_shared<Picture>(std::move(p.picture));
    {
        std::lock_guard lk(pictureLock);
        shown.swap(current);
    }
    // The picture shown before, when nobody else holds it (the screen and captures take copies of
    // the pointer while they use it), lends its pixels to the next one. It was made writable.
    if (shown && shown.use_count() == 1) {
        std::atomic_thread_fence(std::memory_order_acquire);   // after the last reader let it go
        s.spare = std::move(const_cast<Picture&>(*shown).pixels);
    }
    post(s, [this, t] {
        if (onPicture)
            onPicture();
        if (onPosition)
            onPosition(t);
    });
}

// Receives the next decoded picture into s.picture, with its time; false when the decoder needs
// more input than is queued, or gave its last picture.
bool MediaEngine::receivePicture(Session& s, int64_t& timeUs)
{
    for (;;) {
        int r = avcodec_receive_frame(s.video(), s.picture);
        if (r == 0) {
            AVFrame* f = s.picture;
            if (!plat::media::pictureFits(f->width, f->height)) {   // none, or beyond the limits
                av_frame_unref(f);
                continue;
            }
            timeUs = s.reader.frameUs(f, s.reader.videoTimeBase(), s.nextVideoUs);
            s.nextVideoUs = timeUs + (f->pkt_duration > 0 ? toUs(f->pkt_duration, s.reader.videoTimeBase()) : 40000);
            return true;
        }
        if (r == AVERROR_EOF) {
            s.videoDone = true;
            return false;
        }
        // more input needed (or a damaged packet: go on with the next one)
        if (s.videoPackets.empty()) {
            if (s.readerAtEnd && !s.videoFlushed) {
                avcodec_send_packet(s.video(), nullptr);
                s.videoFlushed = true;
                continue;
            }
            if (s.readerAtEnd && r != AVERROR(EAGAIN))
                s.videoDone = true;
            return false;
        }
        AVPacket* p = s.videoPackets.front();
        s.videoPackets.pop_front();
        s.videoPacketBytes -= size_t(p->size);
        avcodec_send_packet(s.video(), p);
        av_packet_free(&p);
    }
}

// The decoded picture f as 32-bit BGRA at its own size.
static bool toPicture(Session& s, const AVFrame* f, Picture& out)
{
    if (!plat::media::pictureFits(f->width, f->height))
        return false;
    const size_t n = size_t(f->width) * size_t(f->height);
    if (out.pixels.empty() && s.spare.size() == n)
        out.pixels.swap(s.spare);
    else
        out.pixels.resize(n);
    out.width = f->width;
    out.height = f->height;
    return s.converter.convert(f, reinterpret_cast<uint8_t*>(out.pixels.data()), f->width * 4);
}

namespace {
std::mutex pictureHookLock;
std::function<void()>& pictureHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

} // namespace engine

void testing::setPictureHook(std::function<void()> hook)
{
    std::lock_guard lk(engine::pictureHookLock);
    engine::pictureHook() = std::move(hook);
}

namespace engine {

bool MediaEngine::decodePicture(Session& s)
{
    int64_t t = 0;
    while (receivePicture(s, t)) {
        {
            std::lock_guard lk(pictureHookLock);
            if (pictureHook())
                pictureHook()();
        }
        TimedPicture tp;
        tp.timeUs = t;
        bool ok = toPicture(s, s.picture, tp.picture);
        av_frame_unref(s.picture);
        if (ok) {
            s.pictures.push_back(std::move(tp));
            return true;
        }
    }
    return false;
}

void MediaEngine::decodeSound(Session& s, const AVPacket* p)
{
    if (avcodec_send_packet(s.audio(), p) < 0 && p)
        return;
    const int inRate = s.audio()->sample_rate;
    // Input samples per slice: at most kSoundSliceSamples come out of each, whatever the ratio.
    const int sliceIn = int(std::max<int64_t>(1, int64_t(kSoundSliceSamples) * inRate / s.outRate));
    std::vector<const uint8_t*> in;
    while (avcodec_receive_frame(s.audio(), s.frame) == 0) {
        AVFrame* f = s.frame;
        const int64_t frameUs = s.reader.frameUs(f, s.reader.soundTimeBase(), s.nextSoundUs);
        const AVSampleFormat fmt = AVSampleFormat(f->format);
        const bool planar = av_sample_fmt_is_planar(fmt) != 0;
        const int channels = f->ch_layout.nb_channels;
        const size_t step = size_t(av_get_bytes_per_sample(fmt)) * size_t(planar ? 1 : std::max(channels, 1));
        in.assign(size_t(planar ? std::max(channels, 1) : 1), nullptr);
        int64_t t = frameUs;
        for (int done = 0; done < f->nb_samples;) {
            const int n = std::min(sliceIn, f->nb_samples - done);
            for (size_t c = 0; c < in.size(); ++c)
                in[c] = f->extended_data[c] + size_t(done) * step;
            done += n;
            const int room = swr_get_out_samples(s.swr, n);
            if (room <= 0)
                continue;
            SoundChunk c;
            c.timeUs = t;
            c.bytes.resize(size_t(room) * size_t(s.outBytesPerSample));
            uint8_t* out = c.bytes.data();
            const int got = swr_convert(s.swr, &out, room, in.data(), n);
            if (got <= 0)
                continue;
            c.bytes.resize(size_t(got) * size_t(s.outBytesPerSample));
            const int64_t lengthUs = int64_t(got) * 1000000 / s.outRate;
            t += lengthUs;
            s.nextSoundUs = t;
            if (t <= s.dropSoundBeforeUs)
                continue;   // before the time sought
            if (c.timeUs < s.dropSoundBeforeUs) {
                size_t skip = size_t((s.dropSoundBeforeUs - c.timeUs) * s.outRate / 1000000) * size_t(s.outBytesPerSample);
                skip = std::min(skip, c.bytes.size());
                c.timeUs = s.dropSoundBeforeUs;
                c.bytes.erase(c.bytes.begin(), c.bytes.begin() + ptrdiff_t(skip));
            }
            std::lock_guard lk(soundLock);
            soundBytes += c.bytes.size();
            chunks.push_back(std::move(c));
        }
        av_frame_unref(f);
    }
}

void MediaEngine::readPacket(Session& s)
{
    if (!s.reader.read(s.pkt)) {   // the end, or a damaged file: play what was read
        s.readerAtEnd = true;
        feedSound(s);
        return;
    }
    AVPacket* p = s.pkt;
    const int64_t end = s.reader.packetEndUs(p);
    auto keep = [p](std::deque<AVPacket*>& q, size_t& bytes) {
        AVPacket* copy = av_packet_alloc();
        if (!copy)
            throw std::bad_alloc();
        av_packet_move_ref(copy, p);
        bytes += size_t(copy->size);
        q.push_back(copy);
    };
    if (p->stream_index == s.reader.videoStream()) {
        keep(s.videoPackets, s.videoPacketBytes);
    } else if (p->stream_index == s.reader.soundStream() && s.audio()) {
        // Sound well before a time sought is not decoded at all; other sound is decoded only up
        // to the limit, and beyond it the packet waits as it is, in order.
        const bool longBefore = end != INT64_MIN && end < s.dropSoundBeforeUs - kSoundSkipMarginUs;
        if (!longBefore && s.soundPackets.empty() && !soundFull(s))
            decodeSound(s, p);
        else if (!longBefore)
            keep(s.soundPackets, s.soundPacketBytes);
    }
    av_packet_unref(p);
}

// Decodes waiting sound packets while the decoded sound is below its limit; after the last packet
// of the file, tells the decoder the input ended.
void MediaEngine::feedSound(Session& s)
{
    if (!s.audio())
        return;
    while (!s.soundPackets.empty() && !soundFull(s)) {
        AVPacket* p = s.soundPackets.front();
        s.soundPackets.pop_front();
        s.soundPacketBytes -= size_t(p->size);
        decodeSound(s, p);
        av_packet_free(&p);
    }
    if (s.readerAtEnd && s.soundPackets.empty() && !s.soundFlushed) {
        s.soundFlushed = true;
        decodeSound(s, nullptr);
    }
}

// Room for another decoded picture to wait: always for one, for more while the waiting ones are
// few and small.
bool MediaEngine::roomForPicture(const Session& s)
{
    if (s.pictures.empty())
        return true;
    size_t bytes = 0;
    for (const TimedPicture& p : s.pictures)
        bytes += p.picture.pixels.size() * sizeof(uint32_t);
    return s.pictures.size() < kMaxQueuedPictures && bytes < kMaxQueuedPictureBytes;
}

// Another picture is decoded ahead: there is room for it, and nobody waits for the worker to end.
bool MediaEngine::wantPicture(const Session& s) const
{
    return s.video() && !s.videoDone && roomForPicture(s) && !quitNow.load(std::memory_order_relaxed);
}

bool MediaEngine::fill(Session& s)
{
    bool worked = false;
    feedSound(s);
    while (wantPicture(s) && decodePicture(s))
        worked = true;
    for (int n = 0; n < 16 && !s.readerAtEnd && !quitNow.load(std::memory_order_relaxed); ++n) {
        // Each side reads ahead only while the other side's waiting packets stay within bounds:
        // pictures that stop coming never pull all the sound into memory, nor the reverse.
        bool needPictures = s.video() && !s.videoDone && roomForPicture(s) &&
                            s.videoPackets.empty() && s.soundPacketBytes < kMaxQueuedSoundBytes;
        bool needSound = s.audio() && !soundFull(s) && s.soundPackets.empty() && s.videoPacketBytes < kMaxQueuedVideoBytes;
        bool needAny = !s.video() && !s.audio();
        if (!needPictures && !needSound && !needAny)
            break;
        readPacket(s);
        worked = true;
        while (wantPicture(s) && decodePicture(s)) {
        }
    }
    if (s.readerAtEnd)
        while (wantPicture(s) && decodePicture(s))
            worked = true;
    return worked;
}

void MediaEngine::serveSeek(Session& s, int64_t target)
{
    target = std::max<int64_t>(target, 0);
    s.reader.seek(target);
    if (s.swr)
        swr_init(s.swr);
    s.dropPackets();
    s.soundFlushed = false;
    s.pictures.clear();
    s.readerAtEnd = false;
    s.videoFlushed = false;
    s.videoDone = !s.video();
    s.nextVideoUs = s.nextSoundUs = target;
    s.dropSoundBeforeUs = target;
    clearSound();

    int64_t shownUs = target;
    if (s.video()) {
        // decode on to the first picture at or after the target (the last one when the file ends
        // before); only the picture shown is converted
        bool found = false, held = false;
        int64_t t = 0, heldUs = 0;
        for (;;) {
            if (receivePicture(s, t)) {
                int64_t half = std::max<int64_t>((s.nextVideoUs - t) / 2, 1);
                if (t + half > target) {
                    found = true;
                    break;
                }
                av_frame_unref(s.held);
                av_frame_move_ref(s.held, s.picture);
                heldUs = t;
                held = true;
                continue;
            }
            if (s.videoDone || (s.readerAtEnd && s.videoPackets.empty() && s.videoFlushed))
                break;
            // Sound beyond the target is read, not decoded, and only so far: when no picture
            // comes within that stretch, the last one before the target is shown.
            if (s.soundPacketBytes >= kMaxQueuedSoundBytes || quitNow.load(std::memory_order_relaxed))
                break;
            readPacket(s);
        }
        TimedPicture p;
        p.timeUs = found ? t : heldUs;
        if ((found || held) && toPicture(s, found ? s.picture : s.held, p.picture)) {
            shownUs = p.timeUs;
            present(s, std::move(p));
        }
        av_frame_unref(s.picture);
        av_frame_unref(s.held);
    } else {
        post(s, [this, shownUs] {
            if (onPosition)
                onPosition(shownUs);
        });
    }
    soundClockUs.store(shownUs);
    soundStarved.store(true);
    s.wall.set(shownUs);
}

void MediaEngine::workerFailed(Session& s)
{
    {
        std::lock_guard lk(m);
        failed = true;
        seekServed = seekAsked;   // nobody waits for a seek that will not be served
    }
    cv.notify_all();
    post(s, [this] {
        state.store(psEnd);
        if (onPlayState)
            onPlayState(psEnd);
    });
}

// Serves the seek asked last, if it is not served yet; the caller holds sessionUse.
bool MediaEngine::servePendingSeek(Session& s)
{
    int64_t target = 0;
    uint64_t serial = 0;
    {
        std::lock_guard lk(m);
        if (quit || failed || seekAsked == seekServed)
            return false;
        target = seekTarget;
        serial = seekAsked;
    }
    serveSeek(s, target);
    s.endPosted = false;
    s.lastPositionUs = s.wall.now();   // the seek reported where it landed
    {
        std::lock_guard lk(m);
        seekServed = std::max(seekServed, serial);
    }
    cv.notify_all();
    return true;
}

void MediaEngine::run(Session& s)
{
    s.endPosted = false;
    s.lastPositionUs = s.video() ? 0 : INT64_MIN;
    s.wall.set(0);
    for (;;) {
        std::unique_lock use(sessionUse);
        bool isPaused;
        {
            std::lock_guard lk(m);
            if (quit)
                return;
            isPaused = paused;
        }
        if (servePendingSeek(s))
            continue;
        if (isPaused) {
            s.wall.hold();
            use.unlock();
            std::unique_lock lk(m);
            cv.wait_for(lk, std::chrono::milliseconds(kPausedWaitMs),
                        [&] { return quit || !paused || seekAsked != seekServed; });
            continue;
        }
        s.wall.run();
        bool worked = fill(s);
        int64_t now = clockUs(s);
        int64_t waitUs = int64_t(kWaitSliceMs) * 1000;
        if (!s.pictures.empty()) {
            if (dueUs(s, s.pictures.front()) <= now + kEarlyUs) {
                // a late picture is skipped when the next one is due as well
                while (s.pictures.size() > 1 && dueUs(s, s.pictures[1]) <= now + kEarlyUs)
                    s.pictures.pop_front();
                TimedPicture p = std::move(s.pictures.front());
                s.pictures.pop_front();
                present(s, std::move(p));
                s.lastPositionUs = now;
                continue;
            }
            waitUs = std::min(waitUs, dueUs(s, s.pictures.front()) - now);
        } else if (s.lastPositionUs == INT64_MIN || now - s.lastPositionUs >= kPositionStepUs) {
            int64_t t = std::clamp<int64_t>(now, 0, std::max<int64_t>(s.reader.readEndUs(), 0));
            s.lastPositionUs = now;
            post(s, [this, t] {
                if (onPosition)
                    onPosition(t);
            });
        }
        if (!s.endPosted && finished(s)) {
            s.endPosted = true;
            post(s, [this] {
                state.store(psEnd);
                if (onPlayState)
                    onPlayState(psEnd);
            });
        }
        if (worked && !s.endPosted)
            continue;
        use.unlock();
        std::unique_lock lk(m);
        cv.wait_for(lk, std::chrono::microseconds(std::max<int64_t>(waitUs, 1000)),
                    [&] { return quit || paused || seekAsked != seekServed; });
    }
}


} // namespace engine

} // namespace player
