// Extraction of the foreground object into a picture with transparency.
#include "recognition/extract.h"
#include "recognition/temp_dir.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace mirak;

namespace {

cv::Mat Alpha(const cv::Mat& bgra)
{
    cv::Mat a;
    cv::extractChannel(bgra, a, 3);
    return a;
}

} // namespace

TEST(Extract, ShapeOnAPlainBackground)
{
    cv::Mat img(240, 320, CV_8UC3, cv::Scalar(230, 230, 230));
    cv::Mat shape(img.size(), CV_8UC1, cv::Scalar(0));
    const std::vector<cv::Point> poly = {{80, 50}, {250, 70}, {220, 190}, {100, 170}};
    cv::fillConvexPoly(img, poly, cv::Scalar(40, 90, 160), cv::LINE_AA);
    cv::fillConvexPoly(shape, poly, cv::Scalar(255));

    const cv::Mat out = ExtractObject(img);
    ASSERT_EQ(out.type(), CV_8UC4);
    const cv::Mat alpha = Alpha(out);
    const double both = cv::countNonZero(alpha & shape), either = cv::countNonZero(alpha | shape);
    EXPECT_GT(both / either, 0.75);
    // The mask covers the shape and grows beyond it by the gradient band, the dilation (8 pixels)
    // less the erosion (4) and the outline: never by more than 10 pixels.
    EXPECT_GT(both / cv::countNonZero(shape), 0.99);
    cv::Mat grown;
    cv::dilate(shape, grown, cv::getStructuringElement(cv::MORPH_ELLIPSE, {21, 21}));
    EXPECT_EQ(cv::countNonZero(alpha & ~grown), 0);
    // Object pixels keep their colour; background pixels are transparent black.
    EXPECT_EQ(out.at<cv::Vec4b>(120, 160), cv::Vec4b(40, 90, 160, 255));
    EXPECT_EQ(out.at<cv::Vec4b>(5, 5), cv::Vec4b(0, 0, 0, 0));
    EXPECT_EQ(out.at<cv::Vec4b>(230, 310), cv::Vec4b(0, 0, 0, 0));
}

TEST(Extract, PlainPictureIsFullyTransparent)
{
    const cv::Mat out = ExtractObject(cv::Mat(120, 160, CV_8UC3, cv::Scalar(10, 200, 30)));
    EXPECT_EQ(cv::countNonZero(out.reshape(1)), 0);
}

TEST(Extract, CoveredCornersKeepTheWholePicture)
{
    // A disc on every corner: each outline is filled from its centre, which covers the corner
    // blocks, so no background fill starts.
    // (Outlines need more than 100 points to count, hence the size.)
    cv::Mat img(240, 320, CV_8UC3, cv::Scalar(240, 240, 240));
    for (const cv::Point c : {cv::Point(0, 0), cv::Point(319, 0), cv::Point(0, 239), cv::Point(319, 239)})
        cv::circle(img, c, 90, cv::Scalar(20, 20, 20), cv::FILLED, cv::LINE_AA);
    const cv::Mat out = ExtractObject(img);
    EXPECT_EQ(cv::countNonZero(Alpha(out)), 240 * 320);
    EXPECT_EQ(out.at<cv::Vec4b>(120, 160), cv::Vec4b(240, 240, 240, 255));
}

TEST(Extract, FilesAndFailures)
{
    TempDir tmp;
    cv::Mat img(120, 160, CV_8UC3, cv::Scalar(230, 230, 230));
    cv::circle(img, {80, 60}, 35, cv::Scalar(0, 0, 200), cv::FILLED);
    const std::string src = tmp.path("src.png"), dest = tmp.path("out.png");
    ASSERT_TRUE(cv::imwrite(src, img));
    ASSERT_EQ(ExtractImage(src, dest), 0);
    const cv::Mat back = cv::imread(dest, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(back.type(), CV_8UC4);
    EXPECT_EQ(back.at<cv::Vec4b>(60, 80)[3], 255);
    EXPECT_EQ(back.at<cv::Vec4b>(2, 2)[3], 0);

    EXPECT_EQ(ExtractImage(tmp.path("missing.png"), dest), -1);
    EXPECT_EQ(ExtractImage(src, tmp.path("no-folder/out.png")), -5);
    EXPECT_EQ(ExtractImage(src, tmp.path("out.nothing")), -5);
}

// The gradient picture, made a band of rows at a time, is exactly that of the whole picture by the
// named steps (float gradients of each channel, absolute values, saturated sum, gray), across the
// bands' joins and at the picture's edges.
TEST(Extract, GradientPictureIsThatOfTheWholePicture)
{
    for (const cv::Size size : {cv::Size(97, 61), cv::Size(131, 200), cv::Size(40, 129)}) {
        cv::Mat S(size, CV_8UC3);
        cv::randu(S, 0, 256);
        cv::line(S, {0, 0}, {size.width, size.height}, cv::Scalar(255, 255, 255), 3);
        cv::Mat gx, gy, ax, ay, G, expected;
        cv::Sobel(S, gx, CV_32F, 1, 0, 3);
        cv::Sobel(S, gy, CV_32F, 0, 1, 3);
        cv::convertScaleAbs(gx, ax);
        cv::convertScaleAbs(gy, ay);
        cv::add(ax, ay, G);
        cv::cvtColor(G, expected, cv::COLOR_BGR2GRAY);
        const cv::Mat got = GradientGray(S);
        ASSERT_EQ(got.size(), size);
        EXPECT_EQ(cv::countNonZero(got != expected), 0) << size;
    }
}
