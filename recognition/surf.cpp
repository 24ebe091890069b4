#include "recognition/surf.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace mirak {

namespace {

// The integral picture holds exact sums of 8-bit gray levels (whole numbers in doubles), so that
// a flat region gives box differences, and so filter responses, of exactly 0; a box sum in gray
// units of 0 to 1 is the level sum divided by 255.
constexpr double kLevel = 1.0 / 255.0;

struct IntegralView {
    const double* data;
    size_t stride;   // in doubles
    int rows, cols;

    explicit IntegralView(const cv::Mat& m)
        : data(m.ptr<double>()), stride(m.step1()), rows(m.rows), cols(m.cols) {}

    double at(int r, int c) const { return (r < 0 || c < 0) ? 0.0 : data[size_t(r) * stride + size_t(c)]; }

    // Sum of gray levels over a box, clamped to the picture, never below 0.
    double levels(int row, int col, int nrows, int ncols) const
    {
        const int r1 = std::min(row, rows) - 1;
        const int c1 = std::min(col, cols) - 1;
        const int r2 = std::min(row + nrows, rows) - 1;
        const int c2 = std::min(col + ncols, cols) - 1;
        const double a = at(r1, c1), b = at(r1, c2), c = at(r2, c1), d = at(r2, c2);
        return std::max(0.0, a - b - c + d);
    }
    float box(int row, int col, int nrows, int ncols) const { return float(levels(row, col, nrows, ncols) * kLevel); }

    float haarX(int row, int col, int f) const
    {
        return float((levels(row - f / 2, col, f, f / 2) - levels(row - f / 2, col - f / 2, f, f / 2)) * kLevel);
    }
    float haarY(int row, int col, int f) const
    {
        return float((levels(row, col - f / 2, f / 2, f) - levels(row - f / 2, col - f / 2, f / 2, f)) * kLevel);
    }
};

// The signed determinants of the Hessian for lobe length l along row r of a grid: n positions
// from column c0, every step columns, into out (0 where it is negative; the sign is that of the
// Laplacian). Every position lies on an octave's grid, at least its border away from every edge
// of the picture, so that every box lies inside. A box is two rows of the integral picture and two
// column offsets from the position, found once for the whole row.
void ResponseRow(const IntegralView& I, int l, int r, int c0, int step, int n, float* out)
{
    const int w = 3 * l, b = w / 2;
    const double scale = kLevel / double(w * w);   // gray units, per filter area
    struct Box {
        const double* top;
        const double* bottom;
        int left, right;
        // Level sum of the box at column c: whole numbers, so the differences are exact, 0 on a
        // flat region.
        double at(int c) const { return top[c + left] - top[c + right] - bottom[c + left] + bottom[c + right]; }
    };
    auto box = [&](int row, int colFrom, int nrows, int ncols) {
        const double* t = I.data + size_t(row - 1) * I.stride;
        return Box{t, t + size_t(nrows) * I.stride, colFrom - 1, colFrom - 1 + ncols};
    };
    const Box xxAll = box(r - l + 1, -b, 2 * l - 1, w), xxMid = box(r - l + 1, -(l / 2), 2 * l - 1, l);
    const Box yyAll = box(r - b, -l + 1, w, 2 * l - 1), yyMid = box(r - l / 2, -l + 1, l, 2 * l - 1);
    const Box xy1 = box(r - l, 1, l, l), xy2 = box(r + 1, -l, l, l), xy3 = box(r - l, -l, l, l), xy4 = box(r + 1, 1, l, l);
    for (int k = 0; k < n; ++k) {
        const int c = c0 + k * step;
        const double sxx = xxAll.at(c) - 3 * xxMid.at(c);
        const double syy = yyAll.at(c) - 3 * yyMid.at(c);
        const double sxy = xy1.at(c) + xy2.at(c) - xy3.at(c) - xy4.at(c);
        const float dxx = float(sxx * scale), dyy = float(syy * scale), dxy = float(sxy * scale);
        const float det = dxx * dyy - 0.81f * dxy * dxy;
        out[k] = det < 0 ? 0.f : det * (dxx + dyy >= 0 ? 1.f : -1.f);
    }
}

inline int Round(double v) { return static_cast<int>(std::floor(v + 0.5)); }

} // namespace

cv::Mat GetGrayFloatImage(const cv::Mat& picture)
{
    cv::Mat gray;
    if (picture.channels() == 3)
        cv::cvtColor(picture, gray, cv::COLOR_BGR2GRAY);
    else if (picture.channels() == 4)
        cv::cvtColor(picture, gray, cv::COLOR_BGRA2GRAY);
    else
        gray = picture;
    cv::Mat out;
    gray.convertTo(out, CV_32F, 1.0 / 255.0);
    return out;
}

