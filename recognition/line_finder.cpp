#include "recognition/line_finder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mirak {

namespace {

constexpr double kMinTheta = 0, kMaxTheta = CV_PI;
constexpr float kRho = 1.f;
constexpr float kTheta = float(CV_PI / 180);

// How many angles the image library's transform uses between its smallest and largest angle
// (an angle of pi is the angle 0 again, so it is left out).
int AngleCount(double minTheta, double maxTheta, double step)
{
    int n = cvFloor((maxTheta - minTheta) / step) + 1;
    if (n > 1 && std::fabs(CV_PI - (n - 1) * step) < step / 2)
        --n;
    return n;
}

// The votes of every edge pixel: for each angle n, the rounded distance r of the pixel's line
// through the origin, counted in accum[(n + 1) * (numrho + 2) + r + 1] (a frame of one empty cell
// around the table, as the image library keeps it). Each sum is the library's own float sum
// x * cos + y * sin, rounded to the nearest integer (ties to even), so every vote lands where
// the library's lands; only the order of the work differs: a pixel's votes for all angles are
// worked out together, four at a time.
void Vote(const cv::Mat& edges, int numangle, int numrho, const float* tabSin, const float* tabCos, int* accum)
{
    const int width = edges.cols, height = edges.rows;
    std::vector<float> rowSin(size_t(numangle) + 4);
    std::vector<int32_t> base(size_t(numangle) + 4), cells(size_t(numangle) + 4);
    for (int n = 0; n < numangle; ++n)
        base[size_t(n)] = (n + 1) * (numrho + 2) + (numrho - 1) / 2 + 1;
    const int whole = numangle & ~3;
    auto votesOf = [&](int j) {
        const float x = float(j);
        int n = 0;
#if defined(__SSE2__)
        const __m128 vx = _mm_set1_ps(x);
        for (; n < whole; n += 4) {
            const __m128 sum = _mm_add_ps(_mm_mul_ps(vx, _mm_loadu_ps(tabCos + n)), _mm_loadu_ps(rowSin.data() + n));
            const __m128i r = _mm_cvtps_epi32(sum);   // to nearest, ties to even, as cvRound
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cells.data() + n),
                             _mm_add_epi32(r, _mm_loadu_si128(reinterpret_cast<const __m128i*>(base.data() + n))));
        }
#endif
        for (; n < numangle; ++n)
            cells[size_t(n)] = cvRound(x * tabCos[n] + rowSin[size_t(n)]) + base[size_t(n)];
        for (n = 0; n < numangle; ++n)
            ++accum[cells[size_t(n)]];
    };
    for (int i = 0; i < height; ++i) {
        const uint8_t* row = edges.ptr<uint8_t>(i);
        bool sinesReady = false;
        auto prepare = [&] {
            if (sinesReady)
                return;
            const float y = float(i);
            for (int n = 0; n < numangle; ++n)
                rowSin[size_t(n)] = y * tabSin[n];
            sinesReady = true;
        };
        int j = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; j + 16 <= width; j += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j));
            unsigned set = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & 0xFFFFu;
            if (!set)
                continue;
            prepare();
            while (set) {
                votesOf(j + __builtin_ctz(set));
                set &= set - 1;
            }
        }
#endif
        for (; j < width; ++j)
            if (row[j]) {
                prepare();
                votesOf(j);
            }
    }
}

} // namespace

std::vector<cv::Vec2f> FindStraightLines(const cv::Mat& edges, int threshold, size_t maxLines)
{
    CV_Assert(edges.type() == CV_8UC1);
    const float irho = 1 / kRho;
    const int maxRho = edges.cols + edges.rows, minRho = -maxRho;
    const int numangle = AngleCount(kMinTheta, kMaxTheta, kTheta);
    const int numrho = cvRound(((maxRho - minRho) + 1) / kRho);

    std::vector<float> tabSin(size_t(numangle) + 4, 0.f), tabCos(size_t(numangle) + 4, 0.f);
    float ang = static_cast<float>(kMinTheta);
    for (int n = 0; n < numangle; ang += kTheta, ++n) {
        tabSin[size_t(n)] = float(std::sin(double(ang)) * irho);
        tabCos[size_t(n)] = float(std::cos(double(ang)) * irho);
    }
    std::vector<int> accum(size_t(numangle + 2) * size_t(numrho + 2), 0);
    Vote(edges, numangle, numrho, tabSin.data(), tabCos.data(), accum.data());

    // Local maxima above the threshold, in the library's order of the search.
    std::vector<int> found;
    for (int r = 0; r < numrho; ++r)
        for (int n = 0; n < numangle; ++n) {
            const int b = (n + 1) * (numrho + 2) + r + 1;
            const int v = accum[size_t(b)];
            if (v > threshold && v > accum[size_t(b - 1)] && v >= accum[size_t(b + 1)] &&
                v > accum[size_t(b - numrho - 2)] && v >= accum[size_t(b + numrho + 2)])
                found.push_back(b);
        }
    // Strongest first; equal votes in the order of the cells (a total order, so the first lines
    // are the library's first lines whatever sort it uses).
    const auto stronger = [&accum](int a, int b) {
        return accum[size_t(a)] > accum[size_t(b)] || (accum[size_t(a)] == accum[size_t(b)] && a < b);
    };
    const size_t count = std::min(maxLines, found.size());
    std::partial_sort(found.begin(), found.begin() + static_cast<long>(count), found.end(), stronger);

    std::vector<cv::Vec2f> lines(count);
    for (size_t k = 0; k < count; ++k) {
        const int cell = found[k];
        const int n = cell / (numrho + 2) - 1;
        const int r = cell - (n + 1) * (numrho + 2) - 1;
        lines[k] = cv::Vec2f((float(r) - float(numrho - 1) * 0.5f) * kRho, static_cast<float>(kMinTheta) + float(n) * kTheta);
    }
    return lines;
}

} // namespace mirak
