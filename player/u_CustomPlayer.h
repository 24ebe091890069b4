#pragma once
// The player control: a window that shows the video of the playing engine letterboxed and
// centred in its parent, positions and seeks in the engine, and re-raises the engine's state,
// position and file-open events as its own.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "player/media_engine.h"
#include "player/player_api.h"

using TOnChangeState = std::function<void(int Value)>;
using TOnChangePosition = std::function<void(int64_t Value, int64_t Max)>;
using TOnOpenFile = std::function<void(int64_t ADuration, int AFrameWidth, int AFrameHeight)>;
using TOnOpenFailed = std::function<void(const std::string& AFileName)>;

struct TSize {
    int32_t cx = 0;
    int32_t cy = 0;
};

class TCustomPlayer : public QWidget {
public:
    // AOwner is the panel the control lies on; ALibPath the folder of the decoding libraries.
    // engine: the playing engine (the FFmpeg one unless a test gives another).
    TCustomPlayer(QWidget* AOwner, const std::string& ALibPath,
                  std::unique_ptr<player::Engine> engine = player::createMediaEngine());
    ~TCustomPlayer() override;

    void Play();
    void Pause();
    void Stop();
    void Close() { Stop(); }
    void Forward();
    void Rewind();
    // Moves within the file: never before its start; a move to or past its end pauses at the end.
    void MoveFromCurrentPosition(int AMillSec);
    void MoveFromCurrentPosition(float AValue, float AMax);
    void seek(float Avalue, float AMax);
    // A copy of the current frame; the caller frees it with free(). nullptr without a frame.
    PlayerBitmap* Capture();
    void UpdateScreen();

    std::string Filename() const;
    void SetFilename(const std::string& Value);
    int64_t playTime() const { return FCurrentTime / 1000; }
    void SetplayTime(int64_t) {}
    int64_t MaxTime() const { return FDuration / 1000; }
    int Volume() const;
    void SetVolume(int Value);
    bool Playing() const;
    int PlayState() const;

    void SetOnPlayState(TOnChangeState e) { FOnStatus = std::move(e); }
    void SetOnPosition(TOnChangePosition e) { FOnPosition = std::move(e); }
    void SetOnOpenFile(TOnOpenFile e) { FOnOpenFile = std::move(e); }
    // A file given to Filename that is missing or turned out not to be playable (the one before
    // plays on).
    void SetOnOpenFailed(TOnOpenFailed e) { FOnOpenFailed = std::move(e); }

    TSize FrameSize() const { return FFrameSize; }
    player::Engine& Engine() { return *FFPlayer; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void DoPlayState(int state);
    void DoFileOpen(int64_t duration, int frameWidth, int frameHeight);
    void DoPosition(int64_t pts);
    // A new picture is shown; a frame size that changed in the stream is fitted anew.
    void DoPicture();
    void FitToParent();
    // Asks the engine to open a file; one that is missing or cannot be played is told.
    void OpenFile(const std::string& name);

    std::unique_ptr<player::Engine> FFPlayer;
    int64_t FDuration = 0;
    int64_t FCurrentTime = 0;
    TOnChangeState FOnStatus;
    TOnChangePosition FOnPosition;
    TOnOpenFile FOnOpenFile;
    TOnOpenFailed FOnOpenFailed;
    TSize FFrameSize;
};
