#pragma once
// Rounding to an int for pixels, sizes and coordinates: to the nearest integer with halves to even
// (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), as the classic Round, limited
// to +-2^30 so that a sum of a few rounded values cannot overflow; not-a-number gives 0.
// Inline and without a library call, for the per-pixel loops: adding and taking away 1.5 * 2^52
// rounds a double below 2^51 in magnitude to an integer in the default rounding mode.

#include <cmath>
#include <cstdint>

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

// The same rounding over the 64-bit range, for sums and areas: values beyond it give its nearest
// end; not-a-number gives 0.
inline int64_t roundHalfEven(double v)
{
    if (v != v)
        return 0;
    if (v >= 9.2233720368547758e18)
        return INT64_MAX;
    if (v <= -9.2233720368547758e18)
        return INT64_MIN;
    return int64_t(std::nearbyint(v));   // the default rounding mode rounds halves to even
}

} // namespace plat::core
