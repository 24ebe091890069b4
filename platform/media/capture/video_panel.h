#pragma once
// The window of a camera control and the two renderers that show frames in it. Frames arrive on
// the streaming thread, are kept as the newest frame under a lock, and reach the screen on the
// GUI thread; the streaming thread never paints.
//
// VideoPanel: a native child window with a background colour, mouse and wheel hooks, and the
// windowless renderer painted inside it. ClassicRenderer: a child window of its own placed over
// the panel, whose mouse messages are drained to the panel with child-relative positions.
// FullScreenHost: a black, frameless, stay-on-top window on the monitor of a given panel, with a
// 42 x 42 exit button in its top-right corner.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/geometry.h"
#include "platform/media/capture/graph.h"

namespace plat::capture {

enum class MouseButton : uint8_t { Left, Right, Middle };
// Shift state bits.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kLeft = 8, kRight = 16, kMiddle = 32;

struct PanelHooks {
    std::function<void(MouseButton, int shift, int x, int y)> mouseDown;
    std::function<void(int shift, int x, int y)> mouseMove;
    std::function<void(MouseButton, int shift, int x, int y)> mouseUp;
    std::function<void(int delta)> wheel;
};

class WindowlessRenderer;

class VideoPanel {
public:
    VideoPanel();
    ~VideoPanel();
    VideoPanel(const VideoPanel&) = delete;
    VideoPanel& operator=(const VideoPanel&) = delete;

    // The native widget (a QWidget*) for hosts that place it; parent may be another native widget.
    void* nativeWidget() const;
    void setNativeParent(void* parentWidget);
    void* nativeParent() const;
    // Fills its parent's client area and follows its size.
    void setFillParent(bool on);

    void setBounds(int x, int y, int w, int h);
    gfx::IntRect bounds() const;          // in the parent
    int clientWidth() const;
    int clientHeight() const;
    void setVisible(bool on);
    void setFocus();
    void setColor(gfx::Color32 c);
    gfx::Color32 color() const;
    void repaint();                       // schedules a repaint

    PanelHooks hooks;
    // Also sent from a classic renderer child: same handlers, child-relative positions.
    void deliverMouseDown(MouseButton b, int shift, int x, int y);
    void deliverMouseMove(int shift, int x, int y);
    void deliverMouseUp(MouseButton b, int shift, int x, int y);
    void deliverWheel(int delta);

    // The visible picture of the panel (children included).
    gfx::Bitmap grab() const;

    // Keeps the picture shown now while the camera's chain is rebuilt: until holdPicture(false),
    // paints show the last camera picture instead of the colour or a renderer that has no frame
    // yet (no black frame between two pictures). Without a camera picture shown before, or once
    // the panel's size changed, paints go on as ever.
    void holdPicture(bool on);
    // Ends the hold at the windowless renderer's first frame (at once without such a renderer):
    // the new picture replaces the old one with nothing in between.
    void releasePictureAtFrame();
    bool holdingPicture() const;

    // The windowless renderer painting in this panel (set by the renderer itself).
    void attachRenderer(WindowlessRenderer* r);
    WindowlessRenderer* renderer() const { return windowless; }

    struct Impl;
    Impl* impl() const { return d.get(); }

private:
    std::unique_ptr<Impl> d;
    WindowlessRenderer* windowless = nullptr;
};

// The newest frame of a renderer: packed BGR24 (bottom-up when the type says so), the whole frame
// or the part of it that view tells.
struct FrameSlot {
    std::mutex lock;
    std::vector<uint8_t> data;
    int width = 0, height = 0;             // of the data
    int frameWidth = 0, frameHeight = 0;   // of the whole frame
    FrameView view;                         // empty: the data is the whole frame
    double time = 0;                        // the frame's time
    bool bottomUp = true;
    std::atomic<bool> updatePending{false};
    std::atomic<uint64_t> frames{0};
    // Keeps the frame as the newest (its vector taken when the sample offers it); false when short.
    bool store(const MediaType& t, Sample& s);
};

// Renderer input types: packed BGR24 of either row order, and BGRA32.
bool rendererAccepts(const MediaType& t);

// Nearest-neighbour scale of a packed BGR24 picture into ARGB32 (opaque), optionally mirrored.
// The source pixel of destination pixel i of n is floor((i + 0.5) * m / n).
// With a view, the picture is only the view's part of a frame of the view's scaled size, and it
// is that frame that is scaled (pixels outside the part repeat its edge).
void scaleBgrToArgb(const uint8_t* src, int sw, int sh, bool bottomUp, uint32_t* dst, int dw, int dh,
                    int dstStridePixels, bool mirrorX, bool mirrorY, const FrameView* view = nullptr);

// Normalised rectangle of the mixer output (left may exceed right: mirrored).
struct NormRect {
    float left = 0.f, top = 0.f, right = 1.f, bottom = 1.f;
    bool operator==(const NormRect&) const = default;
};

class WindowlessRenderer : public Filter, public ShownAreaSource {
public:
    WindowlessRenderer();
    ~WindowlessRenderer() override;

