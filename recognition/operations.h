#pragma once
// Registration, search and deletion of reference pictures, as the exports run them.
#include "recognition/database.h"
#include "recognition/picture_header.h"

#include "platform/gfx/picture_data.h"

#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace mirak {

// Result codes shared by the exports besides their own.
constexpr int kIdBelowZero = -5;         // registration: an id below 0 could not be told from a result code
constexpr int kPictureSizeRefused = -6;  // the picture's size is beyond what the library works on

// Largest picture the library decodes and works on (a 13-megapixel capture is well inside): the
// program's limit for every picture it opens, 8192 x 8192 pixels and 16384 on a side.
constexpr int64_t kMaxPicturePixels = plat::gfx::kMaxPicturePixels;
// Largest picture extraction and straightening work on: they work on the whole picture, at about
// 45 bytes a pixel (extraction) and with a line search that grows faster than the picture, so that
// this keeps them within 1 GB and a few seconds on one core.
constexpr int64_t kMaxWholePicturePixels = int64_t(1) << 24;   // 16.7 megapixels, 4096 x 4096
constexpr int kMaxPictureSide = plat::gfx::kMaxPictureSide;
constexpr size_t kMaxPictureFileBytes = size_t(1) << 28;  // 256 MiB
// Most scans of a JPEG picture: ordinary progressive pictures have about ten, and each scan walks
// the whole picture (5000 empty scans of a 13-megapixel picture cost the decoder over half a minute).
constexpr int64_t kMaxJpegScans = plat::gfx::kMaxJpegScans;
// Tallest working picture of registration and search (eight times the working width, so that a
// picture up to 8:1 is worked on whole, such as 600 x 3000 at 300 x 1500): the keypoint work grows
// with it, and a search must answer within bounded time. A textured 320 x 2560 working picture has
// about 2900 keypoints; its search costs about eight times that of a 4:3 picture.
constexpr int kMaxWorkingHeight = 8 * 320;

// Loads a regular file as an 8-bit BGR picture without applying any EXIF orientation: 0 done,
// -1 it cannot be loaded (also a format whose header PeekPictureSize cannot read, and data cut short
// or damaged, which the image library would decode without complaint), kPictureSizeRefused
// its size is beyond the limits above or maxPixels, or it is a JPEG picture of more than
// kMaxJpegScans scans (refused from the file's header, before decoding).
int LoadPicture(const std::string& path, cv::Mat& picture, int64_t maxPixels = kMaxPicturePixels);

// The working size: up to 320 wide the picture keeps its size; otherwise both sides are divided
// (in integer division) by the smallest whole d >= 2 with width <= 320 * d.
cv::Size WorkingSize(cv::Size size);
// Whether registration and search work on a picture of this size: its working picture is at least
// one pixel high and at most kMaxWorkingHeight.
bool WorkingSizeHandled(cv::Size size);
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
