#pragma once
// The straight lines of an edge picture by the standard Hough transform at a step of one pixel and
// one degree: the same lines, in the same order, as the image library's HoughLines(edges, lines,
// 1, CV_PI / 180, threshold, 0, 0), for a fraction of its time on pictures with many edge pixels.
#include <cstddef>
#include <opencv2/core.hpp>
#include <vector>

namespace mirak {

// The first (at most) maxLines lines of edges (8-bit, one channel; a pixel that is not 0 is an
// edge) that more than threshold edge pixels vote for, strongest first, as (rho, theta) pairs.
std::vector<cv::Vec2f> FindStraightLines(const cv::Mat& edges, int threshold, size_t maxLines);

} // namespace mirak
