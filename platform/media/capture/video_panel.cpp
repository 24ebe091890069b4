#include "platform/media/capture/video_panel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <QWidget>
#include <tmmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/core/dispatcher.h"
#include "platform/gfx/qimage_view.h"

namespace plat::capture {

namespace {

MouseButton buttonOf(Qt::MouseButton b) {
    return b == Qt::RightButton ? MouseButton::Right : b == Qt::MiddleButton ? MouseButton::Middle : MouseButton::Left;
}

int shiftOf(const QMouseEvent* e) {
    int s = 0;
    const auto m = e->modifiers();
    if (m & Qt::ShiftModifier) s |= kShift;
    if (m & Qt::AltModifier) s |= kAlt;
    if (m & Qt::ControlModifier) s |= kCtrl;
    if (e->buttons() & Qt::LeftButton) s |= kLeft;
    if (e->buttons() & Qt::RightButton) s |= kRight;
    if (e->buttons() & Qt::MiddleButton) s |= kMiddle;
    return s;
}

// Forwards mouse events of a widget to a panel's handlers, positions relative to the widget.
template <class Base>
class MouseForwarder : public Base {
public:
    using Base::Base;
    VideoPanel* target = nullptr;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (target) target->deliverMouseDown(buttonOf(e->button()), shiftOf(e), int(e->position().x()), int(e->position().y()));
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (target) target->deliverMouseMove(shiftOf(e), int(e->position().x()), int(e->position().y()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (target) target->deliverMouseUp(buttonOf(e->button()), shiftOf(e), int(e->position().x()), int(e->position().y()));
    }
    void wheelEvent(QWheelEvent* e) override {
        if (target) target->deliverWheel(e->angleDelta().y());
        e->accept();
    }
};

// n packed BGR pixels to opaque ARGB32, in order or (reversed) the last source pixel first.
// Sixteen pixels are three loads, four shuffles and four stores. Streaming stores write around
// the cache: for a picture larger than the cache they spare the read of each target line that an
// ordinary store makes before writing it, a third of the memory traffic.
template <bool Stream>
__attribute__((target("ssse3"))) void bgrRunSsse3(const uint8_t* s, uint32_t* d, int n, bool reversed) {
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    auto one = [&](int k) {
        const uint8_t* p = s + size_t(reversed ? n - 1 - k : k) * 3;
        d[k] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    int k = 0;
    // Streaming stores take 16-byte aligned addresses: the pixels before the first such one go singly.
    if (Stream)
        for (; k < n && (reinterpret_cast<uintptr_t>(d + k) & 15) != 0; ++k) one(k);
    for (; k + 16 <= n; k += 16) {
        // Reversed: output pixels k .. k+15 are source pixels n-1-k down to n-16-k.
        const uint8_t* p = s + size_t(reversed ? n - 16 - k : k) * 3;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        __m128i q[4] = {a, _mm_alignr_epi8(b, a, 12), _mm_alignr_epi8(c, b, 8), _mm_srli_si128(c, 4)};
        for (__m128i& v : q) v = _mm_or_si128(_mm_shuffle_epi8(v, spread), alpha);
        for (int r = 0; r < 4; ++r) {
            const __m128i v = reversed ? _mm_shuffle_epi32(q[3 - r], 0x1B) : q[r];
            auto* at = reinterpret_cast<__m128i*>(d + k + 4 * r);
            if (Stream)
                _mm_stream_si128(at, v);
            else
                _mm_storeu_si128(at, v);
        }
    }
    for (; k < n; ++k) one(k);
}

bool hasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// Scales the visible part of a picture placed at full size dw x dh with its top-left corner at
// (ox, oy) of an ARGB32 target of tw x th pixels. The picture is sw x sh pixels, or, with a view,
// the view's part (sw x sh pixels) of a frame of the view's scaled size.
void scaleInto(const uint8_t* src, int sw, int sh, bool bottomUp, int ox, int oy, int dw, int dh,
               uint32_t* dst, int tw, int th, int stride, bool mirrorX, bool mirrorY,
               const FrameView* view = nullptr) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    const bool part = view && view->partOfFrame();
    // The frame scaled (fw x fh) and where the picture lies in it.
    const int fw = part ? view->scaledWidth : sw, fh = part ? view->scaledHeight : sh;
    const int px = part ? view->left : 0, py = part ? view->top : 0;
    const int x0 = std::max(0, ox), x1 = std::min(tw, ox + dw);
    const int y0 = std::max(0, oy), y1 = std::min(th, oy + dh);
    if (x0 >= x1 || y0 >= y1) return;
    const int n = x1 - x0;
    // At the picture's own width (zoom 100 %) a row is a run of neighbouring pixels, when the
    // picture holds all of them.
    const int first = mirrorX ? dw - 1 - (x1 - 1 - ox) : x0 - ox;   // leftmost frame column shown
    const bool run = dw == fw && first >= px && first + n <= px + sw && hasSsse3();
    // Otherwise each shown column's source byte offset, worked out once per frame (in room kept
    // by the painting thread: no allocation per frame).
    thread_local std::vector<int> xs;
    xs.resize(run ? 0 : size_t(n));
    for (int x = x0; x < x1 && !run; ++x) {
        int i = x - ox;
        if (mirrorX) i = dw - 1 - i;
        const int c = int((int64_t(i) * 2 + 1) * fw / (int64_t(dw) * 2)) - px;
        xs[size_t(x - x0)] = std::clamp(c, 0, sw - 1) * 3;
    }
    static_assert(std::endian::native == std::endian::little, "blue is the load's low byte");
    const size_t row = size_t(sw) * 3;
    const uint8_t* end = src + row * size_t(sh);
    const int* xo = xs.data();
    // A shown area larger than this no longer stays in the cache until it is painted: it is
    // written around the cache.
    constexpr size_t kStreamBytes = size_t(8) << 20;
    const bool stream = run && size_t(n) * size_t(y1 - y0) * 4 > kStreamBytes;
    // Source rows are read in the order they lie in memory (a picture's rows are stored bottom
    // row first unless it is shown upside down): a frame read from its last row to its first is
    // read at little more than half the speed.
    const bool upward = bottomUp != mirrorY;
    for (int step = 0; step < y1 - y0; ++step) {
        const int y = upward ? y1 - 1 - step : y0 + step;
        int j = y - oy;
        if (mirrorY) j = dh - 1 - j;
        int sy = std::clamp(int((int64_t(j) * 2 + 1) * fh / (int64_t(dh) * 2)) - py, 0, sh - 1);
        if (bottomUp) sy = sh - 1 - sy;
        const uint8_t* s = src + size_t(sy) * row;
        uint32_t* d = dst + size_t(y) * stride + x0;
        if (run) {
            if (stream)
                bgrRunSsse3<true>(s + size_t(first - px) * 3, d, n, mirrorX);
            else
                bgrRunSsse3<false>(s + size_t(first - px) * 3, d, n, mirrorX);
            continue;
        }
        // A pixel is one four-byte load (blue, green, red and the next pixel's blue, which the
        // opaque alpha replaces); only in the buffer's last row may that fourth byte lie past its
        // end, and there pixels are read byte by byte.
        if (s + row < end) {
            for (int k = 0; k < n; ++k) {
                uint32_t v;
                std::memcpy(&v, s + xo[k], 4);
                d[k] = 0xFF000000u | v;
            }
        } else {
            for (int k = 0; k < n; ++k) {
                const uint8_t* p = s + xo[k];
                d[k] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
        }
    }
    // Streamed pixels are seen by other threads (the painter's helpers) only after a fence.
    if (stream) _mm_sfence();
}

// The picture a widget paints each frame, made anew only when its size changes. Opaque pixels:
// the format the screen takes without blending or converting.
QImage& reusedImage(QImage& img, QSize size) {
    if (img.size() != size) img = QImage(size, QImage::Format_RGB32);
    return img;
}

void fillRect(uint32_t* dst, int tw, int th, int stride, gfx::IntRect r, uint32_t c) {
    r = r.intersected({0, 0, tw, th});
    for (int y = r.top; y < r.bottom; ++y) std::fill(dst + size_t(y) * stride + r.left, dst + size_t(y) * stride + r.right, c);
}

// Fills the part of outer that lies outside inner: the bands a picture leaves free, so that each
// pixel is written once.
void fillAround(uint32_t* dst, int tw, int th, int stride, gfx::IntRect outer, gfx::IntRect inner, uint32_t c) {
    inner = inner.intersected(outer);
    if (inner.empty()) {
        fillRect(dst, tw, th, stride, outer, c);
        return;
    }
    fillRect(dst, tw, th, stride, {outer.left, outer.top, outer.right, inner.top}, c);
    fillRect(dst, tw, th, stride, {outer.left, inner.bottom, outer.right, outer.bottom}, c);
    fillRect(dst, tw, th, stride, {outer.left, inner.top, inner.left, inner.bottom}, c);
    fillRect(dst, tw, th, stride, {inner.right, inner.top, outer.right, inner.bottom}, c);
}

std::atomic<bool>& windowlessAvailable() {
    static std::atomic<bool> on{true};
    return on;
}

}  // namespace

void scaleBgrToArgb(const uint8_t* src, int sw, int sh, bool bottomUp, uint32_t* dst, int dw, int dh,
                    int stride, bool mirrorX, bool mirrorY, const FrameView* view) {
    scaleInto(src, sw, sh, bottomUp, 0, 0, dw, dh, dst, dw, dh, stride, mirrorX, mirrorY, view);
}

bool windowlessRendererAvailable() { return windowlessAvailable().load(); }
void setWindowlessRendererAvailable(bool on) { windowlessAvailable() = on; }

// ---- the panel ----

class PanelWidget : public MouseForwarder<QWidget> {
public:
    using MouseForwarder<QWidget>::MouseForwarder;
    VideoPanel* panel = nullptr;
    gfx::Color32 colour = gfx::kBlack;
    bool fillParent = false;
    // The hold of the last picture (until its end, or until the renderer's first frame), and
    // whether the kept image holds a camera picture.
    bool hold = false;
    bool holdToFrame = false;
    bool pictureShown = false;

protected:
    void paintEvent(QPaintEvent* e) override {
        WindowlessRenderer* r = panel ? panel->renderer() : nullptr;
        if (r) r->notePanelSize(width(), height());
        const bool live = r && r->hasFrame();
        if (holdToFrame && (live || !r)) holdToFrame = false;
        QPainter painter(this);
        if ((hold || holdToFrame) && pictureShown && picture.size() == size()) {
            painter.drawImage(0, 0, picture);
            return;
        }
        pictureShown = live;
        if (paintInPlace(painter, e->region())) return;
        QImage& img = reusedImage(picture, size());
        if (img.isNull()) return;
        paintArea(reinterpret_cast<uint32_t*>(img.bits()), int(img.bytesPerLine() / 4), rect());
        painter.drawImage(0, 0, img);
    }

public:
    // Keeps the picture on screen now for a hold (the in-place painting leaves no copy of it).
    void keepShownPicture() {
        WindowlessRenderer* r = panel ? panel->renderer() : nullptr;
        pictureShown = r && r->hasFrame();
        if (!pictureShown) return;
        QImage& img = reusedImage(picture, size());
        if (img.isNull()) {
            pictureShown = false;
            return;
        }
        paintArea(reinterpret_cast<uint32_t*>(img.bits()), int(img.bytesPerLine() / 4), rect());
    }

protected:
    // Paints the widget's area `area` into pixels whose first one is the area's top-left corner.
    void paintArea(uint32_t* px, int stride, const QRect& area) {
        const int w = area.width(), h = area.height(), ox = area.left(), oy = area.top();
        WindowlessRenderer* r = panel ? panel->renderer() : nullptr;
        // The panel's colour only where the renderer paints nothing: each pixel is written once.
        gfx::IntRect pic = r ? r->paintedArea(width(), height()) : gfx::IntRect{};
        pic = {pic.left - ox, pic.top - oy, pic.right - ox, pic.bottom - oy};
        fillAround(px, w, h, stride, {0, 0, w, h}, pic, gfx::opaque(colour));
        if (r) r->paint(px, w, h, stride, ox, oy);
    }

