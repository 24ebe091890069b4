#include "recognition/extract.h"

#include "recognition/operations.h"
#include "recognition/twist.h"

#include <opencv2/imgproc.hpp>

namespace mirak {

namespace {

const cv::Scalar kRed(0, 0, 255), kGreen(0, 255, 0);

bool CornerEmpty(const cv::Mat& mask, int row, int col)
{
    const cv::Rect block = cv::Rect(col, row, 5, 5) & cv::Rect(0, 0, mask.cols, mask.rows);
    if (block.empty())
        return false;
    const cv::Scalar s = cv::sum(mask(block));
    return s[0] + s[1] + s[2] == 0;
}

void FillGreen(cv::Mat& mask, cv::Point seed)
{
    if (seed.x < 0 || seed.y < 0 || seed.x >= mask.cols || seed.y >= mask.rows)
        return;
    cv::floodFill(mask, seed, kGreen, nullptr, cv::Scalar(), cv::Scalar(), 4);
}

} // namespace

cv::Mat GradientGray(const cv::Mat& S)
{
    // A band of rows at a time: the filters of a band read the rows around it from the whole
    // picture (only the picture's own edges are mirrored), so the result is that of the whole
    // picture, while the gradient pictures stay a band large instead of twelve bytes a pixel each.
    // The gradient of 8-bit values with aperture 3 is a whole number within 16 bits, as exact as
    // the float the steps name.
    constexpr int kBandRows = 64;
    cv::Mat gray(S.size(), CV_8UC1), gx, gy, ax, ay, G;
    for (int y = 0; y < S.rows; y += kBandRows) {
        const cv::Rect band(0, y, S.cols, std::min(kBandRows, S.rows - y));
        cv::Sobel(S(band), gx, CV_16S, 1, 0, 3);
        cv::Sobel(S(band), gy, CV_16S, 0, 1, 3);
        cv::convertScaleAbs(gx, ax);
        cv::convertScaleAbs(gy, ay);
        cv::add(ax, ay, G);
        cv::Mat out = gray(band);
        cv::cvtColor(G, out, cv::COLOR_BGR2GRAY);
        CV_Assert(out.data == gray(band).data);   // written in place
    }
    return gray;
}

cv::Mat ObjectMask(const cv::Mat& S)
{
    // Gradient magnitude, Otsu threshold, dilation and edges.
    cv::Mat gray = GradientGray(S), B, E;
    cv::threshold(gray, B, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, {5, 5}, {2, 2});
    cv::dilate(B, B, element, {2, 2}, 4);
    cv::Canny(B, E, 0, 255, 3);

    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(E, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);

    // Outline every large top-level contour in red, then fill it from its centre.
    cv::Mat M(S.size(), CV_8UC3, cv::Scalar::all(0));
    std::vector<cv::Point> centres;
    for (int i = contours.empty() ? -1 : 0; i >= 0; i = hierarchy[size_t(i)][0]) {
        const std::vector<cv::Point>& c = contours[size_t(i)];
        if (c.size() <= 100)
            continue;
        // Drawn alone: handed the whole list, the image library sets up every contour of it for
        // each one drawn, a cost that grows with the square of the number of outlines.
        cv::drawContours(M, std::vector<std::vector<cv::Point>>{c}, 0, kRed, 2, cv::LINE_AA, cv::noArray(), 0);
        long long sx = 0, sy = 0;
        for (const cv::Point& p : c) {
            sx += p.x;
            sy += p.y;
        }
        centres.emplace_back(int(sx / (long long)c.size()), int(sy / (long long)c.size()));
    }
    for (const cv::Point& c : centres)
        cv::floodFill(M, c, kRed, nullptr, cv::Scalar(), cv::Scalar(), 4);

    // The background: what a green fill from an empty corner reaches.
    const int w = M.cols, h = M.rows;
    if (CornerEmpty(M, 0, 0))
        FillGreen(M, {5, 5});
    if (CornerEmpty(M, h - 5, w - 5))
        FillGreen(M, {w - 1, h - 1});
    if (CornerEmpty(M, 0, w - 5))
        FillGreen(M, {w - 1, 0});
    if (CornerEmpty(M, h - 5, 0))
        FillGreen(M, {0, h - 1});

    cv::Mat mask(S.size(), CV_8UC1);
    for (int y = 0; y < h; ++y) {
        const cv::Vec3b* m = M.ptr<cv::Vec3b>(y);
        uchar* out = mask.ptr<uchar>(y);
        for (int x = 0; x < w; ++x)
            out[x] = (m[x] == cv::Vec3b(0, 255, 0)) ? 0 : 255;
    }
    cv::erode(mask, mask, element, {2, 2}, 2);
    return mask;
}

cv::Mat ExtractObject(const cv::Mat& picture)
{
    const cv::Mat mask = ObjectMask(picture);
    cv::Mat out(picture.size(), CV_8UC4);
    for (int y = 0; y < picture.rows; ++y) {
        const cv::Vec3b* s = picture.ptr<cv::Vec3b>(y);
        const uchar* m = mask.ptr<uchar>(y);
        cv::Vec4b* o = out.ptr<cv::Vec4b>(y);
        for (int x = 0; x < picture.cols; ++x)
            o[x] = m[x] ? cv::Vec4b(s[x][0], s[x][1], s[x][2], 255) : cv::Vec4b(0, 0, 0, 0);
    }
    return out;
}

int ExtractImage(const std::string& src, const std::string& dest)
{
    cv::Mat picture;
    if (const int r = LoadPicture(src, picture, kMaxWholePicturePixels); r != 0)
        return r;
    cv::Mat out;
    try {
        out = ExtractObject(picture);
    } catch (const cv::Exception&) {
        return -5;
    } catch (const std::bad_alloc&) {
        return -5;
    }
    return SavePicture(dest, out) ? 0 : -5;
}

} // namespace mirak
