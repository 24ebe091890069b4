#include "player/media_engine.h"

#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/media/decode/media_reader.h"
#include "player/worker_guard.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

namespace player {

namespace {

constexpr size_t kMaxQueuedPictures = 3;          // decoded pictures waiting for their time
// Pixels of the decoded pictures waiting beyond the first: three UHD pictures wait, while pictures
// of the largest size (8192 x 8192, 256 MiB each) wait one at a time, so that the one shown, the
// one waiting and the one being made stay within the player's memory budget of 1 GB.
constexpr size_t kMaxQueuedPictureBytes = 96u << 20;
constexpr int64_t kSoundAheadUs = 500000;         // sound decoded ahead of the output
constexpr size_t kMaxQueuedVideoBytes = 64u << 20; // compressed pictures read ahead of the sound
constexpr size_t kMaxQueuedSoundBytes = 4u << 20;  // compressed sound read ahead of the pictures
constexpr int64_t kSoundSkipMarginUs = 200000;     // sound before a time sought is decoded from this far back
constexpr int64_t kPositionStepUs = 200000;       // position events while no picture comes
constexpr int64_t kEarlyUs = 2000;                // a picture this close to its time is shown
constexpr int kWaitSliceMs = 10;
constexpr int kMinOutputRate = 22050, kMaxOutputRate = 192000;   // of the sound output, in Hz
// Sound is converted in slices of at most this many output samples, whatever the rates' ratio.
constexpr int kSoundSliceSamples = 16384;
constexpr int kPausedWaitMs = 50;

std::mutex soundDeviceLock;   // the sound system's table of open devices takes one change at a time

using plat::media::toUs;

struct TimedPicture {
    int64_t timeUs = 0;
    Picture picture;
};

struct SoundChunk {
    int64_t timeUs = 0;
    std::vector<uint8_t> bytes;
    size_t offset = 0;
};

// A clock in microseconds that runs on the program's tick while playing and stands while paused.
struct WallClock {
    int64_t baseUs = 0;
    uint64_t tick = 0;
    bool running = false;
    int64_t now() const { return running ? baseUs + int64_t(plat::core::tickMs() - tick) * 1000 : baseUs; }
    void set(int64_t us) { baseUs = us; tick = plat::core::tickMs(); }
    void run()
    {
        if (!running) {
            tick = plat::core::tickMs();
            running = true;
        }
    }
    void hold()
    {
        if (running) {
            baseUs = now();
            running = false;
        }
    }
};

} // namespace

// Held by every thread of ours that calls the sound library: the library keeps a block per thread
// (its error text) that only its own threads give back when they end, so ours give theirs back
// as they end.
struct SoundThreadEnd {
    SoundThreadEnd() = default;
    SoundThreadEnd(const SoundThreadEnd&) = delete;
    SoundThreadEnd& operator=(const SoundThreadEnd&) = delete;
    ~SoundThreadEnd() { SDL_TLSCleanup(); }
};

// One opened file: reader, decoders and converters, plus what the worker keeps while it plays
// the file. The opener fills it; from the start of the worker on only the worker touches it.
struct Session {
    // The file, its picture and sound decoders (the sound one only while a sound output plays it).
    plat::media::MediaReader reader;
    plat::media::PictureConverter converter;
    SwrContext* swr = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;     // sound decoder output
    AVFrame* picture = nullptr;   // picture decoder output
    AVFrame* held = nullptr;      // the last picture before the time sought
    int outRate = 0, outBytesPerSample = 0;   // of the sound output (all channels of one sample)
    SDL_AudioDeviceID device = 0;             // the sound output, opened paused
    int deviceSamples = 0;                    // its own buffer, in samples

    // worker state
    std::deque<TimedPicture> pictures;
    // The pixels of a picture no longer shown, kept for the next one of the same size: a new
    // picture then costs neither an allocation nor clearing it first.
    std::vector<uint32_t> spare;
    std::deque<AVPacket*> videoPackets;
    size_t videoPacketBytes = 0;
    std::deque<AVPacket*> soundPackets;   // read while the decoded sound was at its limit
    size_t soundPacketBytes = 0;
    bool soundFlushed = false;    // the sound decoder was told the input ended
    bool readerAtEnd = false;     // every packet was read
    bool videoFlushed = false;    // the video decoder was told the input ended
    bool videoDone = false;       // the video decoder gave its last picture
    int64_t nextVideoUs = 0, nextSoundUs = 0;
    int64_t dropSoundBeforeUs = 0;
    bool endPosted = false;       // the end was told
    // Clock time of the last position event. While pictures come, each one is a position event;
    // when they stop (the pictures end before the sound, a cover is the only picture, or the file
    // has none), the clock is reported every kPositionStepUs.
    int64_t lastPositionUs = 0;
    WallClock wall;

    ~Session()
    {
        if (device) {
            std::lock_guard lk(soundDeviceLock);
            SDL_CloseAudioDevice(device);
        }
        dropPackets();
        swr_free(&swr);
        av_frame_free(&frame);
        av_frame_free(&picture);
        av_frame_free(&held);
        av_packet_free(&pkt);
    }

    AVCodecContext* video() const { return reader.video(); }
    AVCodecContext* audio() const { return reader.sound(); }
    int64_t durationUs() const { return reader.durationUs(); }

    void dropPackets()
    {
        for (auto* q : {&videoPackets, &soundPackets}) {
            for (AVPacket* p : *q)
                av_packet_free(&p);
            q->clear();
        }
        videoPacketBytes = soundPacketBytes = 0;
    }
};

class MediaEngine final : public Engine {
public:
    MediaEngine() = default;
    ~MediaEngine() override
    {
        cancelOpenings(true);
        stopSession();
        unloadLibraries();
        plat::core::Dispatcher::main().cancelOwner(this);
    }

