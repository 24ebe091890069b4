#pragma once
// Colours. A Color32 is 0xAARRGGBB with straight (not premultiplied) alpha; stored in a bitmap it
// lies in memory as the bytes B, G, R, A.
// The class library's colour values are 0x00BBGGRR (red in the low byte), with system colours
// marked by the high byte 0xFF and a system index in the low byte.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat::gfx {

using Color32 = uint32_t;

constexpr Color32 argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return (Color32(a) << 24) | (Color32(r) << 16) | (Color32(g) << 8) | Color32(b);
}
constexpr uint8_t alphaOf(Color32 c) { return uint8_t(c >> 24); }
constexpr uint8_t redOf(Color32 c) { return uint8_t(c >> 16); }
constexpr uint8_t greenOf(Color32 c) { return uint8_t(c >> 8); }
constexpr uint8_t blueOf(Color32 c) { return uint8_t(c); }
constexpr Color32 opaque(Color32 c) { return c | 0xFF000000u; }
constexpr Color32 withAlpha(Color32 c, uint8_t a) { return (c & 0x00FFFFFFu) | (Color32(a) << 24); }

constexpr Color32 kTransparent = 0x00000000u;
constexpr Color32 kBlack = 0xFF000000u;
constexpr Color32 kWhite = 0xFFFFFFFFu;

// Class-library colour value: 0x00BBGGRR, or a system colour 0xFF0000nn.
using ClassColor = int32_t;

// System colour constants of the class library (high byte 0xFF, index in the low byte).
namespace syscolor {
constexpr ClassColor ScrollBar = int32_t(0xFF000000u);
constexpr ClassColor Background = int32_t(0xFF000001u);
constexpr ClassColor ActiveCaption = int32_t(0xFF000002u);
constexpr ClassColor InactiveCaption = int32_t(0xFF000003u);
constexpr ClassColor Menu = int32_t(0xFF000004u);
constexpr ClassColor Window = int32_t(0xFF000005u);
constexpr ClassColor WindowFrame = int32_t(0xFF000006u);
constexpr ClassColor MenuText = int32_t(0xFF000007u);
constexpr ClassColor WindowText = int32_t(0xFF000008u);
constexpr ClassColor CaptionText = int32_t(0xFF000009u);
constexpr ClassColor ActiveBorder = int32_t(0xFF00000Au);
constexpr ClassColor InactiveBorder = int32_t(0xFF00000Bu);
constexpr ClassColor AppWorkSpace = int32_t(0xFF00000Cu);
constexpr ClassColor Highlight = int32_t(0xFF00000Du);
constexpr ClassColor HighlightText = int32_t(0xFF00000Eu);
constexpr ClassColor BtnFace = int32_t(0xFF00000Fu);
constexpr ClassColor BtnShadow = int32_t(0xFF000010u);
constexpr ClassColor GrayText = int32_t(0xFF000011u);
constexpr ClassColor BtnText = int32_t(0xFF000012u);
constexpr ClassColor InactiveCaptionText = int32_t(0xFF000013u);
constexpr ClassColor BtnHighlight = int32_t(0xFF000014u);
constexpr ClassColor DkShadow3D = int32_t(0xFF000015u);
constexpr ClassColor Light3D = int32_t(0xFF000016u);
constexpr ClassColor InfoText = int32_t(0xFF000017u);
constexpr ClassColor InfoBk = int32_t(0xFF000018u);
constexpr ClassColor HotLight = int32_t(0xFF00001Au);
constexpr ClassColor GradientActiveCaption = int32_t(0xFF00001Bu);
constexpr ClassColor GradientInactiveCaption = int32_t(0xFF00001Cu);
constexpr ClassColor MenuHighlight = int32_t(0xFF00001Du);
constexpr ClassColor MenuBar = int32_t(0xFF00001Eu);
} // namespace syscolor

// 0x00BBGGRR -> opaque 0xFFRRGGBB. System colours come from a fixed table (the same on every
// machine, so drawing is reproducible); an unknown system index gives opaque black.
Color32 fromClassColor(ClassColor c);
// 0xAARRGGBB -> 0x00BBGGRR (alpha dropped).
ClassColor toClassColor(Color32 c);
// RGB value of a system colour in the fixed table (index 0..30), opaque.
Color32 systemColor(int index);

// "#AARRGGBB" or "$AARRGGBB" (also with fewer hex digits, read as a plain hex number, so "#FF0000"
// is red with alpha 0). Leading and trailing spaces are ignored. nullopt on anything else.
std::optional<Color32> parseColorText(std::string_view text);
// "#AARRGGBB" in capital hex digits.
std::string colorText(Color32 c);

} // namespace plat::gfx
