#include "player/media_engine_session.h"

#include "player/worker_guard.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>

namespace player {

std::unique_ptr<Engine> createMediaEngine() { return std::make_unique<engine::MediaEngine>(); }

namespace engine {

namespace {

// Opens the file, its streams and their decoders (on the opener's thread); null when it cannot be
// played. cancelled stops the reader between its reads.
std::unique_ptr<Session> openSession(const std::string& name, const std::vector<std::pair<std::string, std::string>>& options,
                                     bool fast, const std::shared_ptr<std::atomic<bool>>& cancelled)
{
    auto s = std::make_unique<Session>();
    plat::media::ReadOptions o;
    o.reader = options;
    o.video = true;
    o.sound = true;
    o.fast = fast;
    o.cancelled = cancelled;
    if (!s->reader.open(name, o))
        return nullptr;
    s->pkt = av_packet_alloc();
    s->frame = av_frame_alloc();
    s->picture = av_frame_alloc();
    s->held = av_frame_alloc();
    if (!s->pkt || !s->frame || !s->picture || !s->held)
        return nullptr;
    s->videoDone = !s->video();
    return s;
}

// Opens the sound output for the session's sound, paused, with the resampler into it; false when
// there is none. The output's callback gets userdata.
bool openSound(Session& s, void* userdata, SDL_AudioCallback callback)
{
    SDL_AudioSpec want{}, have{};
    // A rate far below what sound cards play is resampled up: the output's buffer, and the wait
    // for it to drain when a file is closed, stay short whatever rate the file claims.
    want.freq = std::clamp(s.audio()->sample_rate, kMinOutputRate, kMaxOutputRate);
    want.format = AUDIO_S16SYS;
    want.channels = Uint8(std::min(s.audio()->ch_layout.nb_channels, 2));
    want.samples = 1024;
    want.callback = callback;
    want.userdata = userdata;
    {
        std::lock_guard lk(soundDeviceLock);
        s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                       SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    }
    if (s.device == 0)
        return false;
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, have.channels);
    int r = swr_alloc_set_opts2(&s.swr, &outLayout, AV_SAMPLE_FMT_S16, have.freq, &s.audio()->ch_layout,
                                s.audio()->sample_fmt, s.audio()->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    if (r < 0 || swr_init(s.swr) < 0) {
        std::lock_guard lk(soundDeviceLock);
        SDL_CloseAudioDevice(s.device);
        s.device = 0;
        return false;
    }
    s.deviceSamples = have.samples;
    s.outRate = have.freq;
    s.outBytesPerSample = 2 * have.channels;
    return true;
}

} // namespace

bool MediaEngine::open(const std::string& name)
{
    std::error_code ec;
    if (!loaded || name.empty() || !std::filesystem::is_regular_file(name, ec))
        return false;
    cancelOpenings(false);   // the file asked for last wins
    auto o = std::make_shared<Opening>();
    o->name = name;
    pendingOpen = o;
    openings.push_back(o);
    o->thread = std::thread([this, o, opts = options, fastDecode = fast, sound = soundReady] {
        const SoundThreadEnd soundEnd;
        runGuarded(
            [&] {
                o->session = openSession(o->name, opts, fastDecode, o->cancelled);
                Session* s = o->session.get();
                if (s && s->audio() && !(sound && openSound(*s, this, &MediaEngine::soundCallback)))
                    s->reader.closeSound();   // no sound output: the file plays by the clock
            },
            [&](const char*) { o->session.reset(); });
        plat::core::Dispatcher::main().post([this, o] { finishOpening(o); }, this);
    });
    return true;
}

void MediaEngine::cancelOpenings(bool all)
{
    if (pendingOpen)
        *pendingOpen->cancelled = true;
    pendingOpen.reset();
    if (!all)
        return;
    for (auto& o : openings) {
        *o->cancelled = true;
        if (o->thread.joinable())
            o->thread.join();
    }
    openings.clear();
}

void MediaEngine::finishOpening(const std::shared_ptr<Opening>& o)
{
    if (o->thread.joinable())
        o->thread.join();   // it has posted this as its last step
    openings.erase(std::remove(openings.begin(), openings.end(), o), openings.end());
    if (*o->cancelled || o != pendingOpen)
        return;   // superseded or stopped: what was opened goes with it
    pendingOpen.reset();
    if (!o->session) {
        if (onOpenFailed)
            onOpenFailed(o->name);   // the file playing before plays on
        return;
    }
    install(std::move(o->session), o->name);
}

void MediaEngine::install(std::unique_ptr<Session> s, const std::string& name)
{
    stopSession();
    session = std::move(s);
    fileName = name;
    Session& ss = *session;
    device = ss.device;
    deviceSamples = ss.deviceSamples;
    soundRate = ss.outRate;
    soundFrameBytes = ss.outBytesPerSample;
    {
        std::lock_guard lk(pictureLock);
        current.reset();
    }
    clearSound();
    soundClockUs.store(0);
    soundStarved.store(true);
    {
        std::lock_guard lk(m);
        quit = false;
        paused = false;
        failed = false;
        seekAsked = seekServed = 0;
    }
    quitNow = false;
    setState(psPlay);
    // Nothing the worker meets (a picture too large for memory, a damaged stream) leaves its thread:
    // playing ends as at the end of the file and the host program goes on.
    worker = std::thread([this, &ss] {
        const SoundThreadEnd soundEnd;
        runGuarded([&] { run(ss); }, [&](const char*) { workerFailed(ss); });
    });
    if (device)
        SDL_PauseAudioDevice(device, 0);
    // Last: the handler may already pause, seek or open another file.
    if (onFileOpen)
        onFileOpen(ss.durationUs(), ss.reader.width(), ss.reader.height());
}

void MediaEngine::setState(int st)
{
    state.store(st);
    plat::core::Dispatcher::main().post([this, st] {
        if (onPlayState)
            onPlayState(st);
    }, this);
}

void MediaEngine::pause()
{
    if (!session)
        return;
    bool ended;
    {
        std::lock_guard lk(m);
        paused = true;
        ended = failed;
    }
    cv.notify_all();
    if (device)
        SDL_PauseAudioDevice(device, 1);
    if (!ended)   // a file whose worker failed stays ended until another is opened
        setState(psPause);
}

void MediaEngine::resume()
{
    if (!session)
        return;
    {
        std::lock_guard lk(m);
        if (failed)
            return;   // nothing would play: the file stays ended
        paused = false;
    }
    cv.notify_all();
    if (device)
        SDL_PauseAudioDevice(device, 0);
    setState(psResume);
}

void MediaEngine::stop(bool)
{
    cancelOpenings(false);   // a file still being opened does not start after a stop
    // The worker never waits for this thread, so stopping always waits for it to end.
    if (!session)
        return;
    stopSession();
    setState(psStop);
    // The picture went with the file: whoever shows it draws again, or it would go on showing a
    // frame that is no longer there (and that a capture no longer finds).
    plat::core::Dispatcher::main().post([this] {
        if (onPicture)
            onPicture();
    }, this);
}

void MediaEngine::stopSession()
{
    if (worker.joinable()) {
        {
            std::lock_guard lk(m);
            quit = true;
        }
        quitNow = true;
        cv.notify_all();
        worker.join();
    }
    if (device) {
        std::lock_guard lk(soundDeviceLock);
        SDL_CloseAudioDevice(device);   // waits for the sound thread to leave its callback
        device = 0;
        if (session)
            session->device = 0;
    }
    if (session)
        plat::core::Dispatcher::main().cancelOwner(session.get());
    clearSound();
    session.reset();
    {
        std::lock_guard pl(pictureLock);
        current.reset();   // a closed file shows nothing
    }
    std::lock_guard lk(m);
    seekServed = seekAsked;   // nobody waits for a seek of a closed file
    cv.notify_all();
}

void MediaEngine::seek(int64_t timeUs, bool wait)
{
    if (!session)
        return;
    uint64_t serial;
    {
        std::lock_guard lk(m);
        if (failed)
            return;
        seekTarget = timeUs;
        serial = ++seekAsked;
    }
    if (!wait) {
        cv.notify_all();
        return;
    }
    // Served on this thread when the worker is between its steps (always so while it is paused):
    // the picture is not waited for through a hand-over to the worker and back. A worker in the
    // middle of a step serves it at the start of its next one.
    if (std::unique_lock use(sessionUse, std::try_to_lock); !use.owns_lock()) {
        cv.notify_all();
    } else {
        try {
            servePendingSeek(*session);
        } catch (...) {
            // as on the worker: playing ends as at the end of the file
            {
                std::lock_guard lk(m);
                quit = true;
            }
            workerFailed(*session);
        }
    }
    std::unique_lock lk(m);
    cv.wait(lk, [&] { return seekServed >= serial || quit || failed; });
}

// ---- sound output ----

void MediaEngine::clearSound()
{
    std::lock_guard lk(soundLock);
    chunks.clear();
    soundBytes = 0;
    soundAtEnd = false;
}

void MediaEngine::soundCallback(void* self, Uint8* stream, int len)
{
    runGuarded([&] { static_cast<MediaEngine*>(self)->playSound(stream, len); },
               [&](const char*) { std::memset(stream, 0, size_t(len)); });
}

void MediaEngine::playSound(Uint8* stream, int len)
{
    std::memset(stream, 0, size_t(len));
    int vol = std::min<int>(volume.load(), SDL_MIX_MAXVOLUME);
    std::lock_guard lk(soundLock);
    int done = 0;
    int64_t handedUs = INT64_MIN;   // time of the end of what was handed now
    while (done < len && !chunks.empty()) {
        SoundChunk& c = chunks.front();
        int n = int(std::min<size_t>(size_t(len - done), c.bytes.size() - c.offset));
        SDL_MixAudioFormat(stream + done, c.bytes.data() + c.offset, AUDIO_S16SYS, Uint32(n), vol);
        c.offset += size_t(n);
        done += n;
        soundBytes -= size_t(n);
        if (soundRate > 0)
            handedUs = c.timeUs + int64_t(c.offset / size_t(soundFrameBytes)) * 1000000 / soundRate;
        if (c.offset >= c.bytes.size())
            chunks.pop_front();
    }
    if (handedUs != INT64_MIN && soundRate > 0 && soundFrameBytes > 0) {
        // What is handed now is heard after the buffer just filled and the output's own buffer
        // have played: the clock is that much behind the last sample handed.
        const int64_t latencyUs = (int64_t(len / soundFrameBytes) + deviceSamples) * 1000000 / soundRate;
        soundClockTickUs.store(int64_t(plat::core::tickMs()) * 1000);
        soundClockSpanUs.store(latencyUs);
        soundClockUs.store(handedUs - latencyUs);
    }
    soundStarved.store(done < len);
}

} // namespace engine

} // namespace player
