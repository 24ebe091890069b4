// Upright SURF: box sums, the detector on synthetic blobs, interpolation and the descriptor.
#include "recognition/surf.h"
#include "recognition/synthetic.h"

#include <cmath>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace mirak;

namespace {

// A Gaussian blob of the given sigma at (cx, cy) on a flat background (8-bit BGR).
cv::Mat Blob(int size, double cx, double cy, double sigma, bool dark)
{
    cv::Mat img(size, size, CV_8UC3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double g = std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2 * sigma * sigma));
            const auto v = cv::saturate_cast<uchar>(dark ? 255 - 255 * g : 255 * g);
            img.at<cv::Vec3b>(y, x) = {v, v, v};
        }
    return img;
}

const ImagePoint* Nearest(const PointList& kps, double x, double y)
{
    const ImagePoint* best = nullptr;
    double bestD = 1e9;
    for (const ImagePoint& kp : kps) {
        const double d = std::hypot(kp.x - x, kp.y - y);
        if (d < bestD) {
            bestD = d;
            best = &kp;
        }
    }
    return best;
}

double Length(const ImagePoint& kp)
{
    double s = 0;
    for (float d : kp.descriptor)
        s += double(d) * d;
    return std::sqrt(s);
}

} // namespace

TEST(BoxIntegral, ClampsToThePictureAndNeverGoesBelowZero)
{
    const cv::Mat ones(10, 10, CV_8UC3, cv::Scalar::all(255));
    const cv::Mat I = ComputeIntegralImage(ones);
    ASSERT_EQ(I.at<double>(9, 9), 100 * 255.0);
    struct Case {
        int row, col, rows, cols;
        float sum;
    } cases[] = {
        {0, 0, 10, 10, 100}, {2, 3, 4, 5, 20},   {-5, -5, 10, 10, 25}, {5, 5, 10, 10, 25},
        {20, 20, 5, 5, 0},   {-10, -10, 5, 5, 0}, {5, 5, -3, 2, 0},     {0, 0, 1, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(BoxIntegral(I, c.row, c.col, c.rows, c.cols), c.sum) << c.row << "," << c.col << " " << c.rows << "x" << c.cols;
}

TEST(Surf, BlobsGiveAKeypointAtTheirCentreWithTheirSignAndSize)
{
    struct Case {
        double cx, cy, sigma;
        bool dark;
    } cases[] = {{98, 98, 3, true}, {99, 98, 3, false}, {98.3, 98, 6, true}, {99.4, 97.2, 6, false}};
    // (A blob exactly between samples has equal responses on both sides: a plateau, no maximum.)
    float scales[4];
    for (int n = 0; n < 4; ++n) {
        const Case& c = cases[n];
        PointList kps;
        DetectAndDescribe(Blob(200, c.cx, c.cy, c.sigma, c.dark), kps, kResponseThreshold);
        ASSERT_FALSE(kps.empty()) << n;
        const ImagePoint* kp = Nearest(kps, c.cx, c.cy);
        EXPECT_LT(std::hypot(kp->x - c.cx, kp->y - c.cy), 1.5) << n << ": " << kp->x << "," << kp->y;
        // A dark blob is a minimum: positive trace, Laplacian sign +1; a light one -1.
        EXPECT_EQ(kp->laplacian, c.dark ? 1 : -1) << n;
        EXPECT_EQ(kp->orientation, 0.f);
        EXPECT_NEAR(Length(*kp), 1.0, 1e-4);
        scales[n] = kp->scale;
    }
    EXPECT_GT(scales[2], scales[0] * 1.5f);
    EXPECT_GT(scales[3], scales[1] * 1.5f);
}

TEST(Surf, KeypointsLieWhereTheStructureIsNotOnTheSamplingGrid)
{
    // A small blob at every position of a few pixels' range is found at its centre.
    for (double cx = 96; cx <= 102.01; cx += 0.6) {
        for (double cy : {97.0, 98.3}) {
            PointList kps;
            DetectAndDescribe(Blob(200, cx, cy, 2.5, true), kps, kResponseThreshold);
            ASSERT_FALSE(kps.empty()) << cx << "," << cy;
            const ImagePoint* kp = Nearest(kps, cx, cy);
            EXPECT_LT(std::hypot(kp->x - cx, kp->y - cy), 0.75) << cx << "," << cy << ": " << kp->x << "," << kp->y;
        }
    }
    // A picture shifted by whole pixels keeps its keypoints, shifted alike.
    const cv::Mat img = synth::Textured(31);
    PointList before;
    DetectAndDescribe(img, before, kResponseThreshold);
    for (int shift : {1, 2, 3}) {
        const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, shift, 0, 1, shift);
        cv::Mat moved;
        cv::warpAffine(img, moved, m, img.size(), cv::INTER_NEAREST, cv::BORDER_REFLECT);
        PointList after;
        DetectAndDescribe(moved, after, kResponseThreshold);
        int inside = 0, found = 0;
        for (const ImagePoint& kp : before) {
            const double x = kp.x + shift, y = kp.y + shift;
            if (x < 20 || y < 20 || x >= img.cols - 20 || y >= img.rows - 20)
                continue;
            ++inside;
            const ImagePoint* near = Nearest(after, x, y);
            found += near && std::hypot(near->x - x, near->y - y) <= 1.0;
        }
        ASSERT_GT(inside, 50);
        EXPECT_GT(double(found) / inside, 0.8) << "shift " << shift << ": " << found << " of " << inside;
    }
}

TEST(Surf, FlatOrSmallPicturesGiveNoKeypoints)
{
    const cv::Mat pictures[] = {
        cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(0)),
        cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(255)),
        cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(128)),   // levels whose sums a float cannot hold exactly
        cv::Mat(480, 640, CV_8UC3, cv::Scalar(30, 140, 200)),
        synth::Textured(3, 28, 200),
        synth::Textured(4, 200, 28),
    };
    for (const cv::Mat& p : pictures) {
        PointList kps(3);
        DetectAndDescribe(p, kps, 0);
        EXPECT_TRUE(kps.empty()) << p.cols << "x" << p.rows;
    }
    PointList kps;
    DetectAndDescribe(synth::Textured(4, 29, 200), kps, 0);   // the first border is 14 on each side
    DetectAndDescribe(synth::Textured(5, 64, 64), kps, 0);
    EXPECT_FALSE(kps.empty());
}