cv::Mat ComputeIntegralImage(const cv::Mat& picture)
{
    // Gray levels 0..255: exact for 8-bit pictures; a float picture (0..1) is scaled to that range.
    const cv::Mat gray = GetGrayFloatImage(picture);
    cv::Mat integral(gray.size(), CV_64F);
    const bool exact = picture.depth() == CV_8U;
    for (int r = 0; r < gray.rows; ++r) {
        const float* src = gray.ptr<float>(r);
        double* dst = integral.ptr<double>(r);
        const double* above = r > 0 ? integral.ptr<double>(r - 1) : nullptr;
        double rowSum = 0;
        for (int c = 0; c < gray.cols; ++c) {
            rowSum += exact ? std::nearbyint(src[c] * 255.0) : src[c] * 255.0;
            dst[c] = above ? rowSum + above[c] : rowSum;
        }
    }
    return integral;
}

float BoxIntegral(const cv::Mat& integral, int row, int col, int rows, int cols)
{
    return IntegralView(integral).box(row, col, rows, cols);
}

// ---- detector ----

HessianDetector::HessianDetector(float t) : threshold(t < 0 ? 0.0004f : t) {}

void HessianDetector::SetIntegralImage(const cv::Mat& img)
{
    integral = img;
    width = img.cols;
    height = img.rows;
    size_t total = 0;
    for (int o = 0; o < kOctaves; ++o) {
        const int s = Step(o), b = Border(o);
        Grid& g = grids[o];
        g.rows = height - 2 * b > 0 ? (height - 2 * b + s - 1) / s : 0;
        g.cols = width - 2 * b > 0 ? (width - 2 * b + s - 1) / s : 0;
        g.base = total;
        total += size_t(kIntervals) * size_t(g.rows + 2) * size_t(g.cols + 2);
    }
    store.assign(total, 0.f);
}

const float* HessianDetector::Cell(int o, int i, int r, int c) const
{
    if (o < 0 || o >= kOctaves || i < 0 || i >= kIntervals)
        return nullptr;
    const int s = Step(o), b = Border(o);
    const Grid& g = grids[o];
    if ((r - b) % s != 0 || (c - b) % s != 0)
        return nullptr;
    const int kr = (r - b) / s + 1, kc = (c - b) / s + 1;
    if (kr < 0 || kc < 0 || kr > g.rows + 1 || kc > g.cols + 1)
        return nullptr;
    return &store[g.base + (size_t(i) * size_t(g.rows + 2) + size_t(kr)) * size_t(g.cols + 2) + size_t(kc)];
}

float* HessianDetector::Cell(int o, int i, int r, int c)
{
    return const_cast<float*>(static_cast<const HessianDetector*>(this)->Cell(o, i, r, c));
}

float HessianDetector::Entry(int o, int i, int r, int c) const
{
    const float* p = Cell(o, i, r, c);
    return p ? *p : 0.f;
}

float HessianDetector::GetResponse(int o, int i, int r, int c) const { return std::fabs(Entry(o, i, r, c)); }

int HessianDetector::GetLaplacian(int o, int i, int r, int c) const { return Entry(o, i, r, c) >= 0 ? 1 : -1; }

void HessianDetector::SetEntry(int o, int i, int r, int c, float v)
{
    if (float* p = Cell(o, i, r, c))
        *p = v;
}

void HessianDetector::BuildResponses()
{
    const IntegralView I(integral);
    for (int o = 0; o < kOctaves; ++o) {
        const int s = Step(o), border = Border(o);
        if (border >= height - border)
            continue;
        const Grid& g = grids[o];
        for (int i = 0; i < kIntervals; ++i) {
            const int l = Lobe(o, i);
            for (int kr = 0; kr < g.rows; ++kr) {
                const int r = border + kr * s;
                float* out = &store[g.base + (size_t(i) * size_t(g.rows + 2) + size_t(kr + 1)) * size_t(g.cols + 2) + 1];
                if (o > 0 && i < 2) {
                    // The two smallest filters of an octave are the second and fourth of the one
                    // before, whose grid holds every position of this one: their responses are copied.
                    for (int kc = 0; kc < g.cols; ++kc)
                        out[kc] = *Cell(o - 1, 2 * i + 1, r, border + kc * s);
                    continue;
                }
                ResponseRow(I, l, r, border, s, g.cols, out);
            }
        }
    }
}

bool HessianDetector::IsExtremum(int o, int i, int c, int r) const
{
    const int s = Step(o);
    if (i - 1 < 0 || i + 1 > kIntervals - 1 || c - s < 0 || c + s > width || r - s < 0 || r + s > height)
        return false;
    // A maximum stands strictly above all 26 neighbours: a plateau (a flat region, where every
    // response is equal) is no maximum.
    const float v = GetResponse(o, i, r, c);
    for (int ii = i - 1; ii <= i + 1; ++ii)
        for (int cc = c - s; cc <= c + s; cc += s)
            for (int rr = r - s; rr <= r + s; rr += s)
                if ((ii != i || cc != c || rr != r) && GetResponse(o, ii, rr, cc) >= v)
                    return false;
    return true;
}

