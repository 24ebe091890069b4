#pragma once
// Registration, search and deletion of reference pictures, as the exports run them.
#include "recognition/database.h"

#include <opencv2/core.hpp>
#include <string>

namespace mirak {

// Loads a picture as 8-bit BGR without applying any EXIF orientation; empty when it cannot.
cv::Mat LoadColorPicture(const std::string& path);
// The working size: up to 320 wide the picture keeps its size; otherwise both sides are divided
// (in integer division) by the smallest whole d >= 2 with width <= 320 * d.
cv::Size WorkingSize(cv::Size size);
cv::Mat MakeWorkingPicture(const cv::Mat& picture);

// The profile records of a new image (value, count = keypoint count, id).
PointList ProfileRecords(const std::vector<float>& values, int32_t keypointCount, int32_t id);

int RegisterImage(const std::string& data, const std::string& img, int32_t id);
// Registration after the picture work: -3 for 10 or fewer keypoints, else as RegisterImage.
int RegisterKeypoints(const std::string& data, PointList keypoints, const std::vector<float>& profile, int32_t id);

int SearchImage(const std::string& data, const std::string& img);
// Search after the picture work (query profile values and keypoints).
int SearchWithQuery(const std::string& data, const std::vector<float>& profile, PointList query);

int DeleteImage(const std::string& data, int32_t id);

} // namespace mirak
