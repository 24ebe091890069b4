#pragma once
// The playing engine behind the player control: it opens a local media file, decodes its pictures
// and its sound on a worker thread, plays the sound through the sound output and shows each
// picture when its time has come (timed by the sound that was played, or by the clock when the
// file has no sound or no sound output could be opened).
//
// Every operation is called on the thread that created the engine; the engine raises its events
// on that thread too (through the main-thread dispatcher). The worker never waits for that
// thread, so a waiting seek or stop on it cannot deadlock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace player {

// Play states, passed to callers as their ordinals.
enum PlayState : int { psPlay = 0, psPause = 1, psResume = 2, psStep = 3, psStop = 4, psEnd = 5 };

// A decoded picture: width x height pixels of 0xAARRGGBB (B, G, R, A bytes), rows without padding.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

class Engine {
public:
    virtual ~Engine() = default;

    // Options of the input reader, e.g. "probesize".
    virtual void setOption(const std::string& name, const std::string& value) = 0;
    // The decoding libraries are part of the program; loading only readies the sound output.
    virtual bool loadLibraries(const std::string& folder) = 0;
    virtual bool librariesLoaded() const = 0;
    virtual void unloadLibraries() = 0;
    // Decoder shortcuts that trade exactness for speed.
    virtual void setFast(bool on) = 0;

    // Starts opening a local file; false when there is no such file. The file is read on a thread
    // of its own, and the window never waits for it: once it is open it replaces the file playing
    // before and starts playing (state psPlay, onFileOpen); when it cannot be played (damaged, no
    // pictures nor sound, sound at a rate no sound is recorded at, pictures beyond the media
    // reader's limits and no sound) onOpenFailed says so and the file playing before plays on. A later open, a stop or the engine's end drops an opening.
    virtual bool open(const std::string& fileName) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Ends playing and closes the file (state psStop); its name is kept. A file still being opened
    // is dropped.
    virtual void stop(bool wait) = 0;
    // Moves to a time in microseconds from the start (a negative time means the start). With
    // wait, returns once the picture at that time is the current one.
    virtual void seek(int64_t timeUs, bool wait) = 0;
    virtual bool seeking() const = 0;

    // A copy of the picture shown now; false when there is none.
    virtual bool currentPicture(Picture& out) const = 0;
    // The picture shown now, shared (nullptr when there is none); it never changes afterwards.
    virtual std::shared_ptr<const Picture> picture() const = 0;
    virtual void setScreenSize(int width, int height) = 0;
    virtual void updateScreenPosition() = 0;

    virtual void setAudioVolume(uint8_t volume) = 0;   // 0 silent .. 128 full (more is full)
    virtual uint8_t audioVolume() const = 0;
    virtual int playState() const = 0;
    virtual std::string inputFileName() const = 0;

    // Events (on the creating thread).
    std::function<void(int state)> onPlayState;
    // Raised when a file asked for by open is open and plays.
    std::function<void(int64_t durationUs, int frameWidth, int frameHeight)> onFileOpen;
    // Raised when a file asked for by open cannot be played; the name as it was given.
    std::function<void(const std::string& fileName)> onOpenFailed;
    std::function<void(int64_t timeUs)> onPosition;
    std::function<void()> onPicture;    // the current picture changed: a new one, or none after a stop
};

// The engine over the FFmpeg libraries with sound through SDL.
std::unique_ptr<Engine> createMediaEngine();

namespace testing {
// Called on the worker before each decoded picture is converted. A test throws from it to stand
// for failures that cannot be made on demand (memory running out on a huge frame). Empty: none.
void setPictureHook(std::function<void()> hook);
} // namespace testing

} // namespace player
