/*
 * Binds the media player library at run time and passes its events on as std::function members.
 * The constructor loads the library, InitPlayer creates the video window and registers the static
 * relays with this object as their data, and the destructor undoes both. Each call goes through a
 * function pointer in FDLL that is tested first, so a missing library or export turns it into a
 * no-op or a neutral result. Text crosses the border as UTF-16 and is UTF-8 on this side.
 */
#include "app/u_CustomFFMpegPlayer.h"

#include <cstdlib>

#include "platform/core/text.h"

namespace {
// Being local to the function, the string is built on first use, whatever the order in which other
// static objects start.
std::string& LibraryFileSetting()
{
    static std::string file;
    return file;
}
} // namespace

// Affects players constructed afterwards; one that exists has already loaded its library.
void SetPlayerLibraryFile(const std::string& AbsolutePath) { LibraryFileSetting() = AbsolutePath; }

std::string PlayerLibraryFile()
{
    const std::string& f = LibraryFileSetting();
    return f.empty() ? PlayerLibrary::defaultPath() : f;
}

TCustomFFMpegPlayer::TCustomFFMpegPlayer(plat::ui::Form*) { LoadPlayerDll(); }

// The two handlers are emptied before Stop(), so that a state or position event raised by stopping
// does not run the owner's code during destruction.
TCustomFFMpegPlayer::~TCustomFFMpegPlayer()
{
    OnPlayState = nullptr;
    OnPosition = nullptr;
    Stop();
    UnloadPlayerDll();
}

void TCustomFFMpegPlayer::LoadPlayerDll()
{
    // A missing or unloadable file leaves every export unbound: the binding stays inert.
    try {
        FDLL.load(PlayerLibraryFile());
    } catch (...) {
        // Puts FDLL back to the unloaded state after a load that broke off, so Loaded() gives
        // false and construction still succeeds.
        FDLL.unload();
    }
}

// The order matters: the exports can be called only while the library is loaded, so the relays are
// cleared and Release runs before unload(). FPlayerHandle is emptied because the window it points
// to belongs to the library.
void TCustomFFMpegPlayer::UnloadPlayerDll()
{
    if (!FDLL.loaded())
        return;
    // No event may reach this object once it is gone.
    for (auto set : {FDLL.setEvent_ChangeStatus, FDLL.setEvent_ChangePosition, FDLL.setEvent_OpenFile,
                     FDLL.setEvent_OpenFailed})
        if (set)
            set(nullptr, nullptr);
    if (FDLL.Release)
        FDLL.Release();
    FPlayerHandle = nullptr;
    FDLL.unload();
}

// Without the Create export nothing is registered and PlayerHandle() stays null. The relays are
// set after Create, with this object's address as their data, which is one reason the class cannot
// be copied or moved.
void TCustomFFMpegPlayer::InitPlayer(QWidget* AHandle, const std::string& APath)
{
    if (!FDLL.Create)
        return;
    FPlayerHandle = static_cast<QWidget*>(FDLL.Create(AHandle, plat::core::utf8ToUtf16(APath).c_str()));
    if (FDLL.setEvent_ChangeStatus)
        FDLL.setEvent_ChangeStatus(reinterpret_cast<void*>(&DoChangePlayState), this);
    if (FDLL.setEvent_ChangePosition)
        FDLL.setEvent_ChangePosition(reinterpret_cast<void*>(&DoChangePlayPosition), this);
    if (FDLL.setEvent_OpenFile)
        FDLL.setEvent_OpenFile(reinterpret_cast<void*>(&DoOpenFile), this);
    if (FDLL.setEvent_OpenFailed)
        FDLL.setEvent_OpenFailed(reinterpret_cast<void*>(&DoOpenFailed), this);
}

// The relays are static because the library takes plain function pointers; Data brings back the
// object given to InitPlayer. The handler is looked up at each event, so it can be replaced at any
// time.
void TCustomFFMpegPlayer::DoChangePlayState(void* Data, int32_t Value)
{
    auto* self = static_cast<TCustomFFMpegPlayer*>(Data);
    if (self && self->OnPlayState)
        self->OnPlayState(Value);
}

void TCustomFFMpegPlayer::DoChangePlayPosition(void* Data, int64_t Value, int64_t Max)
{
    auto* self = static_cast<TCustomFFMpegPlayer*>(Data);
    if (self && self->OnPosition)
        self->OnPosition(Value, Max);
}

void TCustomFFMpegPlayer::DoOpenFile(void* Data, int64_t Duration, int32_t Width, int32_t Height)
{
    auto* self = static_cast<TCustomFFMpegPlayer*>(Data);
    if (self && self->OnOpenFile)
        self->OnOpenFile(Duration, Width, Height);
}

