#pragma once
// TCustomFFMpegPlayer: the main program's binding of the media player library. It loads the
// library from the program folder, creates the library's video window as a child of the main
// window, relays the library's three events as its own and turns every call into a no-op while
// the library (or one of its exports) is missing: getters then give 0, false or "".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/bitmap.h"
#include "player/player_library.h"

class QWidget;

namespace plat::ui {
class Form;
}

// Play state ordinal: 0 playing, 1 paused, 2 resumed, 3 stepping, 4 stopped, 5 ended.
using TOnChangePlayState = std::function<void(int Value)>;
// Position and duration, both in microseconds.
using TOnChangePlayPosition = std::function<void(int64_t Value, int64_t max)>;
// Duration in microseconds and the video frame size in pixels.
using TOnOpenFile = std::function<void(int64_t ADuration, int AFrameWidth, int AFrameHeight)>;
// A file given to SetFilename that cannot be played, as it was given.
using TOnOpenFailed = std::function<void(const std::string& AFileName)>;

// The library file the binding loads; empty (the default) means the one in the program folder.
// Tests point it elsewhere to see the program without its player.
void SetPlayerLibraryFile(const std::string& AbsolutePath);
std::string PlayerLibraryFile();

class TCustomFFMpegPlayer {
public:
    // Loads the library (LoadPlayerDll); the parent is not kept.
    explicit TCustomFFMpegPlayer(plat::ui::Form* AParent = nullptr);
    ~TCustomFFMpegPlayer();   // clears the events, stops, releases and unloads
    TCustomFFMpegPlayer(const TCustomFFMpegPlayer&) = delete;
    TCustomFFMpegPlayer& operator=(const TCustomFFMpegPlayer&) = delete;

    // Creates the video window inside AHandle (the library's FFmpeg folder is APath) and
    // registers the relays.
    void InitPlayer(QWidget* AHandle, const std::string& APath);

    void Play();
    void Pause();
    void Stop();
    void Close() { Stop(); }
    void Resume() { Play(); }
    void rewind();    // 5 seconds back
    void forward();   // 5 seconds on
    void UpdateScreen();
    // Client pixels of the parent window: left, top, right, bottom.
    void setBounds(int Left, int Top, int Right, int Bottom);
    // The frame shown now, or an empty bitmap.
    plat::gfx::Bitmap Capture();
    void seek(float AValue, float AMax);

    bool Loaded() const { return FDLL.loaded(); }
    QWidget* PlayerHandle() const { return FPlayerHandle; }
    std::string Version() const;
    bool Visible() const;
    void SetVisible(bool Value);
    std::string Filename() const;
    // Starts opening a file: OnOpenFile once it plays, OnOpenFailed when it cannot be played.
    void SetFilename(const std::string& Value);
    bool Playing() const;
    int Volume() const;            // 0 to 128
    void SetVolume(int Value);
    int64_t PlayTime() const;      // milliseconds
    int64_t MaxTime() const;       // milliseconds

    // Raised with whatever handler is assigned when the library fires.
    TOnChangePlayState OnPlayState;
    TOnChangePlayPosition OnPosition;
    TOnOpenFile OnOpenFile;
    TOnOpenFailed OnOpenFailed;

private:
    void LoadPlayerDll();
    void UnloadPlayerDll();
    static void DoChangePlayState(void* Data, int32_t Value);
    static void DoChangePlayPosition(void* Data, int64_t Value, int64_t Max);
    static void DoOpenFile(void* Data, int64_t Duration, int32_t Width, int32_t Height);
    static void DoOpenFailed(void* Data, const char16_t* FileName);

    PlayerLibrary FDLL;
    QWidget* FPlayerHandle = nullptr;
};
