#pragma once
// Rounding to an int for pixels, sizes and coordinates: to the nearest integer with halves to even
// (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), as the classic Round (and as roundHalfEven in strings.h), limited
// to +-2^30 so that a sum of a few rounded values cannot overflow; not-a-number gives 0.
// Inline and without a library call, for the per-pixel loops: adding and taking away 1.5 * 2^52
// rounds a double below 2^51 in magnitude to an integer in the default rounding mode.

namespace plat::core {

inline int roundToInt(double v)
{
    constexpr double limit = double(1 << 30);
    if (v > -limit && v < limit) {
        const double shifted = v + 0x1.8p52;
        return int(shifted - 0x1.8p52);
    }
    if (v != v)
        return 0;
    return v > 0 ? 1 << 30 : -(1 << 30);
}

} // namespace plat::core