    // windowless control
    Result setBorderColor(gfx::Color32 c);
    Result setLetterBox(bool on);
    Result setClippingWindow(VideoPanel* panel);
    Result setVideoPosition(const gfx::IntRect& src, const gfx::IntRect& dst);
    gfx::IntRect destination() const { return dst; }
    // mixer
    Result getOutputRect(int stream, NormRect& r) const;
    Result setOutputRect(int stream, const NormRect& r);
    // mixer bitmap: drawn over the picture at alpha, pixels of colourKey transparent
    Result setAlphaBitmap(const gfx::Bitmap& bmp, const gfx::IntRect& srcRect, const NormRect& dstNorm,
                          float alpha, gfx::Color32 colourKey);

    bool acceptsInput(const Pin& in, const MediaType& t) override;
    void receive(Pin& in, Sample& s) override;
    uint64_t framesReceived() const { return slot.frames.load(); }
    bool hasFrame() const { return slot.frames.load() > 0; }
    // The time of the frame shown now; false without one.
    bool shownFrameTime(double& time);
    // The part of the frame that is kept (empty view: the whole frame).
    FrameView shownView();

    // On: a decoder in front is told to decode only what is shown (the part that can be seen, at
    // the shown scale); for a renderer whose frames nobody else needs whole. Off at creation.
    void setDecodeShownOnly(bool on);
    bool shownArea(int frameWidth, int frameHeight, ShownArea& area) override;
    // The size of the panel the picture is shown in (GUI thread; also taken at each paint).
    void notePanelSize(int w, int h);

    // Paints into a panel-sized ARGB32 picture (GUI thread): every pixel of paintedArea(). With an
    // origin, the w x h pixels are the part of the panel whose top-left corner is (originX, originY).
    void paint(uint32_t* argb, int w, int h, int stridePixels, int originX = 0, int originY = 0);
    gfx::IntRect paintedArea(int w, int h) const;

private:
    // The picture's place inside dst for a frame of that size (letter-boxed or filling dst).
    gfx::IntRect pictureRect(int frameWidth, int frameHeight) const;
    FrameSlot slot;
    VideoPanel* panel = nullptr;
    // What the decoder's threads read of the placement (written on the GUI thread under it).
    mutable std::mutex geometry;
    std::atomic<bool> shownOnly{false};
    int panelWidth = 0, panelHeight = 0;
    gfx::Color32 border = gfx::kBlack;
    bool letterBox = false;
    gfx::IntRect src, dst;
    NormRect out;
    gfx::Bitmap overlay;
    NormRect overlayDst;
    float overlayAlpha = 0.f;
    gfx::Color32 overlayKey = 0;
    bool hasOverlay = false;
    std::vector<uint32_t> scaled;
};

// Whether a windowless renderer can be made (a test switch turns it off).
bool windowlessRendererAvailable();
void setWindowlessRendererAvailable(bool on);

class ClassicRenderer : public Filter {
public:
    ClassicRenderer();
    ~ClassicRenderer() override;
    // video window
    Result setOwner(VideoPanel* owner);         // nullptr: none (hides and drops the window)
    Result setMessageDrain(VideoPanel* drain);
    Result setWindowStyle(uint32_t style);
    Result setWindowPosition(int x, int y, int w, int h);
    Result setVisible(bool on);
    bool hasWindow() const;
    gfx::IntRect windowRect() const;
    // The part of the window, in its own coordinates, that its last paint filled (only what its
    // parent lets be seen).
    gfx::IntRect lastPaintedRect() const;

    bool acceptsInput(const Pin& in, const MediaType& t) override;
    void receive(Pin& in, Sample& s) override;
    uint64_t framesReceived() const { return slot.frames.load(); }
    // A copy of the frame shown now, as it came in; false without one.
    bool copyShownFrame(std::vector<uint8_t>& frame);

    struct Impl;

private:
    FrameSlot slot;
    std::unique_ptr<Impl> d;
};

class FullScreenHost {
public:
    // A black frameless window on the monitor nearest to near (a native widget or nullptr).
    FullScreenHost(void* nearWidget, const gfx::Bitmap* exitPicture);
    ~FullScreenHost();
    void* panelWidget() const;          // the panel that fills the window
    void show();
    gfx::IntRect geometry() const;
    std::function<void()> onExit;       // exit button clicked or window closed
    void clickExit();                   // as a click on the button (tests)

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

}  // namespace plat::capture
