// Straightening: the angle pipeline as a pure function, the resampling, and pages end to end.
#include "recognition/line_finder.h"
#include "recognition/operations.h"
#include "recognition/synthetic.h"
#include "recognition/temp_dir.h"
#include "recognition/twist.h"

#include <cmath>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace mirak;

namespace {
// A line angle as the line finder delivers it: n times the float value of pi/180.
float Theta(int degrees) { return float(degrees) * static_cast<float>(CV_PI / 180); }
} // namespace

TEST(TwistAngles, TiltsAndWholeDegreeTurns)
{
    struct Case {
        int theta;
        float tilt;
        int turn;
    } cases[] = {
        {92, 1.9999980f, 2},   // the float error of the whole-degree angle step: still 2 degrees
        {91, 0.9999968f, 1},
        {95, 5.0000014f, 5},
        {88, -1.9999980f, -2},
        {0, 0.f, 0},
        {3, 3.0000000f, 3},
        {45, -45.f, -45},      // 45 and 135 degrees both give -45
        {135, -45.f, -45},
        {179, -1.0000022f, -1},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(TiltOfLine(Theta(c.theta)), c.tilt, 2e-6) << c.theta;
        EXPECT_EQ(ChooseTurn({Theta(c.theta)}), c.turn) << c.theta;
    }
    EXPECT_EQ(ChooseTurn({}), std::nullopt);
}

