// The frame grabber's pixel work: the effects the streaming thread applies to each RGB24 frame in
// place (invert, grey, mirror, upside down, the selection tint) and the one copy per request that
// it hands to the control.
#include <algorithm>
#include <cstring>
#include <tmmintrin.h>

#include "camera/u_CustomVideocap.h"
#include "platform/core/messages.h"

using plat::capture::Result;
using plat::capture::kOk;

namespace {

// Shuffle masks for 16 packed BGR pixels held in three 16-byte registers: byte lane l of
// output register o takes source byte SRC(o, l); a mask picks the lanes of one source register.
struct PixelShuffle {
    int8_t m[3][3][16];   // [output register][source register][lane]
    template <class F>
    constexpr explicit PixelShuffle(F src) : m{} {
        for (int o = 0; o < 3; ++o)
            for (int l = 0; l < 16; ++l) {
                const int s = src(o * 16 + l);   // source byte 0..47, or -1
                for (int r = 0; r < 3; ++r) m[o][r][l] = (s >= 0 && s / 16 == r) ? int8_t(s % 16) : int8_t(-128);
            }
    }
};

// out pixel k = in pixel 15-k
constexpr PixelShuffle kReverse16([](int b) { return 3 * (15 - b / 3) + b % 3; });
// channel c of 16 pixels gathered into one register: lane l = byte 3l + c (o = channel)
constexpr PixelShuffle kPlanes([](int b) { return b % 16 < 16 ? 3 * (b % 16) + b / 16 : -1; });

__attribute__((target("ssse3"))) inline void Shuffle3(const PixelShuffle& ps, const __m128i in[3], __m128i out[3]) {
    for (int o = 0; o < 3; ++o) {
        __m128i acc = _mm_setzero_si128();
        for (int r = 0; r < 3; ++r)
            acc = _mm_or_si128(acc, _mm_shuffle_epi8(in[r], _mm_loadu_si128(reinterpret_cast<const __m128i*>(ps.m[o][r]))));
        out[o] = acc;
    }
}

bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// 255 - b for every byte.
__attribute__((target_clones("avx2", "default"))) void InvertBytes(uint8_t* __restrict p, size_t len) {
    for (size_t i = 0; i < len; ++i) p[i] = uint8_t(~p[i]);
}

// Swaps two rows of len bytes in one pass.
__attribute__((target_clones("avx2", "default"))) void SwapRows(uint8_t* __restrict a, uint8_t* __restrict b, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        const uint8_t t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

void GreyScalar(uint8_t* __restrict p, size_t pixels) {
    for (size_t k = 0; k < pixels; ++k) {
        uint8_t* q = p + k * 3;
        const unsigned b = q[0], g = q[1], r = q[2];
        const uint8_t v = uint8_t((3 * r + 4 * g + b) >> 3);
        q[0] = v;
        q[1] = v;
        q[2] = v;
    }
}

__attribute__((target("ssse3"))) void GreySsse3(uint8_t* p, size_t pixels) {
    // The value of pixel k goes to bytes 3k, 3k+1, 3k+2: output lane l takes value l / 3.
    static constexpr PixelShuffle kSpread([](int b) { return b / 3; });
    size_t k = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; k + 16 <= pixels; k += 16) {
        uint8_t* q = p + k * 3;
        __m128i in[3], pl[3];
        for (int r = 0; r < 3; ++r) in[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * r));
        Shuffle3(kPlanes, in, pl);   // blue, green, red planes
        auto weigh = [&](__m128i b, __m128i g, __m128i r) {
            __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(r, 1), r), _mm_slli_epi16(g, 2));
            return _mm_srli_epi16(_mm_add_epi16(s, b), 3);
        };
        const __m128i lo = weigh(_mm_unpacklo_epi8(pl[0], zero), _mm_unpacklo_epi8(pl[1], zero), _mm_unpacklo_epi8(pl[2], zero));
        const __m128i hi = weigh(_mm_unpackhi_epi8(pl[0], zero), _mm_unpackhi_epi8(pl[1], zero), _mm_unpackhi_epi8(pl[2], zero));
        const __m128i v[3] = {_mm_packus_epi16(lo, hi), zero, zero};
        __m128i out[3];
        Shuffle3(kSpread, v, out);
        for (int r = 0; r < 3; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 16 * r), out[r]);
    }
    GreyScalar(p + k * 3, pixels - k);
}

