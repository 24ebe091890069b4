#pragma once
// Internal to plat_gfx: the text forms used in the recording canvas's log.
#include "platform/gfx/canvas.h"

#include <string>

namespace plat::gfx::detail {

std::string num(double v);   // up to 4 decimals, trailing zeros dropped, "-0" as "0"
std::string pt(PointF p);    // "x,y"
std::string rect(const RectF& r);   // "l,t,r,b"
std::string matrixText(const Matrix& m);   // "[m11,m12,m21,m22,dx,dy]"
const char* capName(LineCap c);
const char* joinName(LineJoin j);
const char* dashName(DashStyle d);
const char* alignName(TextAlign a);
std::string fontText(const Font& f);   // "family,size[,b][,i][,u][,s]"

} // namespace plat::gfx::detail
