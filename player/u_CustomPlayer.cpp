#include "player/u_CustomPlayer.h"

#include "platform/core/rounding.h"
#include "platform/core/strings.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {
constexpr int kJumpMs = 5000;
}

TCustomPlayer::TCustomPlayer(QWidget* AOwner, const std::string& ALibPath, std::unique_ptr<player::Engine> engine)
    : QWidget(AOwner), FFPlayer(std::move(engine))
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    setGeometry(0, 0, 0, 0);

    FFPlayer->setOption("probesize", "200000");
    if (!FFPlayer->librariesLoaded())
        FFPlayer->loadLibraries(ALibPath);
    FFPlayer->setFast(true);
    FFPlayer->setScreenSize(0, 0);

    FFPlayer->onPlayState = [this](int state) { DoPlayState(state); };
    FFPlayer->onFileOpen = [this](int64_t d, int w, int h) { DoFileOpen(d, w, h); };
    FFPlayer->onPosition = [this](int64_t pts) { DoPosition(pts); };
    FFPlayer->onPicture = [this] { DoPicture(); };
    FFPlayer->onOpenFailed = [this](const std::string& name) {
        if (FOnOpenFailed)
            FOnOpenFailed(name);
    };
}

TCustomPlayer::~TCustomPlayer()
{
    FFPlayer->onPlayState = nullptr;
    FFPlayer->onFileOpen = nullptr;
    FFPlayer->onPosition = nullptr;
    FFPlayer->onPicture = nullptr;
    FFPlayer->onOpenFailed = nullptr;
    try {
        FFPlayer->stop(true);
        FFPlayer->unloadLibraries();
    } catch (...) {
    }
    FFPlayer.reset();
}

// ---- events ----

void TCustomPlayer::DoPlayState(int state)
{
    if (state == player::psEnd) {
        // An ended file rests paused at its start. The output pauses first: the sound decoded
        // from the start must not be heard while the seek is served.
        FFPlayer->pause();
        FFPlayer->seek(0, false);
    }
    if (state == player::psStop)
        FCurrentTime = 0;   // the file plays again from its start
    if (FOnStatus)
        FOnStatus(state);
    // A stopped file shows no picture and is at its start: so is its position.
    if (state == player::psStop && FOnPosition)
        FOnPosition(0, FDuration);
}

void TCustomPlayer::DoFileOpen(int64_t duration, int frameWidth, int frameHeight)
{
    FDuration = duration;
    FFrameSize = TSize{frameWidth, frameHeight};
    UpdateScreen();
    FFPlayer->setScreenSize(width(), height());
    if (FOnOpenFile)
        FOnOpenFile(duration, frameWidth, frameHeight);
}

void TCustomPlayer::DoPosition(int64_t pts)
{
    FCurrentTime = pts;
    if (FOnPosition)
        FOnPosition(pts, FDuration);
}

void TCustomPlayer::DoPicture()
{
    std::shared_ptr<const player::Picture> pic = FFPlayer->picture();
    if (pic && pic->width > 0 && pic->height > 0 && (pic->width != FFrameSize.cx || pic->height != FFrameSize.cy)) {
        FFrameSize = TSize{pic->width, pic->height};
        UpdateScreen();
        FFPlayer->setScreenSize(width(), height());
        return;
    }
    update();
}

// ---- screen ----

void TCustomPlayer::FitToParent()
{
    QWidget* parent = parentWidget();
    if (!parent || FFrameSize.cx == 0 || FFrameSize.cy == 0)
        return;
    int pw = parent->width(), ph = parent->height();
    float scale = std::min(float(pw) / float(FFrameSize.cx), float(ph) / float(FFrameSize.cy));
    int w = plat::core::roundToInt(double(FFrameSize.cx) * double(scale));
    int h = plat::core::roundToInt(double(FFrameSize.cy) * double(scale));
    setGeometry(pw / 2 - w / 2, ph / 2 - h / 2, w, h);
}

void TCustomPlayer::UpdateScreen()
{
    FitToParent();
    FFPlayer->updateScreenPosition();
    update();
}