// Blue and green of every pixel times 0.6, rounded (3b/5 never ends in a half, so this is the
// nearest integer, (6b + 5) / 10); red stays.
void TintScalar(uint8_t* q, size_t pixels) {
    for (size_t k = 0; k < pixels; ++k, q += 3) {
        q[0] = uint8_t((q[0] * 6u + 5) / 10);
        q[1] = uint8_t((q[1] * 6u + 5) / 10);
    }
}

__attribute__((target("ssse3"))) void TintSsse3(uint8_t* q, size_t pixels) {
    // Planes back to pixels: output byte b is lane b / 3 of plane b % 3.
    static constexpr PixelShuffle kInterleave([](int b) { return (b % 3) * 16 + b / 3; });
    const __m128i zero = _mm_setzero_si128(), six = _mm_set1_epi16(6), five = _mm_set1_epi16(5),
                  tenth = _mm_set1_epi16(6554);   // x * 6554 >> 16 == x / 10 for x < 1640
    auto tint = [&](__m128i plane) {
        auto half = [&](__m128i x) { return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(x, six), five), tenth); };
        return _mm_packus_epi16(half(_mm_unpacklo_epi8(plane, zero)), half(_mm_unpackhi_epi8(plane, zero)));
    };
    size_t k = 0;
    for (; k + 16 <= pixels; k += 16, q += 48) {
        __m128i in[3], pl[3], out[3];
        for (int r = 0; r < 3; ++r) in[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * r));
        Shuffle3(kPlanes, in, pl);
        pl[0] = tint(pl[0]);
        pl[1] = tint(pl[1]);
        Shuffle3(kInterleave, pl, out);
        for (int r = 0; r < 3; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 16 * r), out[r]);
    }
    TintScalar(q, pixels - k);
}

void TintPixels(uint8_t* q, size_t pixels) {
    if (HasSsse3()) TintSsse3(q, pixels);
    else TintScalar(q, pixels);
}

// (3 red + 4 green + blue) / 8 into all three bytes of every pixel.
void GreyPixels(uint8_t* p, size_t pixels) {
    if (HasSsse3()) GreySsse3(p, pixels);
    else GreyScalar(p, pixels);
}

__attribute__((target("ssse3"))) void MirrorRowSsse3(uint8_t* __restrict a, const uint8_t* __restrict tmp, int W) {
    int c = 0;
    for (; c + 16 <= W; c += 16) {
        const uint8_t* s = tmp + size_t(W - c - 16) * 3;
        __m128i in[3], out[3];
        for (int r = 0; r < 3; ++r) in[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * r));
        Shuffle3(kReverse16, in, out);
        for (int r = 0; r < 3; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(a + size_t(c) * 3 + 16 * r), out[r]);
    }
    for (; c < W; ++c) std::memcpy(a + size_t(c) * 3, tmp + size_t(W - 1 - c) * 3, 3);
}

// Pixel c of every row goes to W-1-c; tmp holds one row.
void MirrorRows(uint8_t* p, int W, int H, uint8_t* __restrict tmp) {
    const size_t row = size_t(W) * 3;
    const bool simd = HasSsse3();
    for (int r = 0; r < H; ++r) {
        uint8_t* __restrict a = p + size_t(r) * row;
        std::memcpy(tmp, a, row);
        if (simd) {
            MirrorRowSsse3(a, tmp, W);
            continue;
        }
        for (int c = 0; c < W; ++c) std::memcpy(a + size_t(c) * 3, tmp + size_t(W - 1 - c) * 3, 3);
    }
}

}  // namespace

// =============================================================================================
// TSampleGrabberCB
// =============================================================================================

TSampleGrabberCB::TSampleGrabberCB() = default;
TSampleGrabberCB::~TSampleGrabberCB() { ClearBuffer(); }

void TSampleGrabberCB::ClearBuffer() {
    std::lock_guard<std::mutex> g(FLock);
    FBuffLen = 0;
    std::vector<uint8_t>().swap(FBuffer);
}

void TSampleGrabberCB::SetBuffer(const std::vector<uint8_t>& data) {
    std::lock_guard<std::mutex> g(FLock);
    FBuffer = data;
    FBuffLen = uint32_t(data.size());
}

void TSampleGrabberCB::SetKeepRecent(bool v) {
    FKeepRecent = v;
    if (!v) ClearRecent();
}

void TSampleGrabberCB::ClearRecent() {
    std::lock_guard<std::mutex> g(FRecentLock);
    for (TRecent& r : FRecent) {
        r.time = -1;
        std::vector<uint8_t>().swap(r.data);
    }
}