    // Where the painter draws into a plain 32-bit picture at the widget's own scale (the window's
    // backing store), the panel is painted straight into it, only inside the region to paint:
    // a copy of the whole panel each frame saved. False where it cannot be (then nothing is drawn).
    bool paintInPlace(QPainter& painter, const QRegion& region) {
        QPaintEngine* engine = painter.paintEngine();
        if (!engine || engine->type() != QPaintEngine::Raster) return false;
        QPaintDevice* device = engine->paintDevice();
        if (!device || device->devType() != QInternal::Image) return false;
        auto* img = static_cast<QImage*>(device);
        // A picture shared with another QImage would be copied by the first write, away from the
        // painter's pixels.
        if (!img->isDetached()) return false;
        const auto f = img->format();
        if ((f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied) ||
            img->devicePixelRatio() != 1.0 || devicePixelRatio() != 1.0)
            return false;
        const QTransform t = painter.deviceTransform();
        if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
            return false;
        const QPoint at(int(t.dx()), int(t.dy()));   // the widget's origin in the picture
        uchar* bits = img->bits();
        const int stride = int(img->bytesPerLine() / 4);
        const QRect inPicture = img->rect().translated(-at);
        for (const QRect& part : region) {
            const QRect r = part.intersected(rect()).intersected(inPicture);
            if (r.isEmpty()) continue;
            auto* px = reinterpret_cast<uint32_t*>(bits + size_t(r.top() + at.y()) * img->bytesPerLine()) + r.left() + at.x();
            paintArea(px, stride, r);
        }
        return true;
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ParentChange && fillParent && parentWidget()) setGeometry(parentWidget()->rect());
        return MouseForwarder<QWidget>::event(e);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (fillParent && o == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }

private:
    QImage picture;
};

struct VideoPanel::Impl {
    PanelWidget* w = nullptr;
};

VideoPanel::VideoPanel() : d(std::make_unique<Impl>()) {
    d->w = new PanelWidget();
    d->w->panel = this;
    d->w->target = this;
    d->w->setAttribute(Qt::WA_OpaquePaintEvent);
    d->w->setMouseTracking(true);
    d->w->setFocusPolicy(Qt::StrongFocus);
    d->w->resize(320, 240);
}

VideoPanel::~VideoPanel() {
    if (windowless) windowless->setClippingWindow(nullptr);
    delete d->w;   // takes any child windows with it
}

void* VideoPanel::nativeWidget() const { return d->w; }

void VideoPanel::setNativeParent(void* parent) {
    auto* p = static_cast<QWidget*>(parent);
    if (QWidget* old = d->w->parentWidget()) old->removeEventFilter(d->w);
    const bool visible = !d->w->isHidden();
    d->w->setParent(p);
    if (p) {
        p->installEventFilter(d->w);
        if (d->w->fillParent) d->w->setGeometry(p->rect());
    }
    if (visible) d->w->show();
}

void* VideoPanel::nativeParent() const { return d->w->parentWidget(); }

void VideoPanel::setFillParent(bool on) {
    d->w->fillParent = on;
    if (on && d->w->parentWidget()) d->w->setGeometry(d->w->parentWidget()->rect());
}

void VideoPanel::setBounds(int x, int y, int w, int h) { d->w->setGeometry(x, y, w, h); }
gfx::IntRect VideoPanel::bounds() const {
    QRect r = d->w->geometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
int VideoPanel::clientWidth() const { return d->w->width(); }
int VideoPanel::clientHeight() const { return d->w->height(); }
void VideoPanel::setVisible(bool on) { d->w->setVisible(on); }
void VideoPanel::setFocus() { d->w->setFocus(Qt::OtherFocusReason); }
void VideoPanel::setColor(gfx::Color32 c) {
    d->w->colour = c;
    d->w->update();
}
gfx::Color32 VideoPanel::color() const { return d->w->colour; }
void VideoPanel::repaint() { d->w->update(); }

void VideoPanel::deliverMouseDown(MouseButton b, int s, int x, int y) { if (hooks.mouseDown) hooks.mouseDown(b, s, x, y); }
void VideoPanel::deliverMouseMove(int s, int x, int y) { if (hooks.mouseMove) hooks.mouseMove(s, x, y); }
void VideoPanel::deliverMouseUp(MouseButton b, int s, int x, int y) { if (hooks.mouseUp) hooks.mouseUp(b, s, x, y); }
void VideoPanel::deliverWheel(int delta) { if (hooks.wheel) hooks.wheel(delta); }

gfx::Bitmap VideoPanel::grab() const { return gfx::fromQImage(d->w->grab().toImage()); }

void VideoPanel::attachRenderer(WindowlessRenderer* r) {
    windowless = r;
    d->w->update();
}

void VideoPanel::holdPicture(bool on) {
    if (on && !d->w->hold && !d->w->holdToFrame) d->w->keepShownPicture();
    d->w->hold = on;
    d->w->holdToFrame = false;
    d->w->update();
}

void VideoPanel::releasePictureAtFrame() {
    d->w->holdToFrame = d->w->hold;
    d->w->hold = false;
    d->w->update();
}

bool VideoPanel::holdingPicture() const { return d->w->hold || d->w->holdToFrame; }

// ---- frames ----

bool rendererAccepts(const MediaType& t) {
    if (!(t.majorType == major::video()) || t.formatType == FormatType::None) return false;
    if (t.bmi.width <= 0 || t.bmi.height == 0) return false;
    return (t.subType == subtype::RGB24() && t.bmi.bitCount == 24) ||
           (t.subType == subtype::RGB32() && t.bmi.bitCount == 32);
}

bool FrameSlot::store(const MediaType& t, Sample& s) {
    int w = t.bmi.width, h = std::abs(t.bmi.height);
    const int bpp = t.bmi.bitCount / 8;
    FrameView v;
    if (s.view && s.view->partOfFrame()) {
        // A part of the frame: packed BGR24 inside the scaled frame, which is no larger than the frame.
        v = *s.view;
        if (bpp != 3 || v.width <= 0 || v.height <= 0 || v.left < 0 || v.top < 0 || v.scaledWidth > w ||
            v.scaledHeight > h || v.left + v.width > v.scaledWidth || v.top + v.height > v.scaledHeight)
            return false;
        w = v.width;
        h = v.height;
    }
    const size_t need = size_t(w) * h * bpp;
    if (s.length < need) return false;
    std::lock_guard<std::mutex> g(lock);
    width = w;
    height = h;
    frameWidth = t.bmi.width;
    frameHeight = std::abs(t.bmi.height);
    view = v;
    time = s.time;
    bottomUp = t.bmi.height > 0;
    if (bpp == 3) {
        // The last stop of the frame: kept by taking the sender's vector when it is offered.
        takeFrame(s, need, data);
    } else {
        data.resize(size_t(w) * h * 3);
        for (size_t i = 0, n = size_t(w) * h; i < n; ++i) std::memcpy(&data[i * 3], s.data + i * 4, 3);
    }
    ++frames;
    return true;
}

// ---- windowless renderer ----

WindowlessRenderer::WindowlessRenderer() { addPin(PinDirection::Input, "Input0"); }

WindowlessRenderer::~WindowlessRenderer() {
    core::Dispatcher::main().cancelOwner(this);
    if (panel && panel->renderer() == this) panel->attachRenderer(nullptr);
}

Result WindowlessRenderer::setBorderColor(gfx::Color32 c) { border = c; return kOk; }
Result WindowlessRenderer::setLetterBox(bool on) {
    std::lock_guard<std::mutex> g(geometry);
    letterBox = on;
    return kOk;
}

Result WindowlessRenderer::setClippingWindow(VideoPanel* p) {
    if (panel && panel->renderer() == this) panel->attachRenderer(nullptr);
    panel = p;
    if (panel) {
        panel->attachRenderer(this);
        notePanelSize(panel->clientWidth(), panel->clientHeight());
    }
    return kOk;
}

Result WindowlessRenderer::setVideoPosition(const gfx::IntRect& s, const gfx::IntRect& d) {
    {
        std::lock_guard<std::mutex> g(geometry);
        src = s;
        dst = d;
    }
    if (panel) {
        notePanelSize(panel->clientWidth(), panel->clientHeight());
        panel->repaint();
    }
    return kOk;
}

Result WindowlessRenderer::getOutputRect(int stream, NormRect& r) const {
    if (stream != 0) return kInvalidArg;
    r = out;
    return kOk;
}

Result WindowlessRenderer::setOutputRect(int stream, const NormRect& r) {
    if (stream != 0) return kInvalidArg;
    {
        std::lock_guard<std::mutex> g(geometry);
        out = r;
    }
    if (panel) panel->repaint();
    return kOk;
}

Result WindowlessRenderer::setAlphaBitmap(const gfx::Bitmap& bmp, const gfx::IntRect& srcRect, const NormRect& d,
                                          float alpha, gfx::Color32 key) {
    overlay = bmp;
    (void)srcRect;
    overlayDst = d;
    overlayAlpha = std::clamp(alpha, 0.f, 1.f);
    overlayKey = key & 0x00FFFFFFu;
    hasOverlay = !bmp.empty();
    if (panel) panel->repaint();
    return kOk;
}

bool WindowlessRenderer::acceptsInput(const Pin&, const MediaType& t) { return rendererAccepts(t); }

void WindowlessRenderer::receive(Pin& in, Sample& s) {
    bool stored = false;
    if (!admit(s, [&] { stored = slot.store(in.mediaType(), s); }) || !stored) return;
    if (!slot.updatePending.exchange(true))
        core::Dispatcher::main().post([this] {
            slot.updatePending = false;
            if (panel) panel->repaint();
        }, this);
}

bool WindowlessRenderer::shownFrameTime(double& time) {
    std::lock_guard<std::mutex> g(slot.lock);
    if (slot.data.empty()) return false;
    time = slot.time;
    return true;
}

FrameView WindowlessRenderer::shownView() {
    std::lock_guard<std::mutex> g(slot.lock);
    return slot.view;
}

void WindowlessRenderer::setDecodeShownOnly(bool on) { shownOnly = on; }

void WindowlessRenderer::notePanelSize(int w, int h) {
    std::lock_guard<std::mutex> g(geometry);
    panelWidth = w;
    panelHeight = h;
}

gfx::IntRect WindowlessRenderer::pictureRect(int fw, int fh) const {
    const gfx::IntRect& d = dst;
    if (!letterBox || fw <= 0 || fh <= 0) return d;
    const double k = std::min(double(d.width()) / fw, double(d.height()) / fh);
    const int pw = int(std::lround(fw * k)), ph = int(std::lround(fh * k));
    gfx::IntRect pic{d.left + (d.width() - pw) / 2, d.top + (d.height() - ph) / 2, 0, 0};
    pic.right = pic.left + pw;
    pic.bottom = pic.top + ph;
    return pic;
}

bool WindowlessRenderer::shownArea(int fw, int fh, ShownArea& a) {
    if (!shownOnly) return false;
    std::lock_guard<std::mutex> g(geometry);
    const gfx::IntRect pic = pictureRect(fw, fh);
    if (pic.width() <= 0 || pic.height() <= 0 || panelWidth <= 0 || panelHeight <= 0) return false;
    gfx::IntRect seen = pic.intersected({0, 0, panelWidth, panelHeight});
    if (seen.empty()) seen = {pic.left, pic.top, pic.left + 1, pic.top + 1};   // nothing seen: the least
    a.shownWidth = pic.width();
    a.shownHeight = pic.height();
    a.width = seen.width();
    a.height = seen.height();
    // A mirrored picture shows the frame's other side there.
    a.left = out.left > out.right ? pic.right - seen.right : seen.left - pic.left;
    a.top = out.top > out.bottom ? pic.bottom - seen.bottom : seen.top - pic.top;
    return true;
}

gfx::IntRect WindowlessRenderer::paintedArea(int w, int h) const {
    return dst.empty() ? gfx::IntRect{} : dst.intersected({0, 0, w, h});
}

void WindowlessRenderer::paint(uint32_t* argb, int w, int h, int stride, int originX, int originY) {
    if (dst.empty()) return;
    const gfx::IntRect d{dst.left - originX, dst.top - originY, dst.right - originX, dst.bottom - originY};
    std::lock_guard<std::mutex> g(slot.lock);
    if (slot.data.empty()) {
        fillRect(argb, w, h, stride, d, gfx::opaque(border));
        return;
    }
    gfx::IntRect pic = pictureRect(slot.frameWidth, slot.frameHeight);
    pic = {pic.left - originX, pic.top - originY, pic.right - originX, pic.bottom - originY};
    if (letterBox) fillAround(argb, w, h, stride, d, pic, gfx::opaque(border));
    scaleInto(slot.data.data(), slot.width, slot.height, slot.bottomUp, pic.left, pic.top, pic.width(), pic.height(),
              argb, w, h, stride, out.left > out.right, out.top > out.bottom, &slot.view);
    if (!hasOverlay) return;
    const float a = overlayAlpha;
    const gfx::IntRect od{pic.left + int(pic.width() * std::min(overlayDst.left, overlayDst.right)),
                          pic.top + int(pic.height() * std::min(overlayDst.top, overlayDst.bottom)),
                          pic.left + int(pic.width() * std::max(overlayDst.left, overlayDst.right)),
                          pic.top + int(pic.height() * std::max(overlayDst.top, overlayDst.bottom))};
    const gfx::IntRect vis = od.intersected({0, 0, w, h});
    for (int y = vis.top; y < vis.bottom; ++y) {
        const int oy = int((int64_t(y - od.top) * 2 + 1) * overlay.height() / (int64_t(od.height()) * 2));
        const uint32_t* orow = overlay.row(oy);
        uint32_t* row = argb + size_t(y) * stride;
        for (int x = vis.left; x < vis.right; ++x) {
            const uint32_t o = orow[(int64_t(x - od.left) * 2 + 1) * overlay.width() / (int64_t(od.width()) * 2)];
            if ((o & 0x00FFFFFFu) == overlayKey) continue;
            uint32_t p = row[x], r = 0xFF000000u;
            for (int sh = 0; sh < 24; sh += 8) {
                const float c = float((p >> sh) & 255) * (1.f - a) + float((o >> sh) & 255) * a;
                r |= uint32_t(std::lround(c)) << sh;
            }
            row[x] = r;
        }
    }
}

// ---- classic renderer ----

class ChildWidget : public MouseForwarder<QWidget> {
public:
    using MouseForwarder<QWidget>::MouseForwarder;
    FrameSlot* slot = nullptr;

protected:
    void paintEvent(QPaintEvent* e) override {
        // Only the part that can be seen: a zoomed picture is many times the size of its parent.
        QRect vis = e->rect().intersected(rect());
        if (QWidget* p = parentWidget()) vis &= QRect(mapFromParent(QPoint(0, 0)), p->size());
        painted = vis;
        if (vis.isEmpty()) return;
        QImage& img = reusedImage(picture, vis.size());
        if (img.isNull()) return;
        // The picture is scaled to the whole window, so it covers every pixel of vis: black only
        // where there is no picture yet.
        bool drawn = false;
        if (slot) {
            std::lock_guard<std::mutex> g(slot->lock);
            if (!slot->data.empty() && slot->width > 0 && slot->height > 0) {
                scaleInto(slot->data.data(), slot->width, slot->height, slot->bottomUp, -vis.left(), -vis.top(),
                          width(), height(), reinterpret_cast<uint32_t*>(img.bits()), img.width(), img.height(),
                          int(img.bytesPerLine() / 4), false, false);
                drawn = true;
            }
        }
        if (!drawn) img.fill(Qt::black);
        QPainter(this).drawImage(vis.topLeft(), img);
    }

public:
    QRect painted;   // the part of the window the last paint filled

private:
    QImage picture;
};

struct ClassicRenderer::Impl {
    ChildWidget* child = nullptr;
    VideoPanel* owner = nullptr;
};

ClassicRenderer::ClassicRenderer() : d(std::make_unique<Impl>()) { addPin(PinDirection::Input, "Input"); }

ClassicRenderer::~ClassicRenderer() {
    core::Dispatcher::main().cancelOwner(this);
    setOwner(nullptr);
}

Result ClassicRenderer::setOwner(VideoPanel* owner) {
    if (d->child) {
        d->child->hide();
        d->child->slot = nullptr;
        d->child->target = nullptr;
        d->child->deleteLater();
        d->child = nullptr;
    }
    d->owner = owner;
    if (!owner) return kOk;
    d->child = new ChildWidget(static_cast<QWidget*>(owner->nativeWidget()));
    d->child->slot = &slot;
    d->child->setMouseTracking(true);
    d->child->setAttribute(Qt::WA_OpaquePaintEvent);
    d->child->hide();
    return kOk;
}

Result ClassicRenderer::setMessageDrain(VideoPanel* drain) {
    if (!d->child) return kFail;
    d->child->target = drain;
    return kOk;
}

Result ClassicRenderer::setWindowStyle(uint32_t) { return d->child ? kOk : kFail; }

Result ClassicRenderer::setWindowPosition(int x, int y, int w, int h) {
    if (!d->child) return kFail;
    d->child->setGeometry(x, y, w, h);
    return kOk;
}

Result ClassicRenderer::setVisible(bool on) {
    if (!d->child) return kFail;
    d->child->setVisible(on);
    return kOk;
}

bool ClassicRenderer::copyShownFrame(std::vector<uint8_t>& frame) {
    std::lock_guard<std::mutex> g(slot.lock);
    if (slot.data.empty()) return false;
    frame = slot.data;
    return true;
}

bool ClassicRenderer::hasWindow() const { return d->child != nullptr; }

gfx::IntRect ClassicRenderer::lastPaintedRect() const {
    if (!d->child) return {};
    const QRect r = d->child->painted;
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

gfx::IntRect ClassicRenderer::windowRect() const {
    if (!d->child) return {};
    QRect r = d->child->geometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

bool ClassicRenderer::acceptsInput(const Pin&, const MediaType& t) { return rendererAccepts(t); }

void ClassicRenderer::receive(Pin& in, Sample& s) {
    bool stored = false;
    if (!admit(s, [&] { stored = slot.store(in.mediaType(), s); }) || !stored) return;
    if (!slot.updatePending.exchange(true))
        core::Dispatcher::main().post([this] {
            slot.updatePending = false;
            if (d->child) d->child->update();
        }, this);
}

// ---- full screen ----

class ExitButton : public QWidget {
public:
    using QWidget::QWidget;
    QImage picture;
    std::function<void()> clicked;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!picture.isNull()) {
            p.drawImage(rect(), picture);
        } else {
            p.fillRect(rect(), QColor(40, 40, 40));
            p.setPen(QPen(Qt::white, 3));
            p.drawLine(12, 12, width() - 12, height() - 12);
            p.drawLine(width() - 12, 12, 12, height() - 12);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && clicked) clicked();
    }
};

class HostWindow : public QWidget {
public:
    std::function<void()> closing;

protected:
    void closeEvent(QCloseEvent* e) override {
        e->ignore();   // leaving full screen is the owner's decision
        if (closing) closing();
    }
    void resizeEvent(QResizeEvent*) override {
        for (QObject* o : children())
            if (auto* w = qobject_cast<QWidget*>(o)) {
                if (w->objectName() == "panel") w->setGeometry(rect());
                if (w->objectName() == "exit") w->move(width() - 42, 0);
            }
    }
};

struct FullScreenHost::Impl {
    HostWindow* window = nullptr;
    QWidget* panel = nullptr;
    ExitButton* exit = nullptr;
};

FullScreenHost::FullScreenHost(void* nearWidget, const gfx::Bitmap* exitPicture) : d(std::make_unique<Impl>()) {
    d->window = new HostWindow();
    d->window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    d->window->setAutoFillBackground(true);
    QPalette pal = d->window->palette();
    pal.setColor(QPalette::Window, Qt::black);
    d->window->setPalette(pal);
    QScreen* screen = nullptr;
    if (auto* nw = static_cast<QWidget*>(nearWidget)) screen = nw->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect g = screen ? screen->geometry() : QRect(0, 0, 1280, 720);
    d->window->setGeometry(g);
    d->panel = new QWidget(d->window);
    d->panel->setObjectName("panel");
    d->panel->setGeometry(d->window->rect());
    d->exit = new ExitButton(d->window);
    d->exit->setObjectName("exit");
    d->exit->setGeometry(d->window->width() - 42, 0, 42, 42);
    if (exitPicture && !exitPicture->empty()) d->exit->picture = gfx::qimageView(*exitPicture).copy();
    d->exit->clicked = [this] { if (onExit) onExit(); };
    d->window->closing = [this] { if (onExit) onExit(); };
}

FullScreenHost::~FullScreenHost() { delete d->window; }

void* FullScreenHost::panelWidget() const { return d->panel; }

void FullScreenHost::show() {
    d->window->show();
    d->exit->raise();
}

gfx::IntRect FullScreenHost::geometry() const {
    QRect r = d->window->geometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void FullScreenHost::clickExit() { if (onExit) onExit(); }

}  // namespace plat::capture
