#pragma once
// Whether two pictures are the same: same size and every pixel equal (an empty picture equals
// nothing).
#include "platform/gfx/bitmap.h"

#include <algorithm>
#include <cstddef>

namespace test_support {

inline bool samePixels(const plat::gfx::Bitmap& a, const plat::gfx::Bitmap& b)
{
    return !a.empty() && a.width() == b.width() && a.height() == b.height() &&
           std::equal(a.bits(), a.bits() + size_t(a.width()) * size_t(a.height()), b.bits());
}

} // namespace test_support
