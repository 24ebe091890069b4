#pragma once
// Straightening (deskew) of a picture whose content is tilted by a few degrees: the tilt of the
// strongest straight lines, in whole degrees, is turned back about the picture centre.
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

namespace mirak {

// The tilt in degrees, in [-45, 45), of a line with normal angle theta (radians, 0 <= theta < pi).
float TiltOfLine(float theta);

// The angle selection behind ChooseTurn, on tilt angles (degrees): the angles kept after the outlier
// walk and the index of the chosen one. angles must not be empty.
struct TiltSelection {
    std::vector<float> kept;
    size_t chosen = 0;
};
TiltSelection SelectTilt(std::vector<float> angles);

// The whole-degree tilt (rounded to the nearest degree) chosen from the line angles of the first (up to)
// ten lines: outliers against the mean magnitude are dropped (a dropped entry's successor slides
// into its place untested), then the angle closest to the new mean magnitude wins, ties going to
// the later one. Empty when there is no line.
std::optional<int> ChooseTurn(const std::vector<float>& thetas);

// The picture resampled about its centre for a turn of the content by -turn degrees (bilinear,
// replicated border, same size); every output pixel samples the source half a pixel right and
// below its own position, also for a turn of 0.
cv::Mat TurnPicture(const cv::Mat& picture, int turnDegrees);

// Line angles of the picture's strongest straight lines (Canny 50/200, Hough 1 px, 1 degree, 100).
std::vector<float> FindLineAngles(const cv::Mat& picture);

// 0 done; -1 the source cannot be loaded; -3 no straight line; -5 the output cannot be written;
// -6 the source's size is beyond what the library works on.
int TwistImage(const std::string& src, const std::string& dest);

// Saves a picture in the format of its file's extension; false when it cannot be written (no
// encoder for the extension, no write access, a name that holds something other than a regular file).
bool SavePicture(const std::string& path, const cv::Mat& picture);

} // namespace mirak