void HessianDetector::InterpolateStep(int o, int i, int r, int c, double& xi, double& xr, double& xc) const
{
    const int s = Step(o);
    auto v = [&](int ii, int rr, int cc) { return double(GetResponse(o, ii, rr, cc)); };
    const double v0 = v(i, r, c);
    const double dx = (v(i, r, c + s) - v(i, r, c - s)) / 2;
    const double dy = (v(i, r + s, c) - v(i, r - s, c)) / 2;
    const double ds = (v(i + 1, r, c) - v(i - 1, r, c)) / 2;
    const double dxx = v(i, r, c + s) + v(i, r, c - s) - 2 * v0;
    const double dyy = v(i, r + s, c) + v(i, r - s, c) - 2 * v0;
    const double dss = v(i + 1, r, c) + v(i - 1, r, c) - 2 * v0;
    const double dxy = (v(i, r + s, c + s) - v(i, r + s, c - s) - v(i, r - s, c + s) + v(i, r - s, c - s)) / 4;
    const double dxs = (v(i + 1, r, c + s) - v(i + 1, r, c - s) - v(i - 1, r, c + s) + v(i - 1, r, c - s)) / 4;
    const double dys = (v(i + 1, r + s, c) - v(i + 1, r - s, c) - v(i - 1, r + s, c) + v(i - 1, r - s, c)) / 4;
    const cv::Matx33d H(dxx, dxy, dxs, dxy, dyy, dys, dxs, dys, dss);
    const cv::Matx31d X = -(H.inv(cv::DECOMP_SVD) * cv::Matx31d(dx, dy, ds));
    xc = X(0);
    xr = X(1);
    xi = X(2);
}

void HessianDetector::InterpolateFeature(int o, int i, int r, int c, PointList& keypoints) const
{
    double xi = 0, xr = 0, xc = 0;
    InterpolateStep(o, i, r, c, xi, xr, xc);
    if (!(std::fabs(xi) < 0.5 && std::fabs(xr) < 0.5 && std::fabs(xc) < 0.5))
        return;
    const int s = Step(o);
    ImagePoint kp;
    kp.x = static_cast<float>(c + s * xc);
    kp.y = static_cast<float>(r + s * xr);
    kp.scale = static_cast<float>(0.13333334f * 3 * ((2 << o) * (i + xi + 1) + 1));
    kp.orientation = 0;
    kp.laplacian = GetLaplacian(o, i, r, c);
    keypoints.push_back(kp);
}

void HessianDetector::GetKeypoints(PointList& keypoints)
{
    keypoints.clear();
    BuildResponses();
    for (int o = 0; o < kOctaves; ++o) {
        const int s = Step(o), B = Border(o);
        for (int i = 1; i < kIntervals - 1; i += 2) {
            for (int r = B; r < height - B; r += 2 * s) {
                for (int c = B; c < width - B; c += 2 * s) {
                    float best = 0;
                    int bi = -1, br = 0, bc = 0;
                    const int iEnd = std::min(i + 2, kIntervals - 1);
                    const int rEnd = std::min(r + 2 * s, height - B);
                    const int cEnd = std::min(c + 2 * s, width - B);
                    for (int ii = i; ii < iEnd; ++ii)
                        for (int rr = r; rr < rEnd; rr += s)
                            for (int cc = c; cc < cEnd; cc += s) {
                                const float v = GetResponse(o, ii, rr, cc);
                                if (v > best) {
                                    best = v;
                                    bi = ii;
                                    br = rr;
                                    bc = cc;
                                }
                            }
                    if (bi >= 0 && best > threshold && IsExtremum(o, bi, bc, br))
                        InterpolateFeature(o, bi, br, bc, keypoints);
                }
            }
        }
    }
}

// ---- descriptor ----

