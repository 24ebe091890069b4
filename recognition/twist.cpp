#include "recognition/twist.h"

#include "recognition/files.h"
#include "recognition/line_finder.h"
#include "recognition/operations.h"

#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/imgproc/imgproc_c.h>

namespace mirak {

float TiltOfLine(float theta)
{
    const double t = theta;
    double d;
    if (t < CV_PI / 4)
        d = t;
    else if (t < 3 * CV_PI / 4)
        d = t - CV_PI / 2;
    else
        d = t - CV_PI;
    return static_cast<float>(d * 57.29577951308232);
}

TiltSelection SelectTilt(std::vector<float> a)
{
    auto meanMagnitude = [&] {
        float sum = 0;
        for (float v : a)
            sum += std::fabs(v);
        return sum / float(a.size());
    };
    std::vector<float> dev(a.size());
    auto deviations = [&](float m) {
        for (size_t i = 0; i < a.size(); ++i) {
            const float d = m - std::fabs(a[i]);
            dev[i] = d * d;
        }
    };
    const float m1 = meanMagnitude();
    deviations(m1);
    const double limit = 2.0 * double(m1 * m1);
    for (size_t j = 0; j < a.size(); ++j) {
        if (std::sqrt(double(dev[j])) > limit) {
            a.erase(a.begin() + static_cast<long>(j));
            dev.erase(dev.begin() + static_cast<long>(j));
            // the walk moves on: the entry that slid into position j is not tested
        }
    }
    const float m2 = meanMagnitude();
    deviations(m2);
    TiltSelection s;
    float least = 2025.f;   // 45 squared
    for (size_t i = 0; i < a.size(); ++i)
        if (dev[i] <= least) {
            s.chosen = i;
            least = dev[i];
        }
    s.kept = std::move(a);
    return s;
}

std::optional<int> ChooseTurn(const std::vector<float>& thetas)
{
    std::vector<float> angles;
    for (size_t i = 0; i < thetas.size() && i < 10; ++i)
        angles.push_back(TiltOfLine(thetas[i]));
    if (angles.empty())
        return std::nullopt;
    const TiltSelection s = SelectTilt(std::move(angles));
    // The line finder works in whole degrees, so its angles are whole degrees give or take the
    // float error of the angle step (92 degrees gives a tilt of 1.9999980): the nearest whole
    // degree is the tilt it found.
    return static_cast<int>(std::lround(s.kept[s.chosen]));
}

cv::Mat TurnPicture(const cv::Mat& picture, int turnDegrees)
{
    const double r = -turnDegrees * CV_PI / 180;
    const float matrix[6] = {float(std::cos(r)), float(std::sin(r)), picture.cols / 2.f,
                             float(-std::sin(r)), float(std::cos(r)), picture.rows / 2.f};
    cv::Mat out(picture.size(), picture.type());
    CvMat m = cvMat(2, 3, CV_32F, const_cast<float*>(matrix));
    CvMat src = cvMat(picture), dst = cvMat(out);
    cvGetQuadrangleSubPix(&src, &dst, &m);
    return out;
}

std::vector<float> FindLineAngles(const cv::Mat& picture)
{
    cv::Mat gray, edges;
    cv::cvtColor(picture, gray, cv::COLOR_BGR2GRAY);
    cv::Canny(gray, edges, 50, 200, 3);
    std::vector<float> thetas;
    for (const cv::Vec2f& line : FindStraightLines(edges, 100, 10))
        thetas.push_back(line[1]);
    return thetas;
}

bool SavePicture(const std::string& path, const cv::Mat& picture)
{
    // The format follows the extension of the file's name (not of a folder above it).
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::vector<uchar> bytes;
    try {
        if (!cv::imencode(path.substr(dot), picture, bytes))
            return false;
    } catch (const cv::Exception&) {
        return false;   // no encoder for the extension, or the encoder refused the picture
    }
    // Only into a regular file or a new name, never a pipe, device or folder (a pipe would hold
    // the call for good), and through a temporary file: a failed write leaves the old file whole.
    return plat::core::replaceFileContent(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

int TwistImage(const std::string& src, const std::string& dest)
{
    cv::Mat picture;
    if (const int r = LoadPicture(src, picture, kMaxWholePicturePixels); r != 0)
        return r;
    const std::optional<int> turn = ChooseTurn(FindLineAngles(picture));
    if (!turn)
        return -3;
    return SavePicture(dest, TurnPicture(picture, *turn)) ? 0 : -5;
}

} // namespace mirak