void TCustomPlayer::paintEvent(QPaintEvent*)
{
    std::shared_ptr<const player::Picture> pic = FFPlayer->picture();
    if (!pic)
        return;   // the white background stays
    QImage img(reinterpret_cast<const uchar*>(pic->pixels.data()), pic->width, pic->height, pic->width * 4,
               QImage::Format_RGB32);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), img);
}

// ---- positioning ----

void TCustomPlayer::MoveFromCurrentPosition(int AMillSec)
{
    const int64_t target = std::max<int64_t>(FCurrentTime + int64_t(AMillSec) * 1000, 0);
    if (FDuration > 0 && target >= FDuration) {
        // At the end: the last picture stays, paused, instead of the file ending and going back
        // to its start.
        FFPlayer->pause();
        FFPlayer->seek(FDuration, false);
        return;
    }
    FFPlayer->seek(target, false);
}

void TCustomPlayer::Forward() { MoveFromCurrentPosition(kJumpMs); }
void TCustomPlayer::Rewind() { MoveFromCurrentPosition(-kJumpMs); }

void TCustomPlayer::seek(float Avalue, float AMax)
{
    // A zero or invalid range names no position: nothing to do.
    double target = double(Avalue) / double(AMax) * double(FDuration);
    if (!std::isfinite(target) || std::fabs(target) > 9.0e18)
        return;
    FFPlayer->seek(int64_t(std::trunc(target)), true);
}

void TCustomPlayer::MoveFromCurrentPosition(float AValue, float AMax)
{
    if (FFPlayer->seeking())
        return;
    int before = FFPlayer->playState();
    FFPlayer->pause();
    seek(AValue, AMax);
    if (before == player::psPlay || before == player::psResume)
        FFPlayer->resume();
}

// ---- playback ----

std::string TCustomPlayer::Filename() const { return FFPlayer->inputFileName(); }

void TCustomPlayer::SetFilename(const std::string& Value)
{
    if (!Value.empty() && plat::core::upperCase(FFPlayer->inputFileName()) != Value)
        OpenFile(Value);
}

void TCustomPlayer::OpenFile(const std::string& name)
{
    // A file that is not there (removed since it was chosen, or not a file) is told at once; one
    // that is there is told by the engine if it cannot be played.
    bool asked = false;
    try {
        std::error_code ec;
        asked = std::filesystem::is_regular_file(name, ec) && FFPlayer->open(name);
    } catch (...) {
    }
    if (!asked && FOnOpenFailed)
        FOnOpenFailed(name);
}

void TCustomPlayer::Play()
{
    if (FFPlayer->playState() == player::psStop) {
        // A stopped file is opened again, whatever the case of its name.
        if (const std::string name = FFPlayer->inputFileName(); !name.empty())
            OpenFile(name);
    }
    FFPlayer->resume();
}

void TCustomPlayer::Pause() { FFPlayer->pause(); }
void TCustomPlayer::Stop() { FFPlayer->stop(false); }

int TCustomPlayer::Volume() const { return FFPlayer->audioVolume(); }
void TCustomPlayer::SetVolume(int Value) { FFPlayer->setAudioVolume(uint8_t(Value & 0xFF)); }

bool TCustomPlayer::Playing() const
{
    int s = FFPlayer->playState();
    return s == player::psPlay || s == player::psResume;
}

int TCustomPlayer::PlayState() const { return FFPlayer->playState(); }

PlayerBitmap* TCustomPlayer::Capture()
{
    player::Picture pic;
    if (!FFPlayer->currentPicture(pic) || pic.width <= 0 || pic.height <= 0)
        return nullptr;
    size_t bytes = size_t(pic.width) * size_t(pic.height) * 4;
    auto* b = static_cast<PlayerBitmap*>(std::malloc(sizeof(PlayerBitmap) + bytes));
    if (!b)
        return nullptr;
    b->width = pic.width;
    b->height = pic.height;
    b->stride = pic.width * 4;
    b->reserved = 0;
    std::memcpy(playerBitmapPixels(b), pic.pixels.data(), bytes);
    return b;
}