void DescribeKeypoint(const cv::Mat& integral, ImagePoint& kp)
{
    const IntegralView I(integral);
    const float S = kp.scale;
    const int X = Round(kp.x), Y = Round(kp.y);
    const int f = 2 * Round(S);
    constexpr int kStarts[4] = {-12, -7, -2, 3};

    // Sample positions along each axis for the sample units -12..11, and the Haar responses on
    // that 24 x 24 grid (each sample is shared by up to four overlapping subregions).
    int sx[24], sy[24];
    for (int k = -12; k < 12; ++k) {
        sx[k + 12] = Round(float(X + k * S));
        sy[k + 12] = Round(float(Y + k * S));
    }
    float rx[24][24], ry[24][24];   // [y sample][x sample]
    for (int m = 0; m < 24; ++m)
        for (int k = 0; k < 24; ++k) {
            rx[m][k] = I.haarX(sy[m], sx[k], f);
            ry[m][k] = I.haarY(sy[m], sx[k], f);
        }

    // The first Gaussian (sigma 2.5 S, centred on the subregion) separates into a factor per axis.
    const float sigma = 2.5f * S;
    const float norm = 1.f / (6.28318f * sigma * sigma);
    const float twoSigma2 = 2.f * sigma * sigma;
    float gx[4][9], gy[4][9];
    for (int b = 0; b < 4; ++b) {
        const int cx = Round(float(X + (kStarts[b] + 5) * S));
        const int cy = Round(float(Y + (kStarts[b] + 5) * S));
        for (int j = 0; j < 9; ++j) {
            const int ddx = cx - sx[kStarts[b] + j + 12];
            const int ddy = cy - sy[kStarts[b] + j + 12];
            gx[b][j] = std::exp(-float(ddx * ddx) / twoSigma2);
            gy[b][j] = std::exp(-float(ddy * ddy) / twoSigma2);
        }
    }

    float len = 0;
    int n = 0;
    for (int bx = 0; bx < 4; ++bx) {
        for (int by = 0; by < 4; ++by) {
            float s1 = 0, s2 = 0, s3 = 0, s4 = 0;
            for (int kk = 0; kk < 9; ++kk) {
                const int xi = kStarts[bx] + kk + 12;
                for (int mm = 0; mm < 9; ++mm) {
                    const int yi = kStarts[by] + mm + 12;
                    const float g1 = norm * gx[bx][kk] * gy[by][mm];
                    const float wy = g1 * ry[yi][xi], wx = g1 * rx[yi][xi];
                    s1 += wy;
                    s2 += wx;
                    s3 += std::fabs(wy);
                    s4 += std::fabs(wx);
                }
            }
            const float cx = 0.5f + bx, cy = 0.5f + by;
            const float g2 = 1.f / (6.28318f * 1.5f * 1.5f) *
                             std::exp(-((cx - 2) * (cx - 2) + (cy - 2) * (cy - 2)) / (2.f * 1.5f * 1.5f));
            kp.descriptor[n++] = s1 * g2;
            kp.descriptor[n++] = s2 * g2;
            kp.descriptor[n++] = s3 * g2;
            kp.descriptor[n++] = s4 * g2;
            len += (s1 * s1 + s2 * s2 + s3 * s3 + s4 * s4) * g2 * g2;
        }
    }
    // A descriptor without any response (length 0) stays all zero.
    if (len > 0) {
        const float root = std::sqrt(len);
        for (float& d : kp.descriptor)
            d /= root;
    }
}

void DescribeAll(const cv::Mat& integral, PointList& keypoints)
{
    for (ImagePoint& kp : keypoints)
        DescribeKeypoint(integral, kp);
}

float GrayContrast(const cv::Mat& picture)
{
    if (picture.empty())
        return 0;
    // 8-bit gray levels (a float picture in 0..1 is scaled to them), counted.
    cv::Mat gray;
    if (picture.depth() == CV_8U && picture.channels() > 1)
        cv::cvtColor(picture, gray, picture.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    else if (picture.depth() == CV_8U)
        gray = picture;
    else
        GetGrayFloatImage(picture).convertTo(gray, CV_8U, 255.0);
    int histogram[256] = {};
    for (int r = 0; r < gray.rows; ++r) {
        const uchar* row = gray.ptr<uchar>(r);
        for (int c = 0; c < gray.cols; ++c)
            ++histogram[row[c]];
    }
    const size_t total = gray.total();
    const size_t low = total / 100, high = total - 1 - total / 100;   // ranks of the two percentiles
    size_t seen = 0;
    int lowLevel = -1, highLevel = 255;
    for (int v = 0; v < 256; ++v) {
        seen += size_t(histogram[v]);
        if (lowLevel < 0 && seen > low)
            lowLevel = v;
        if (seen > high) {
            highLevel = v;
            break;
        }
    }
    return float(highLevel - lowLevel) / 255.f;
}

float ResponseThresholdFor(const cv::Mat& picture)
{
    const float c = std::clamp(GrayContrast(picture), kLeastContrast, kOrdinaryContrast) / kOrdinaryContrast;
    return kResponseThreshold * c * c;
}

void DetectAndDescribe(const cv::Mat& picture, PointList& keypoints, float threshold)
{
    keypoints.clear();
    if (picture.empty())
        return;
    const cv::Mat integral = ComputeIntegralImage(picture);
    HessianDetector detector(threshold);
    detector.SetIntegralImage(integral);
    detector.GetKeypoints(keypoints);
    DescribeAll(integral, keypoints);
}

} // namespace mirak
