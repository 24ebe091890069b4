#pragma once
// Extraction of the foreground object of a picture into a picture with transparency.
#include <opencv2/core.hpp>
#include <string>

namespace mirak {

// The object mask of a BGR picture: 255 where the object is, 0 for the background (the black area
// that a fill from an empty picture corner reaches), after the final erosion.
cv::Mat ObjectMask(const cv::Mat& picture);
// Its first steps: the gray picture of the saturated sum of the absolute horizontal and vertical
// gradients (aperture 3) of each channel.
cv::Mat GradientGray(const cv::Mat& picture);
// The BGRA picture: the colours of the object (background black) with alpha 255 on the object.
cv::Mat ExtractObject(const cv::Mat& picture);

// 0 done; -1 the source cannot be loaded; -5 the output picture cannot be created or written;
// -6 the source's size is beyond what the library works on.
int ExtractImage(const std::string& src, const std::string& dest);

} // namespace mirak
