#pragma once
// Colour profiles (a hue-saturation histogram in the database's 960-value layout), the ranking of
// registered images by profile distance, keypoint matching and the acceptance rules of the search.
#include "recognition/image_point.h"

#include <functional>
#include <opencv2/core.hpp>
#include <utility>

namespace mirak {

// The 960-entry table of a BGR picture: 30 hue bins x 32 saturation bins scaled to 0..255 by the
// largest bin and stored with a row stride of 30 (so each row's last two values are overwritten by
// the next row's first two, and entries 902..959 stay 0). A histogram whose largest bin is 0 gives
// an all-zero table.
std::vector<int32_t> ComputeHueSatProfile(const cv::Mat& picture);
// The 960 profile values read from the table: table[r * 30 + k] for r = 0..29, k = 0..31.
std::vector<float> ProfileValues(const std::vector<int32_t>& table);

float DescriptorDistance(const ImagePoint& a, const ImagePoint& b);

using MatchList = std::vector<std::pair<ImagePoint, ImagePoint>>;
// 2-nearest-neighbour ratio test (d1 / d2 < 0.69); sets dx, dy of every matched query keypoint.
// Returns the number of matches.
int MatchKeypoints(PointList& query, const ImagePoint* candidates, size_t count, MatchList& matches);

// Squared profile distance of a query profile to image i's stored profile (960 values at i * 960).
double ProfileDistance(const std::vector<float>& query, const PointList& profiles, size_t image);

// Stable order of image numbers by ascending distance (bubble sort, ties keep file order).
std::vector<int> OrderByDistance(std::vector<double> distances);

// Walks the candidates in order; matchesOf(image) gives its match count. Accepts the first whose
// matches exceed half of queryCount; otherwise the one with the most matches (the earliest among
// equals) when it has at least 5. Returns the chosen image number and whether it was accepted by
// the majority rule, or -1 when no image is recognised.
struct Choice {
    int image = -1;
    bool majority = false;
};
Choice ChooseCandidate(const std::vector<int>& order, size_t queryCount,
                       const std::function<int(int image)>& matchesOf);

} // namespace mirak
