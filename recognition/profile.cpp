/*
 * Ranks registered images against a query picture in two stages: cheap colour profiles give the
 * order, then keypoint matches decide. A picture becomes a table, then the profile values whose
 * squared distances to the stored profiles are sorted into image numbers. The chooser walks that
 * order and gets match counts through a callback, so it does no matching itself. No state is kept
 * between calls.
 */
#include "recognition/profile.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace mirak {

std::vector<int32_t> ComputeHueSatProfile(const cv::Mat& picture)
{
    std::vector<int32_t> table(kProfileLength, 0);
    cv::Mat hsv;
    cv::cvtColor(picture, hsv, cv::COLOR_BGR2HSV);
    const int channels[2] = {0, 1};
    const int sizes[2] = {30, 32};
    const float hueRange[2] = {0, 180}, satRange[2] = {0, 255};
    const float* ranges[2] = {hueRange, satRange};
    cv::Mat hist;
    // Upper bounds are exclusive, so a pixel with saturation 255 falls in no bin.
    cv::calcHist(&hsv, 1, channels, cv::Mat(), hist, 2, sizes, ranges, true, false);
    double maxBin = 0;
    cv::minMaxLoc(hist, nullptr, &maxBin);
    if (!(maxBin > 0))
        return table;   // no pixel inside the ranges
    // Rows must be written in ascending order because they overlap: h = 0, s = 30 writes entry 30,
    // which h = 1, s = 0 then replaces.
    for (int h = 0; h < 30; ++h)
        for (int s = 0; s < 32; ++s)
            table[h * 30 + s] = static_cast<int32_t>(std::nearbyint(double(hist.at<float>(h, s)) * 255.0 / maxBin));
    return table;
}

std::vector<float> ProfileValues(const std::vector<int32_t>& table)
{
    std::vector<float> values;
    values.reserve(kProfileLength);
    for (int r = 0; r < 30; ++r)
        for (int k = 0; k < 32; ++k)
            values.push_back(static_cast<float>(table[r * 30 + k]));
    return values;
}

float DescriptorDistance(const ImagePoint& a, const ImagePoint& b)
{
    double sum = 0;
    for (int i = 0; i < kDescriptorLength; ++i) {
        const double d = double(a.descriptor[i]) - double(b.descriptor[i]);
        sum += d * d;
    }
    return static_cast<float>(std::sqrt(sum));
}

int MatchKeypoints(PointList& query, const ImagePoint* candidates, size_t count, MatchList& matches)
{
    matches.clear();
    for (ImagePoint& q : query) {
        float d1 = FLT_MAX, d2 = FLT_MAX;
        const ImagePoint* best = nullptr;
        for (size_t j = 0; j < count; ++j) {
            const float d = DescriptorDistance(q, candidates[j]);
            if (d < d1) {
                d2 = d1;
                d1 = d;
                best = &candidates[j];
            } else if (d < d2) {
                d2 = d;
            }
        }
        // With a single candidate d2 stays FLT_MAX, so it matches at almost any distance; two
        // exact matches give 0 / 0, a NaN that fails the test. Distances 0.2 and 0.3 pass (0.67),
        // 0.21 and 0.3 do not (0.70).
        if (double(d1) / double(d2) < 0.69 && best) {
            // Set before the pair is stored, so that the copy in matches carries the offset too.
            q.dx = best->x - q.x;
            q.dy = best->y - q.y;
            matches.emplace_back(q, *best);
        }
    }
    return static_cast<int>(matches.size());
}

double ProfileDistance(const std::vector<float>& query, const PointList& profiles, size_t image)
{
    double sum = 0;
    const ImagePoint* p = &profiles[image * kProfileLength];
    for (int j = 0; j < kProfileLength; ++j) {
        // A stored profile keeps each value in the scale field of its own record.
        const float d = std::fabs(query[j] - p[j].scale);
        sum += double(d) * double(d);
    }
    return sum;
}

std::vector<int> OrderByDistance(std::vector<double> distance)
{
    // A stable sort: equal distances keep their file order (as an exchange sort that swaps only on
    // "strictly less" would leave them).
    std::vector<int> number(distance.size());
    for (size_t i = 0; i < number.size(); ++i)
        number[i] = static_cast<int>(i);
    std::stable_sort(number.begin(), number.end(), [&](int a, int b) { return distance[a] < distance[b]; });
    return number;
}

Choice ChooseCandidate(const std::vector<int>& order, size_t queryCount,
                       const std::function<int(int image)>& matchesOf)
{
    const int n = static_cast<int>(order.size());
    std::vector<int> count(n, 0);
    std::vector<int> number = order;
    for (int k = 0; k < n; ++k) {
        count[k] = matchesOf(number[k]);
        // Strictly more than half: 10 query keypoints need 6 matches, 9 need 5. Returning here
        // spares matching the remaining images.
        if (count[k] > 0.5 * double(queryCount))
            return {number[k], true};
    }
    // The most matches; among equal counts the earliest in profile order.
    int best = 0;
    for (int k = 1; k < n; ++k)
        if (count[k] > count[best])
            best = k;
    // Testing n first keeps an empty order from reading count[0].
    if (n > 0 && count[best] >= 5)
        return {number[best], false};
    return {};
}

} // namespace mirak