    void setOption(const std::string& name, const std::string& value) override
    {
        for (auto& o : options)
            if (o.first == name) {
                o.second = value;
                return;
            }
        options.emplace_back(name, value);
    }

    bool loadLibraries(const std::string&) override
    {
        if (!loaded) {
            soundReady = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
            loaded = true;
        }
        return true;
    }
    bool librariesLoaded() const override { return loaded; }
    void unloadLibraries() override
    {
        cancelOpenings(true);
        stopSession();
        if (soundReady)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_TLSCleanup();   // this thread's block of the sound library (see SoundThreadEnd)
        soundReady = false;
        loaded = false;
    }
    void setFast(bool on) override { fast = on; }

    bool open(const std::string& fileName) override;
    void pause() override;
    void resume() override;
    void stop(bool wait) override;
    void seek(int64_t timeUs, bool wait) override;
    bool seeking() const override
    {
        std::lock_guard lk(m);
        return seekAsked != seekServed && !failed;
    }

    bool currentPicture(Picture& out) const override
    {
        std::lock_guard lk(pictureLock);
        if (!current)
            return false;
        out = *current;
        return true;
    }
    std::shared_ptr<const Picture> picture() const override
    {
        std::lock_guard lk(pictureLock);
        return current;
    }
    void setScreenSize(int width, int height) override
    {
        screenWidth = width;
        screenHeight = height;
    }
    void updateScreenPosition() override {}

    void setAudioVolume(uint8_t v) override { volume.store(v); }
    uint8_t audioVolume() const override { return volume.load(); }
    int playState() const override { return state.load(); }
    std::string inputFileName() const override { return fileName; }

private:
    // A file being opened on a thread of its own: reading its header, finding its streams and
    // opening the decoders and the sound output take as long as the file makes them take, and the
    // window must not wait for them.
    struct Opening {
        std::string name;
        std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
        std::unique_ptr<Session> session;   // null when the file cannot be played
        std::thread thread;
    };
    void finishOpening(const std::shared_ptr<Opening>& o);
    void cancelOpenings(bool all);
    void install(std::unique_ptr<Session> s, const std::string& name);
    void stopSession();
    void setState(int st);
    // Worker events: dropped when their file is closed.
    static void post(const Session& s, std::function<void()> task) { plat::core::Dispatcher::main().post(std::move(task), &s); }

    // worker
    void run(Session& s);
    bool fill(Session& s);
    bool wantPicture(const Session& s) const;
    static bool roomForPicture(const Session& s);
    void readPacket(Session& s);
    bool receivePicture(Session& s, int64_t& timeUs);
    bool decodePicture(Session& s);
    void decodeSound(Session& s, const AVPacket* p);
    void feedSound(Session& s);
    bool soundFull(const Session& s) { return queuedSoundUs(s) >= kSoundAheadUs; }
    void workerFailed(Session& s);
    void serveSeek(Session& s, int64_t target);
    bool servePendingSeek(Session& s);
    void present(Session& s, TimedPicture&& p);
    int64_t clockUs(Session& s);
    bool finished(Session& s);
    int64_t queuedSoundUs(const Session& s);
    void clearSound();
    static void soundCallback(void* self, Uint8* stream, int len);
    void playSound(Uint8* stream, int len);

    std::vector<std::pair<std::string, std::string>> options;
    bool loaded = false;
    bool soundReady = false;
    bool fast = false;
    int screenWidth = 0, screenHeight = 0;
    std::string fileName;
    std::atomic<int> state{psStop};
    std::atomic<uint8_t> volume{128};

    std::unique_ptr<Session> session;
    std::shared_ptr<Opening> pendingOpen;                // the file asked for last, until it opens
    std::vector<std::shared_ptr<Opening>> openings;      // opener threads not yet joined
    std::atomic<bool> quitNow{false};                    // the worker leaves its current step
    std::thread worker;
    // Held by whoever works on the session: the worker for each of its steps (not while it waits),
    // or the creating thread serving a waiting seek itself.
    std::mutex sessionUse;
    mutable std::mutex m;
    std::condition_variable cv;
    bool quit = false;
    bool paused = false;
    bool failed = false;   // the worker ended on an error: nothing more is served
    int64_t seekTarget = 0;
    uint64_t seekAsked = 0, seekServed = 0;

    // sound: filled by the worker, played by the sound output's thread
    SDL_AudioDeviceID device = 0;
    std::mutex soundLock;
    std::deque<SoundChunk> chunks;
    size_t soundBytes = 0;
    bool soundAtEnd = false;
    int soundRate = 0, soundFrameBytes = 0;   // set while no sound is played
    std::atomic<int64_t> soundClockUs{0};      // sound heard at soundClockTickUs
    std::atomic<int64_t> soundClockTickUs{0};
    std::atomic<int64_t> soundClockSpanUs{0};  // how far the clock may run on from there
    // The output's own buffer, in samples: the size the sound system reported when the device was
    // opened. A real device is taken to play that much before what its callback has just filled (a
    // sound card plays one period while the next is written).
    int deviceSamples = 0;
    std::atomic<bool> soundStarved{true};

    mutable std::mutex pictureLock;
    std::shared_ptr<const Picture> current;
};

std::unique_ptr<Engine> createMediaEngine() { return std::make_unique<MediaEngine>(); }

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

void testing::setPictureHook(std::function<void()> hook)
{
    std::lock_guard lk(pictureHookLock);
    pictureHook() = std::move(hook);
}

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

} // namespace player
