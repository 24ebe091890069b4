#pragma once
// What a scene shows: the scene painted into a bitmap of its size (rounded up), as its window would
// paint it.
#include "platform/gfx/painter_canvas.h"
#include "platform/scene/scene.h"

#include <cmath>

namespace test_support {

inline plat::gfx::Bitmap scenePicture(plat::scene::Scene& scene)
{
    plat::gfx::Bitmap bmp(static_cast<int>(std::ceil(scene.width())), static_cast<int>(std::ceil(scene.height())));
    if (bmp.empty())
        return bmp;
    plat::gfx::PainterCanvas canvas(bmp);
    scene.render(canvas);
    return bmp;
}

} // namespace test_support
