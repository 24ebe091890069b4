// The exported functions of the media player library. The library holds one player at a time:
// a white panel created as a child of the caller's window and, on it, the player control. Every
// export called while there is no player does nothing and yields 0, false or nullptr.
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "platform/core/text.h"
#include "player/player_api.h"
#include "player/u_CustomPlayer.h"

#define PLAYER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The panel under the player control: fills its parent until it is given bounds of its own.
class TPlayerPanel : public QWidget {
public:
    explicit TPlayerPanel(QWidget* parent) : QWidget(parent)
    {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
        setAutoFillBackground(true);
        if (parent) {
            parent->installEventFilter(this);
            setGeometry(parent->rect());
        }
    }
    // Bounds set by the caller win over filling the parent.
    void placeAt(int left, int top, int width, int height)
    {
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
        setGeometry(left, top, std::max(width, 0), std::max(height, 0));
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == parentWidget() && e->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
};

// Guarded: when the caller's window goes first, Qt frees the panel and the control with it.
QPointer<TPlayerPanel> PlayerPanel;
QPointer<TCustomPlayer> PlayerControl;
std::u16string FilenameText;   // what getFilename handed out last

std::string toUtf8(const char16_t* text) { return text ? plat::core::utf16ToUtf8(text) : std::string(); }

void ReleasePlayer()
{
    TCustomPlayer* control = PlayerControl.data();
    TPlayerPanel* panel = PlayerPanel.data();
    PlayerControl = nullptr;
    PlayerPanel = nullptr;
    delete control;
    delete panel;
    FilenameText.clear();
}

} // namespace

PLAYER_EXPORT PlayerWindow Create(PlayerWindow AParentWindow, const char16_t* ALibPath)
{
    // The library has no application object of its own: it works inside the caller's.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    // One player at a time: a player made before is released, not left running unreachable.
    ReleasePlayer();
    auto* panel = new TPlayerPanel(static_cast<QWidget*>(AParentWindow));
    auto* control = new TCustomPlayer(panel, toUtf8(ALibPath));
    PlayerPanel = panel;
    PlayerControl = control;
    return static_cast<QWidget*>(control);
}

PLAYER_EXPORT void Release() { ReleasePlayer(); }

PLAYER_EXPORT void Play()
{
    if (PlayerControl)
        PlayerControl->Play();
}

PLAYER_EXPORT void Pause()
{
    if (PlayerControl)
        PlayerControl->Pause();
}

PLAYER_EXPORT void Stop()
{
    if (PlayerControl)
        PlayerControl->Stop();
}

PLAYER_EXPORT void Rewind()
{
    if (PlayerControl)
        PlayerControl->Rewind();
}

PLAYER_EXPORT void Forward()
{
    if (PlayerControl)
        PlayerControl->Forward();
}

PLAYER_EXPORT void UpdateScreen()
{
    if (PlayerControl)
        PlayerControl->UpdateScreen();
}

PLAYER_EXPORT void setFilename(const char16_t* AFileName)
{
    if (PlayerControl)
        PlayerControl->SetFilename(toUtf8(AFileName));
}

PLAYER_EXPORT const char16_t* getFilename()
{
    if (!PlayerControl)
        return nullptr;
    std::u16string name = plat::core::utf8ToUtf16(PlayerControl->Filename());
    if (name != FilenameText)
        FilenameText = std::move(name);
    return FilenameText.c_str();
}

PLAYER_EXPORT void setPlayTime(int64_t Value)
{
    if (PlayerControl)
        PlayerControl->SetplayTime(Value);
}

PLAYER_EXPORT int64_t getPlayTime() { return PlayerControl ? PlayerControl->playTime() : 0; }
PLAYER_EXPORT int64_t getTotalTime() { return PlayerControl ? PlayerControl->MaxTime() : 0; }

PLAYER_EXPORT void setAudioVolume(int32_t Value)
{
    if (PlayerControl)
        PlayerControl->SetVolume(Value);
}

PLAYER_EXPORT int32_t getAudioVolume() { return PlayerControl ? PlayerControl->Volume() : 0; }
PLAYER_EXPORT bool Playing() { return PlayerControl && PlayerControl->Playing(); }
PLAYER_EXPORT int32_t getPlayStatus() { return PlayerControl ? PlayerControl->PlayState() : 0; }

PLAYER_EXPORT void setSeek(float AValue, float AMax)
{
    if (PlayerControl)
        PlayerControl->seek(AValue, AMax);
}

PLAYER_EXPORT void setVisible(bool Value)
{
    if (!PlayerPanel)
        return;
    PlayerPanel->setVisible(Value);
    if (Value)
        PlayerPanel->raise();
}

PLAYER_EXPORT bool getVisible() { return PlayerPanel && !PlayerPanel->isHidden(); }

PLAYER_EXPORT void setBounds(PlayerRect R)
{
    if (PlayerPanel)
        PlayerPanel->placeAt(R.left, R.top, R.right - R.left, R.bottom - R.top);
}

PLAYER_EXPORT PlayerBitmap* Capture() { return PlayerControl ? PlayerControl->Capture() : nullptr; }

PLAYER_EXPORT const char16_t* GetVersion() { return player_api::kVersion; }

PLAYER_EXPORT void setEvent_ChangeStatus(void* Code, void* Data)
{
    if (!PlayerControl)
        return;
    auto fn = reinterpret_cast<PlayerStateEvent>(Code);
    PlayerControl->SetOnPlayState(fn ? TOnChangeState([fn, Data](int v) { fn(Data, v); }) : TOnChangeState());
}

PLAYER_EXPORT void setEvent_ChangePosition(void* Code, void* Data)
{
    if (!PlayerControl)
        return;
    auto fn = reinterpret_cast<PlayerPositionEvent>(Code);
    PlayerControl->SetOnPosition(
        fn ? TOnChangePosition([fn, Data](int64_t v, int64_t m) { fn(Data, v, m); }) : TOnChangePosition());
}

PLAYER_EXPORT void setEvent_OpenFile(void* Code, void* Data)
{
    if (!PlayerControl)
        return;
    auto fn = reinterpret_cast<PlayerOpenFileEvent>(Code);
    PlayerControl->SetOnOpenFile(
        fn ? TOnOpenFile([fn, Data](int64_t d, int w, int h) { fn(Data, d, w, h); }) : TOnOpenFile());
}

PLAYER_EXPORT void setEvent_OpenFailed(void* Code, void* Data)
{
    if (!PlayerControl)
        return;
    auto fn = reinterpret_cast<PlayerOpenFailedEvent>(Code);
    PlayerControl->SetOnOpenFailed(fn ? TOnOpenFailed([fn, Data](const std::string& name) {
        const std::u16string text = plat::core::utf8ToUtf16(name);
        fn(Data, text.c_str());
    })
                                      : TOnOpenFailed());
}