TEST(TwistAngles, OutlierWalkSkipsTheEntryThatSlidesIn)
{
    // m1 = 1.25, limit 2 * 1.25^2 = 3.125: the first 5 deviates by 3.75 and goes; the second slides
    // into its place untested and stays; the last 0 is chosen (ties go to the later angle).
    const TiltSelection s = SelectTilt({5, 5, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(s.kept, (std::vector<float>{5, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s.chosen, 6u);
    EXPECT_EQ(ChooseTurn({Theta(5), Theta(5), Theta(0), Theta(0), Theta(0), Theta(0), Theta(0), Theta(0)}), 0);

    // At least one angle always stays.
    EXPECT_EQ(SelectTilt({-30}).kept.size(), 1u);
    // Only the first ten lines count.
    std::vector<float> thetas(10, Theta(95));
    thetas.insert(thetas.end(), 5, Theta(80));
    EXPECT_EQ(ChooseTurn(thetas), 5);
}

TEST(TwistPicture, TurnZeroStillResamplesHalfAPixel)
{
    cv::Mat img(37, 53, CV_8UC3);
    cv::randu(img, 0, 256);
    const cv::Mat out = TurnPicture(img, 0);
    ASSERT_EQ(out.size(), img.size());
    ASSERT_EQ(out.type(), img.type());
    // Every pixel is the bilinear value half a pixel right and below it (replicated past the edge).
    auto px = [&](int y, int x, int ch) {
        return int(img.at<cv::Vec3b>(std::min(y, img.rows - 1), std::min(x, img.cols - 1))[ch]);
    };
    int worst = 0;
    for (int y = 0; y < img.rows; ++y)
        for (int x = 0; x < img.cols; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                const double ref = (px(y, x, ch) + px(y, x + 1, ch) + px(y + 1, x, ch) + px(y + 1, x + 1, ch)) / 4.0;
                worst = std::max(worst, int(std::fabs(out.at<cv::Vec3b>(y, x)[ch] - ref) + 0.5));
            }
    EXPECT_LE(worst, 1);
    EXPECT_FALSE(std::equal(img.begin<uchar>(), img.end<uchar>(), out.begin<uchar>()));
}

TEST(TwistPicture, TurnedPagesComeBackStraight)
{
    TempDir tmp;
    const cv::Mat page = synth::TextPage(3, 640, 480);
    struct Case {
        double tilt;
        double rest;   // largest tilt that may remain
    } cases[] = {
        {3.4, 1.0}, {-6.3, 1.0},   // between whole degrees: turned to the nearest the lines give
        {2, 0.3},   {-5, 0.3},     // whole degrees: turned straight
    };
    for (const Case& c : cases) {
        const cv::Mat turned = synth::Turned(page, c.tilt);
        ASSERT_NEAR(synth::EstimatePageTilt(turned), c.tilt, 0.25);
        const std::string src = tmp.path("turned.png"), dest = tmp.path("straight.png");
        ASSERT_TRUE(cv::imwrite(src, turned));
        ASSERT_EQ(TwistImage(src, dest), 0) << c.tilt;
        const cv::Mat out = cv::imread(dest);
        ASSERT_EQ(out.size(), turned.size());
        const double rest = synth::EstimatePageTilt(out, 1.5, 0.1);
        EXPECT_LT(std::fabs(rest), c.rest) << c.tilt << " -> " << rest;
    }
}

TEST(TwistPicture, FailuresWriteNothingAndAreReported)
{
    TempDir tmp;
    const std::string uniform = tmp.path("uniform.png"), dest = tmp.path("out.png");
    ASSERT_TRUE(cv::imwrite(uniform, cv::Mat(200, 300, CV_8UC3, cv::Scalar(120, 130, 140))));
    EXPECT_EQ(TwistImage(uniform, dest), -3);
    EXPECT_FALSE(std::filesystem::exists(dest));
    EXPECT_EQ(TwistImage(tmp.path("missing.png"), dest), -1);
    EXPECT_EQ(TwistImage("", dest), -1);
    EXPECT_FALSE(std::filesystem::exists(dest));

    // A destination that cannot be written is a failure, never a success.
    const std::string page = tmp.path("page.png");
    ASSERT_TRUE(cv::imwrite(page, synth::Turned(synth::TextPage(1, 640, 480), 2)));
    EXPECT_EQ(TwistImage(page, tmp.path("no-folder/out.png")), -5);
    EXPECT_EQ(TwistImage(page, tmp.path("out.unknown-format")), -5);
    EXPECT_EQ(TwistImage(page, dest), 0);
    EXPECT_TRUE(std::filesystem::exists(dest));
}

TEST(TwistLines, SameLinesAsTheImageLibrarysTransform)
{
    // Every line above the threshold, in the same order, on edge pictures from sparse to dense:
    // pages, straight lines at many angles, and noise (where nearly every cell gets votes, so a
    // single vote counted in another cell would show).
    cv::Mat noise(300, 417, CV_8UC1), sparse(480, 640, CV_8UC1);
    cv::randu(noise, 0, 2);
    noise *= 255;
    cv::randu(sparse, 0, 40);
    sparse.setTo(0, sparse < 39);
    cv::Mat lines = cv::Mat::zeros(333, 501, CV_8UC1);
    for (int a = 0; a < 180; a += 7)
        cv::line(lines, {250, 166}, {250 + int(300 * std::cos(a * CV_PI / 180)), 166 + int(300 * std::sin(a * CV_PI / 180))},
                 255);
    cv::Mat page, pageEdges;
    cv::cvtColor(synth::Turned(synth::TextPage(3, 640, 480), 3.4), page, cv::COLOR_BGR2GRAY);
    cv::Canny(page, pageEdges, 50, 200, 3);
    struct Case {
        const char* name;
        cv::Mat edges;
        int threshold;
    } cases[] = {
        {"page", pageEdges, 100}, {"page, low threshold", pageEdges, 20}, {"lines", lines, 100},
        {"lines, low threshold", lines, 10}, {"noise", noise, 100}, {"sparse", sparse, 5},
        {"nothing", cv::Mat::zeros(50, 70, CV_8UC1), 0}, {"one row", noise.row(7).clone(), 1},
        {"odd sizes", noise(cv::Rect(3, 5, 17, 203)).clone(), 2},
    };
    for (const Case& c : cases) {
        std::vector<cv::Vec2f> expected;
        cv::HoughLines(c.edges, expected, 1, CV_PI / 180, c.threshold, 0, 0);
        const std::vector<cv::Vec2f> got = FindStraightLines(c.edges, c.threshold, expected.size() + 5);
        ASSERT_EQ(got.size(), expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i][0], expected[i][0]) << c.name << " line " << i;
            ASSERT_EQ(got[i][1], expected[i][1]) << c.name << " line " << i;
        }
        // Only the first lines asked for.
        EXPECT_EQ(FindStraightLines(c.edges, c.threshold, 3).size(), std::min<size_t>(3, expected.size())) << c.name;
    }
}