TEST(Surf, NegativeThresholdMeansTheDefault)
{
    const cv::Mat img = synth::Textured(11);
    PointList zero, negative, fixed;
    DetectAndDescribe(img, zero, 0);
    DetectAndDescribe(img, negative, -1);
    DetectAndDescribe(img, fixed, 0.0004f);
    ASSERT_EQ(negative.size(), fixed.size());
    for (size_t k = 0; k < fixed.size(); ++k)
        EXPECT_TRUE(negative[k].x == fixed[k].x && negative[k].y == fixed[k].y);
    EXPECT_GT(zero.size(), fixed.size());
    // Keypoints come in octave order, then rows, then columns: scales never fall below octave 0's.
    for (const ImagePoint& kp : zero)
        EXPECT_GE(kp.scale, 0.13333334f * 3 * 3 * 0.99f);
}

TEST(Surf, ThresholdFollowsThePicturesContrast)
{
    // Two gray levels, half the picture each: the contrast is their distance.
    auto halves = [](int a, int b) {
        cv::Mat img(100, 100, CV_8UC3, cv::Scalar::all(a));
        img(cv::Rect(0, 50, 100, 50)).setTo(cv::Scalar::all(b));
        return img;
    };
    const float full = kResponseThreshold;
    struct Case {
        cv::Mat picture;
        float contrast, threshold;
    } cases[] = {
        {halves(0, 255), 1.f, full},                                         // ordinary or more: as it is
        {halves(64, 192), 128 / 255.f, full},
        {halves(100, 150), 50 / 255.f, full * (50 / 255.f / 0.5f) * (50 / 255.f / 0.5f)},
        {halves(120, 124), 4 / 255.f, full * 0.1f * 0.1f},                   // held at the least contrast
        {cv::Mat(100, 100, CV_8UC3, cv::Scalar::all(77)), 0.f, full * 0.1f * 0.1f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(GrayContrast(c.picture), c.contrast);
        EXPECT_FLOAT_EQ(ResponseThresholdFor(c.picture), c.threshold);
    }
    // A few stray pixels (below 1 in 100) do not make a flat picture contrasty.
    cv::Mat specks(100, 100, CV_8UC3, cv::Scalar::all(128));
    for (int k = 0; k < 90; ++k)
        specks.at<cv::Vec3b>(k, k) = cv::Vec3b::all(k % 2 ? 255 : 0);
    EXPECT_FLOAT_EQ(GrayContrast(specks), 0.f);

    // A pale copy keeps most of its keypoints where the picture at ordinary contrast has them.
    const cv::Mat img = synth::TextPage(12, 320, 240);
    cv::Mat pale;
    img.convertTo(pale, -1, 0.15, 128 * 0.85);
    PointList strong, faint;
    DetectAndDescribe(img, strong, ResponseThresholdFor(img));
    DetectAndDescribe(pale, faint, ResponseThresholdFor(pale));
    ASSERT_GT(strong.size(), 50u);
    size_t again = 0;
    for (const ImagePoint& p : faint)
        for (const ImagePoint& q : strong)
            if (std::hypot(p.x - q.x, p.y - q.y) < 1.5f) {
                ++again;
                break;
            }
    EXPECT_GT(faint.size(), strong.size() / 2);
    EXPECT_GT(again, faint.size() * 7 / 10);
}

TEST(HessianDetector, InterpolationOnAHandBuiltCube)
{
    const cv::Mat integral = ComputeIntegralImage(cv::Mat(100, 100, CV_8UC3, cv::Scalar::all(0)));
    const int s = HessianDetector::Step(0), B = HessianDetector::Border(0);
    const int r = B + 5 * s, c = B + 6 * s;
    auto cube = [&](HessianDetector& d, float centre, float right, float left) {
        d.SetIntegralImage(integral);
        for (int i = 0; i < 3; ++i)
            for (int dr = -s; dr <= s; dr += s)
                for (int dc = -s; dc <= s; dc += s)
                    d.SetEntry(0, i, r + dr, c + dc, 0.5f);
        d.SetEntry(0, 1, r, c, centre);
        d.SetEntry(0, 1, r, c + s, right);
        d.SetEntry(0, 1, r, c - s, left);
    };
    HessianDetector d(0);
    cube(d, -1.f, 0.5f, 0.5f);   // symmetric: no offset
    EXPECT_TRUE(d.IsExtremum(0, 1, c, r));
    EXPECT_FALSE(d.IsExtremum(0, 0, c, r));   // no interval below 0
    PointList kps;
    d.InterpolateFeature(0, 1, r, c, kps);
    ASSERT_EQ(kps.size(), 1u);
    EXPECT_FLOAT_EQ(kps[0].x, float(c));
    EXPECT_FLOAT_EQ(kps[0].y, float(r));
    EXPECT_FLOAT_EQ(kps[0].scale, 2.0f);   // Haar size 2 * round(2) = 4
    EXPECT_EQ(kps[0].laplacian, -1);

    cube(d, 1.f, 0.75f, 0.25f);   // offset 0.25 step to the right: kept
    kps.clear();
    d.InterpolateFeature(0, 1, r, c, kps);
    ASSERT_EQ(kps.size(), 1u);
    EXPECT_NEAR(kps[0].x, c + 0.25 * s, 1e-4);
    EXPECT_EQ(kps[0].laplacian, 1);

    cube(d, 1.f, 1.f, 0.f);   // offset of exactly half a step: dropped
    kps.clear();
    d.InterpolateFeature(0, 1, r, c, kps);
    EXPECT_TRUE(kps.empty());
    cube(d, 1.f, 1.5f, 0.f);   // a larger neighbour: no extremum
    EXPECT_FALSE(d.IsExtremum(0, 1, c, r));
    cube(d, 0.5f, 0.5f, 0.5f);   // a plateau: no extremum
    EXPECT_FALSE(d.IsExtremum(0, 1, c, r));
    cube(d, 1.f, 1.f, 0.f);      // an equal neighbour: no extremum either
    EXPECT_FALSE(d.IsExtremum(0, 1, c, r));
}

TEST(Descriptor, ResponsesAndNormalisation)
{
    ImagePoint kp;
    kp.x = 160.2f;
    kp.y = 119.7f;
    kp.scale = 2.4f;

    // Flat: no response at all, the descriptor stays zero.
    DescribeKeypoint(ComputeIntegralImage(cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(0))), kp);
    for (float d : kp.descriptor)
        EXPECT_EQ(d, 0.f);

    // A ramp growing to the right: only x responses, all positive.
    cv::Mat ramp(240, 320, CV_8UC3);
    for (int x = 0; x < 320; ++x)
        ramp.col(x).setTo(cv::Scalar::all(x * 255 / 320));
    DescribeKeypoint(ComputeIntegralImage(ramp), kp);
    EXPECT_NEAR(Length(kp), 1.0, 1e-5);
    for (int n = 0; n < 16; ++n) {
        EXPECT_NEAR(kp.descriptor[4 * n], 0.f, 1e-3);       // sum of y responses (float rounding only)
        EXPECT_GT(kp.descriptor[4 * n + 1], 0.f);          // sum of x responses
        EXPECT_NEAR(kp.descriptor[4 * n + 2], 0.f, 1e-3);
        EXPECT_FLOAT_EQ(kp.descriptor[4 * n + 3], kp.descriptor[4 * n + 1]);
    }
    // The Gaussian over the subregions favours the middle ones.
    EXPECT_GT(kp.descriptor[4 * 5 + 1], kp.descriptor[1]);

    // A brighter copy of a textured picture describes the same.
    const cv::Mat img = synth::Textured(21);
    cv::Mat brighter;
    img.convertTo(brighter, -1, 1.0, 10);
    ImagePoint a = kp, b = kp;
    DescribeKeypoint(ComputeIntegralImage(img), a);
    DescribeKeypoint(ComputeIntegralImage(brighter), b);
    for (int i = 0; i < kDescriptorLength; ++i)
        EXPECT_NEAR(a.descriptor[i], b.descriptor[i], 0.02) << i;
}