void TCustomFFMpegPlayer::DoOpenFailed(void* Data, const char16_t* FileName)
{
    auto* self = static_cast<TCustomFFMpegPlayer*>(Data);
    // A null name still raises the event, with an empty string.
    if (self && self->OnOpenFailed)
        self->OnOpenFailed(FileName ? plat::core::utf16ToUtf8(FileName) : std::string());
}

namespace {
// Takes its arguments by value and drops any result, which suits the commands below; the getters
// test their pointers themselves because they need a fallback value.
template <class F, class... A>
void CallIf(F f, A... a)
{
    if (f)
        f(a...);
}
} // namespace

void TCustomFFMpegPlayer::Play() { CallIf(FDLL.Play); }
void TCustomFFMpegPlayer::Pause() { CallIf(FDLL.Pause); }
void TCustomFFMpegPlayer::Stop() { CallIf(FDLL.Stop); }
void TCustomFFMpegPlayer::rewind() { CallIf(FDLL.Rewind); }
void TCustomFFMpegPlayer::forward() { CallIf(FDLL.Forward); }
void TCustomFFMpegPlayer::UpdateScreen() { CallIf(FDLL.UpdateScreen); }
void TCustomFFMpegPlayer::seek(float AValue, float AMax) { CallIf(FDLL.setSeek, AValue, AMax); }
void TCustomFFMpegPlayer::SetVisible(bool Value) { CallIf(FDLL.setVisible, Value); }
void TCustomFFMpegPlayer::SetVolume(int Value) { CallIf(FDLL.setAudioVolume, int32_t(Value)); }

void TCustomFFMpegPlayer::setBounds(int Left, int Top, int Right, int Bottom)
{
    CallIf(FDLL.setBounds, PlayerRect{Left, Top, Right, Bottom});
}

void TCustomFFMpegPlayer::SetFilename(const std::string& Value)
{
    // Tested by hand so that the name is converted only when there is an export to take it; the
    // temporary UTF-16 string lasts until the call returns.
    if (FDLL.setFilename)
        FDLL.setFilename(plat::core::utf8ToUtf16(Value).c_str());
}

std::string TCustomFFMpegPlayer::Version() const
{
    const char16_t* v = FDLL.GetVersion ? FDLL.GetVersion() : nullptr;
    return v ? plat::core::utf16ToUtf8(v) : std::string();
}

std::string TCustomFFMpegPlayer::Filename() const
{
    const char16_t* n = FDLL.getFilename ? FDLL.getFilename() : nullptr;
    return n ? plat::core::utf16ToUtf8(n) : std::string();
}

bool TCustomFFMpegPlayer::Visible() const { return FDLL.getVisible && FDLL.getVisible(); }
bool TCustomFFMpegPlayer::Playing() const { return FDLL.Playing && FDLL.Playing(); }
int TCustomFFMpegPlayer::Volume() const { return FDLL.getAudioVolume ? FDLL.getAudioVolume() : 0; }
int64_t TCustomFFMpegPlayer::PlayTime() const { return FDLL.getPlayTime ? FDLL.getPlayTime() : 0; }
int64_t TCustomFFMpegPlayer::MaxTime() const { return FDLL.getTotalTime ? FDLL.getTotalTime() : 0; }

// Copies the library's frame into a bitmap of this program. An absent export, a null frame or
// unusable dimensions give an empty bitmap.
plat::gfx::Bitmap TCustomFFMpegPlayer::Capture()
{
    plat::gfx::Bitmap out;
    PlayerBitmap* frame = FDLL.Capture ? FDLL.Capture() : nullptr;
    if (!frame)
        return out;
    // The block is ours: copy its pixels and free it once, whatever the copy does.
    struct Free {
        PlayerBitmap* p;
        ~Free() { std::free(p); }
    } guard{frame};
    const int w = frame->width, h = frame->height, stride = frame->stride;
    // A pixel takes four bytes, so a frame 640 wide needs a stride of at least 2560. A smaller or
    // negative stride would make the loop read outside its row.
    if (w <= 0 || h <= 0 || stride < w * 4)
        return out;
    out = plat::gfx::Bitmap(w, h);
    const uint8_t* src = playerBitmapPixels(frame);
    for (int y = 0; y < h; ++y) {
        // Source rows step by the stride, which may include padding, while the target rows are
        // exactly w pixels. The casts to size_t come before the multiplication, so large frames do
        // not overflow an int.
        const uint8_t* row = src + size_t(y) * size_t(stride);
        uint32_t* dst = out.bits() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = row + x * 4;
            // The bytes lie in memory as blue, green, red, alpha, and argb() takes them the other
            // way round.
            dst[x] = plat::gfx::argb(p[3], p[2], p[1], p[0]);
        }
    }
    return out;
}
