#pragma once
// Inside the player's engine: an opened file (its session), the engine's state shared by the
// window's thread, the opener threads, the worker and the sound output, and the limits they keep.
#include "player/media_engine.h"

#include "platform/core/clock.h"
#include "platform/core/dispatcher.h"
#include "platform/media/decode/media_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}
#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace player::engine {

inline constexpr size_t kMaxQueuedPictures = 3;          // decoded pictures waiting for their time
// Pixels of the decoded pictures waiting beyond the first: three UHD pictures wait, while pictures
// of the largest size (8192 x 8192, 256 MiB each) wait one at a time, so that the one shown, the
// one waiting and the one being made stay within the player's memory budget of 1 GB.
inline constexpr size_t kMaxQueuedPictureBytes = 96u << 20;
inline constexpr int64_t kSoundAheadUs = 500000;         // sound decoded ahead of the output
inline constexpr size_t kMaxQueuedVideoBytes = 64u << 20; // compressed pictures read ahead of the sound
inline constexpr size_t kMaxQueuedSoundBytes = 4u << 20;  // compressed sound read ahead of the pictures
inline constexpr int64_t kSoundSkipMarginUs = 200000;     // sound before a time sought is decoded from this far back
inline constexpr int64_t kPositionStepUs = 200000;       // position events while no picture comes
inline constexpr int64_t kEarlyUs = 2000;                // a picture this close to its time is shown
inline constexpr int kWaitSliceMs = 10;
inline constexpr int kMinOutputRate = 22050, kMaxOutputRate = 192000;   // of the sound output, in Hz
// Sound is converted in slices of at most this many output samples, whatever the rates' ratio.
inline constexpr int kSoundSliceSamples = 16384;
inline constexpr int kPausedWaitMs = 50;

// The sound system's table of open devices takes one change at a time.
inline std::mutex soundDeviceLock;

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

} // namespace player::engine
