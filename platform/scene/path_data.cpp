/*
 * Builds vector paths as a flat list of points with kinds and converts them to and from text. The
 * parser goes through the string once with a small cursor, resolves relative coordinates against
 * the current point and appends through the same move, line, curve and close methods that callers
 * use, so the stored points are absolute. Writing runs the other way and takes curve points in
 * threes. Moving and scaling treat the list as plain points, whatever their kind.
 */
#include "platform/scene/path_data.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>

namespace plat::scene {

void PathData::moveTo(Point p) { pts.push_back({PathKind::Move, p}); }

void PathData::lineTo(Point p) { pts.push_back({PathKind::Line, p}); }

void PathData::curveTo(Point c1, Point c2, Point end)
{
    pts.push_back({PathKind::Curve, c1});
    pts.push_back({PathKind::Curve, c2});
    pts.push_back({PathKind::Curve, end});
}

void PathData::closePath()
{
    Point start;
    // Searches backwards, so in a path of several figures the close goes to the start of the last
    // one. Without a Move the stored point stays as constructed.
    for (size_t i = pts.size(); i-- > 0;) {
        if (pts[i].kind == PathKind::Move) {
            start = pts[i].point;
            break;
        }
    }
    pts.push_back({PathKind::Close, start});
}

Polygon ellipsePoints(const Rect& r)
{
    const float cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const float rx = r.width() / 2, ry = r.height() / 2;
    // For r from 0,0 to 100,50 the half axes are 50 and 25, and the control points lie about 27.6
    // and 13.8 from the edge mid-points.
    const float kx = rx * kEllipseControl, ky = ry * kEllipseControl;
    return {
        {r.left, cy},
        {r.left, cy - ky}, {cx - kx, r.top}, {cx, r.top},
        {cx + kx, r.top}, {r.right, cy - ky}, {r.right, cy},
        {r.right, cy + ky}, {cx + kx, r.bottom}, {cx, r.bottom},
        {cx - kx, r.bottom}, {r.left, cy + ky}, {r.left, cy},
    };
}

void PathData::addEllipse(const Rect& r)
{
    const Polygon e = ellipsePoints(r);
    moveTo(e[0]);
    // Segment s uses points 1 + 3s to 3 + 3s; the last one ends on e[12], which equals e[0].
    for (int s = 0; s < 4; ++s)
        curveTo(e[1 + 3 * s], e[2 + 3 * s], e[3 + 3 * s]);
    closePath();
}

void PathData::addRect(const Rect& r)
{
    moveTo({r.left, r.top});
    lineTo({r.right, r.top});
    lineTo({r.right, r.bottom});
    lineTo({r.left, r.bottom});
    closePath();
}

namespace {

// A cursor over the text: i is the next unread character. A failed number() leaves i on the text
// it could not read, past any separators.
struct Reader {
    std::string_view s;
    size_t i = 0;

