#pragma once
// Path data: a list of points, each with a kind (move, line, curve, close). A cubic curve is three
// points of kind Curve (control, control, end). The text form is "M x,y L x,y C x,y x,y x,y Z".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/geometry.h"

namespace plat::scene {

using PathKind = gfx::PathKind;
using PathPoint = gfx::PathPoint;

// The control distance of a quarter ellipse as a share of the half axis.
constexpr float kEllipseControl = 0.5522847498f;

class PathData {
public:
    PathData() = default;
    explicit PathData(std::string_view text) { setText(text); }

    void clear() { pts.clear(); }
    bool empty() const { return pts.empty(); }
    size_t count() const { return pts.size(); }
    const PathPoint& operator[](size_t i) const { return pts[i]; }
    PathPoint& operator[](size_t i) { return pts[i]; }
    // The drawing layer's form, for a canvas.
    const gfx::Path& points() const { return pts; }
    friend bool operator==(const PathData&, const PathData&) = default;

    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point c1, Point c2, Point end);
    // Closes the current figure; the point stored is the figure's start.
    void closePath();
    // The ellipse inside r: the start on the left edge at mid-height, then four cubic segments
    // through the top, right and bottom mid-points back to the start (13 points), then a close.
    void addEllipse(const Rect& r);
    void addRect(const Rect& r);

    // Parses the text form. Commands M, L, C, Z (and their relative lower-case forms, plus H and V);
    // coordinates separated by commas or blanks; extra pairs after M count as L. On a malformed
    // text the data is left empty and false is returned.
    bool setText(std::string_view text);
    // The text form; every number in its shortest exact decimal form.
    std::string text() const;

    // The bounding rectangle of every point (control points included); empty at 0,0 for no points.
    Rect bounds() const;
    void offset(float dx, float dy);
    void scale(float sx, float sy);

private:
    gfx::Path pts;
};

// The 13 points of the ellipse in r (start, then four segments of control, control, end).
Polygon ellipsePoints(const Rect& r);

} // namespace plat::scene