bool TSampleGrabberCB::TakeRecent(double time) {
    std::lock_guard<std::mutex> g(FRecentLock);
    for (const TRecent& r : FRecent)
        if (!r.data.empty() && r.time == time) {
            SetBuffer(r.data);
            return true;
        }
    return false;
}

#define CB_SETTING(Get, Set, Type, field)                      \
    Type TSampleGrabberCB::Get() const {                       \
        std::lock_guard<std::mutex> g(FSettingsLock);          \
        return FSettings.field;                                \
    }                                                          \
    void TSampleGrabberCB::Set(Type v) {                       \
        std::lock_guard<std::mutex> g(FSettingsLock);          \
        FSettings.field = v;                                   \
    }
CB_SETTING(InvertColor, SetInvertColor, bool, FInvertColor)
CB_SETTING(Grayscale, SetGrayscale, bool, FGrayscale)
CB_SETTING(FlipHorz, SetFlipHorz, bool, FFlipHorz)
CB_SETTING(FlipVert, SetFlipVert, bool, FFlipVert)
CB_SETTING(SelectionMode, SetSelectionMode, bool, FSelectionMode)
#undef CB_SETTING

TRect TSampleGrabberCB::SelectionRect() const {
    std::lock_guard<std::mutex> g(FSettingsLock);
    return FSettings.FSelectionRect;
}
void TSampleGrabberCB::SetSelectionRect(const TRect& r) {
    std::lock_guard<std::mutex> g(FSettingsLock);
    FSettings.FSelectionRect = r;
}
TPoint TSampleGrabberCB::VideoSize() const {
    std::lock_guard<std::mutex> g(FSettingsLock);
    return {FSettings.cx, FSettings.cy};
}
void TSampleGrabberCB::SetVideoSize(int cx, int cy) {
    std::lock_guard<std::mutex> g(FSettingsLock);
    FSettings.cx = cx;
    FSettings.cy = cy;
}

Result TSampleGrabberCB::BufferCB(double SampleTime, uint8_t* pBuffer, long BufferLen) {
    // The request is taken before the settings, so that a still asked for after a setting
    // changed shows that setting.
    const bool copyRequested = FEnable.exchange(false);
    TSettings s;
    {
        std::lock_guard<std::mutex> g(FSettingsLock);   // one consistent snapshot per frame
        s = FSettings;
    }
    const size_t len = BufferLen > 0 ? size_t(BufferLen) : 0;
    const bool anyEffect = s.FInvertColor || s.FGrayscale || s.FFlipHorz || s.FFlipVert || s.FSelectionMode;
    const int W = s.cx, H = s.cy;
    // The effects trust nothing but the buffer: a frame whose length is not the packed picture of
    // the video size passes through untouched.
    if (anyEffect && pBuffer && W > 0 && H > 0 && len == size_t(W) * size_t(H) * 3) {
        uint8_t* p = pBuffer;
        if (s.FInvertColor) InvertBytes(p, len);
        if (s.FGrayscale) GreyPixels(p, len / 3);
        const size_t row = size_t(W) * 3;
        FRow.resize(row);
        if (s.FFlipHorz) MirrorRows(p, W, H, FRow.data());
        if (s.FFlipVert) {
            for (int r = 0; r < H / 2; ++r) SwapRows(p + size_t(r) * row, p + size_t(H - 1 - r) * row, row);
        }
        if (s.FSelectionMode) {
            const TRect& R = s.FSelectionRect;
            const int x0 = std::max(0, R.left), x1 = std::min(W, R.left + (R.right - R.left));
            const int y0 = std::max(0, R.top), y1 = std::min(H - 1, R.bottom);
            if (x0 < x1)
                for (int y = y0; y <= y1; ++y) TintPixels(p + size_t(H - 1 - y) * row + size_t(x0) * 3, size_t(x1 - x0));
        }
    }
    if (FKeepRecent && pBuffer && len > 0) {
        std::lock_guard<std::mutex> g(FRecentLock);
        TRecent& r = FRecent[FRecentNext++ % kRecent];
        r.time = SampleTime;
        r.data.assign(pBuffer, pBuffer + len);   // the vector's room is reused
    }
    const plat::core::Handle owner = FOwner.load();
    if (copyRequested) {
        {
            std::lock_guard<std::mutex> g(FLock);
            FBuffer.assign(pBuffer, pBuffer + len);
            FBuffLen = uint32_t(len);
        }
        plat::core::postMessage(owner, WM_FRAMECAPTURED, reinterpret_cast<intptr_t>(this), 0);
    }
    plat::core::postMessage(owner, WM_FIRSTFRAME, reinterpret_cast<intptr_t>(this), 0);
    return kOk;
}