    void skipSeparators()
    {
        while (i < s.size() && (std::isspace(static_cast<unsigned char>(s[i])) || s[i] == ','))
            ++i;
    }
    bool atNumber()
    {
        skipSeparators();
        if (i >= s.size())
            return false;
        const char c = s[i];
        // Looks at one character only: a lone '-' passes here and is refused by number().
        return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
    }
    bool number(float& out)
    {
        skipSeparators();
        size_t start = i;
        if (start < s.size() && s[start] == '+')
            ++start;   // from_chars takes no plus sign
        const char* b = s.data() + start;
        const char* e = s.data() + s.size();
        auto [ptr, ec] = std::from_chars(b, e, out);
        // from_chars also reads words such as inf and nan; the finite check refuses them.
        if (ec != std::errc() || !std::isfinite(out))
            return false;
        // ptr is just past the number, so "10-5" reads as 10 and then -5 without a separator.
        i = static_cast<size_t>(ptr - s.data());
        return true;
    }
    bool point(Point& p) { return number(p.x) && number(p.y); }
};

} // namespace

bool PathData::setText(std::string_view text)
{
    pts.clear();
    Reader rd{text};
    // cur is the current point, figure the start of the current figure, to which Z returns.
    Point cur, figure;
    char cmd = 0;
    bool ok = true;
    while (ok) {
        rd.skipSeparators();
        if (rd.i >= text.size())
            break;
        const char c = text[rd.i];
        if (std::isalpha(static_cast<unsigned char>(c))) {
            // cmd outlives the pass, so further numbers repeat it: "L 1,2 3,4" gives two lines.
            cmd = c;
            ++rd.i;
        } else if (cmd == 0 || cmd == 'Z' || cmd == 'z') {
            ok = false;   // numbers without a command
            break;
        }
        const bool rel = std::islower(static_cast<unsigned char>(cmd));
        // Zero for absolute commands, so one addition serves both forms.
        const Point base = rel ? cur : Point{};
        switch (std::toupper(static_cast<unsigned char>(cmd))) {
        case 'M': {
            Point p;
            // This break only leaves the switch; the false ok then ends the loop.
            if (!(ok = rd.point(p)))
                break;
            cur = figure = addPoints(p, base);
            moveTo(cur);
            // "M 0,0 10,0 10,10" gives one move and two lines.
            cmd = rel ? 'l' : 'L';   // further pairs are lines
            break;
        }
        case 'L': {
            Point p;
            if (!(ok = rd.point(p)))
                break;
            cur = addPoints(p, base);
            lineTo(cur);
            break;
        }
        case 'H': {
            float x;
            if (!(ok = rd.number(x)))
                break;
            cur.x = rel ? cur.x + x : x;
            lineTo(cur);
            break;
        }
        case 'V': {
            float y;
            if (!(ok = rd.number(y)))
                break;
            cur.y = rel ? cur.y + y : y;
            lineTo(cur);
            break;
        }
        case 'C': {
            Point a, b, e;
            if (!(ok = rd.point(a) && rd.point(b) && rd.point(e)))
                break;
            // All three pairs are relative to the point before the curve, not to each other.
            curveTo(addPoints(a, base), addPoints(b, base), addPoints(e, base));
            cur = addPoints(e, base);
            break;
        }
        case 'Z':
            closePath();
            // A relative command after Z starts from here: "M 10,10 l 5,0 z m 1,1" moves to 11,11.
            cur = figure;
            break;
        default:
            ok = false;
        }
        // A command letter must be followed by its numbers; extra numbers repeat the command.
        if (ok && std::toupper(static_cast<unsigned char>(cmd)) != 'Z' && !rd.atNumber()) {
            // With no number next, only a letter or the end may follow. Setting cmd to 0 makes the
            // next pass demand a letter.
            rd.skipSeparators();
            if (rd.i < text.size() && !std::isalpha(static_cast<unsigned char>(text[rd.i])))
                ok = false;
            else
                cmd = 0;
        }
    }
    if (!ok)
        pts.clear();
    return ok;
}

namespace {

void appendNumber(std::string& out, float v)
{
    if (v == 0)
        v = 0;   // no "-0"
    // The shortest form of a float fits well within 32 characters, so ec needs no check.
    char buf[32];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ptr);
}

void appendPoint(std::string& out, Point p)
{
    appendNumber(out, p.x);
    out += ',';
    appendNumber(out, p.y);
}

} // namespace

std::string PathData::text() const
{
    std::string out;
    for (size_t i = 0; i < pts.size(); ++i) {
        if (!out.empty())
            out += ' ';
        switch (pts[i].kind) {
        case PathKind::Move:
            out += "M ";
            appendPoint(out, pts[i].point);
            break;
        case PathKind::Line:
            out += "L ";
            appendPoint(out, pts[i].point);
            break;
        case PathKind::Curve:
            out += "C ";
            // Stops at the end of the list or at another kind, so a short run is not read past.
            for (int k = 0; k < 3 && i < pts.size() && pts[i].kind == PathKind::Curve; ++k, ++i) {
                if (k)
                    out += ' ';
                appendPoint(out, pts[i].point);
            }
            // The inner loop leaves i one past the last point taken; without this step the outer
            // ++i would skip a point.
            --i;
            break;
        case PathKind::Close:
            // The stored point is not written; closePath() finds it again when the text is read.
            out += "Z";
            break;
        }
    }
    return out;
}

Rect PathData::bounds() const
{
    if (pts.empty())
        return {};
    Polygon all;
    all.reserve(pts.size());
    for (const PathPoint& p : pts)
        all.push_back(p.point);
    return polygonBounds(all);
}

void PathData::offset(float dx, float dy)
{
    // Close points move too and so keep matching the start of their figure.
    for (PathPoint& p : pts)
        p.point = {p.point.x + dx, p.point.y + dy};
}

void PathData::scale(float sx, float sy)
{
    // Scales about the origin, so position changes as well as size: 10,20 by 2,2 becomes 20,40.
    for (PathPoint& p : pts)
        p.point = {p.point.x * sx, p.point.y * sy};
}

} // namespace plat::scene
