#pragma once
// What the parts of the drawing board's own code share (u_KESTACanvas*.cpp): not for other units.
#include "board/u_KESTACanvas.h"

#include "platform/gfx/color.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

namespace lumi::board::canvas_parts {

using plat::scene::MouseButton;
using plat::scene::ShiftState;
using plat::scene::ShiftNone;
using plat::scene::ShiftTouch;

// The path of the delete button that every selection frame shows (a cross).
inline constexpr const char* kDeleteButtonPath =
    "M 357.503,351.270 L 346.879,351.270 L 320.325,325.811 L 294.101,351.270 L 283.147,351.270 "
    "L 283.147,340.957 L 309.372,315.176 L 283.147,289.717 L 283.147,279.082 L 294.101,279.082 "
    "L 320.325,304.541 L 346.879,279.082 L 357.503,279.082 L 357.503,289.717 L 331.279,315.176 "
    "L 357.503,340.635 Z";

// The pixels a rectangle of board coordinates touches (held to the int range).
inline plat::gfx::IntRect pixelsOf(const TvgRect& r)
{
    const TvgRect n = r.normalized();
    return {roundToInt(std::floor(n.left)), roundToInt(std::floor(n.top)), roundToInt(std::ceil(n.right)),
            roundToInt(std::ceil(n.bottom))};
}

inline TvgRect normalisedRect(TvgPoint a, TvgPoint b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

inline bool isDragGroup(TCustomPenTool t)
{
    switch (t) {
    case cptRectangle: case cptVector: case cptEraserRect: case cptSelect: case cptArea: case cptAccent:
        return true;
    default:
        return false;
    }
}

inline plat::gfx::Color32 boardColor(TColor c)
{
    return plat::gfx::opaque(plat::gfx::fromClassColor(c));
}

inline bool fileExists(const std::string& AFilename)
{
    std::error_code ec;
    return !AFilename.empty() && std::filesystem::is_regular_file(std::filesystem::u8path(AFilename), ec);
}

} // namespace lumi::board::canvas_parts
