// Colour profiles, keypoint matching, the acceptance rules of the search, and search end to end.
#include "recognition/operations.h"
#include "recognition/profile.h"
#include "recognition/synthetic.h"
#include "recognition/temp_dir.h"

#include <gtest/gtest.h>
#include <numeric>
#include <opencv2/imgcodecs.hpp>

using namespace mirak;

TEST(Profile, LayoutHasOverlappingRowsAndAnEmptyTail)
{
    const std::vector<int32_t> table = ComputeHueSatProfile(synth::Textured(5));
    ASSERT_EQ(table.size(), 960u);
    const std::vector<float> v = ProfileValues(table);
    ASSERT_EQ(v.size(), 960u);
    for (int r = 0; r + 1 < 30; ++r) {
        EXPECT_EQ(v[r * 32 + 30], v[(r + 1) * 32]) << r;
        EXPECT_EQ(v[r * 32 + 31], v[(r + 1) * 32 + 1]) << r;
    }
    for (int j = 902; j < 960; ++j)
        EXPECT_EQ(table[j], 0) << j;
    EXPECT_EQ(*std::max_element(table.begin(), table.end()), 255);
}

TEST(Profile, OneColourFillsOneBin)
{
    // Hue 60 (bin 10), saturation 127 (bin 15): table entry 10 * 30 + 15, profile value 10 * 32 + 15.
    const std::vector<float> v = ProfileValues(ComputeHueSatProfile(cv::Mat(40, 40, CV_8UC3, cv::Scalar(100, 200, 100))));
    EXPECT_EQ(v[10 * 32 + 15], 255.f);
    EXPECT_EQ(std::accumulate(v.begin(), v.end(), 0.f), 255.f);
}

TEST(Profile, FullySaturatedPictureGivesAZeroProfile)
{
    // Saturation 255 lies outside the histogram's range: no pixel is counted at all.
    const std::vector<int32_t> table = ComputeHueSatProfile(cv::Mat(40, 40, CV_8UC3, cv::Scalar(0, 0, 255)));
    EXPECT_EQ(std::count(table.begin(), table.end(), 0), 960);
}

TEST(Search, CandidateOrderIsStable)
{
    EXPECT_EQ(OrderByDistance({3, 1, 3, 1, 0}), (std::vector<int>{4, 1, 3, 0, 2}));
    EXPECT_TRUE(OrderByDistance({}).empty());
}

TEST(Search, AcceptanceRules)
{
    struct Case {
        size_t query;
        std::vector<int> counts;   // match counts of the candidates in walk order (images 0, 1, ...)
        int image;
        bool majority;
        int walked;                // candidates matched before the walk ended
    } cases[] = {
        {20, {11, 20}, 0, true, 1},        // more than half: accepted at once
        {20, {10, 11}, 1, true, 2},        // exactly half is not enough, the walk goes on
        {21, {10, 11}, 1, true, 2},
        {20, {7, 9, 9}, 1, false, 3},      // none above half: the first of the best
        {20, {4, 2, 0}, -1, false, 3},     // the best has 4: nothing recognised
        {20, {3, 5, 1}, 1, false, 3},      // 5 is enough
        {0, {0, 0}, -1, false, 2},         // no query keypoints: 0 is not above 0
        {20, {}, -1, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<int> order(c.counts.size());
        std::iota(order.begin(), order.end(), 0);
        int walked = 0;
        const Choice choice = ChooseCandidate(order, c.query, [&](int image) {
            ++walked;
            return c.counts[size_t(image)];
        });
        EXPECT_EQ(choice.image, c.image) << c.query << " " << c.counts.size();
        EXPECT_EQ(choice.majority, c.majority);
        EXPECT_EQ(walked, c.walked);
    }
    // The walk follows the given order: image 2 comes first here and is accepted.
    const Choice c = ChooseCandidate({2, 0, 1}, 10, [](int image) { return image == 2 ? 6 : 9; });
    EXPECT_EQ(c.image, 2);
}

TEST(Search, MatcherRatioTest)
{
    auto point = [](float x, float y, std::initializer_list<float> d) {
        ImagePoint p;
        p.x = x;
        p.y = y;
        int i = 0;
        for (float v : d)
            p.descriptor[i++] = v;
        return p;
    };
    MatchList matches;
    PointList query = {point(10, 20, {1, 0}), point(30, 40, {0, 1})};

    EXPECT_EQ(MatchKeypoints(query, nullptr, 0, matches), 0);   // no candidates: d1 / d2 = 1

    const PointList twins = {point(0, 0, {1, 0}), point(5, 5, {1, 0})};
    PointList one = {query[0]};
    EXPECT_EQ(MatchKeypoints(one, twins.data(), twins.size(), matches), 0);   // 0 / 0 is no match

    // A clear nearest neighbour; both queries may match the same candidate.
    const PointList cands = {point(15, 26, {0.9f, 0.1f}), point(0, 0, {-1, -1})};
    EXPECT_EQ(MatchKeypoints(query, cands.data(), cands.size(), matches), 2);
    EXPECT_FLOAT_EQ(query[0].dx, 5);
    EXPECT_FLOAT_EQ(query[0].dy, 6);
    EXPECT_EQ(matches[1].second.x, 15);

    // A single candidate always passes the ratio test (the second distance stays the largest float).
    EXPECT_EQ(MatchKeypoints(query, cands.data() + 1, 1, matches), 2);
    EXPECT_FLOAT_EQ(DescriptorDistance(cands[0], query[0]), std::sqrt(0.1f * 0.1f * 2) );
}

TEST(Search, RegisteredPicturesAreFoundAgain)
{
    TempDir tmp;
    const std::string db = tmp.path("images.db");
    for (int n = 0; n < 5; ++n) {
        const std::string path = tmp.path("ref" + std::to_string(n) + ".png");
        ASSERT_TRUE(cv::imwrite(path, synth::Textured(500 + n, 640, 480)));
        ASSERT_EQ(RegisterImage(db, path, 40 + n), 0) << n;
    }
    const std::string again = tmp.path("ref2.png");
    EXPECT_EQ(RegisterImage(db, again, 42), -2);
    for (int n = 0; n < 5; ++n) {
        const cv::Mat ref = cv::imread(tmp.path("ref" + std::to_string(n) + ".png"));
        const std::string q = tmp.path("query.jpg");
        ASSERT_TRUE(cv::imwrite(q, synth::Turned(ref, 1.5, 1.0), {cv::IMWRITE_JPEG_QUALITY, 85}));
        EXPECT_EQ(SearchImage(db, q), 40 + n) << n;
        EXPECT_EQ(SearchImage(db, tmp.path("ref" + std::to_string(n) + ".png")), 40 + n) << n;
    }
    // A plain picture has no keypoints: nothing is recognised.
    const std::string plain = tmp.path("plain.png");
    ASSERT_TRUE(cv::imwrite(plain, cv::Mat(480, 640, CV_8UC3, cv::Scalar(0, 0, 0))));
    EXPECT_EQ(SearchImage(db, plain), -4);
    EXPECT_EQ(RegisterImage(db, plain, 99), -3);
    // Pictures that cannot be loaded.
    EXPECT_EQ(SearchImage(db, tmp.path("missing.png")), -1);
    EXPECT_EQ(RegisterImage(db, tmp.path("missing.png"), 99), -1);
    WriteFile(tmp.path("broken.jpg"), "\xff\xd8\xff\xe0 not really a picture");
    EXPECT_EQ(SearchImage(db, tmp.path("broken.jpg")), -1);
    // Deleting one leaves the others searchable.
    EXPECT_EQ(DeleteImage(db, 41), 0);
    EXPECT_EQ(SearchImage(db, tmp.path("ref3.png")), 43);
}

TEST(Search, FaintPicturesAreRegisteredAndFound)
{
    TempDir tmp;
    const std::string db = tmp.path("images.db");
    // Charts printed pale: their gray levels spread over 0.15 or 0.3 of the full range.
    auto faint = [](const cv::Mat& chart, double contrast) {
        cv::Mat out;
        chart.convertTo(out, -1, contrast, 128 * (1 - contrast));
        return out;
    };
    const cv::Mat charts[] = {synth::Textured(801, 640, 480), synth::Shapes(802, 640, 480), synth::TextPage(803, 640, 480)};
    for (double contrast : {0.15, 0.3}) {
        const int base = contrast < 0.2 ? 10 : 20;
        for (int n = 0; n < 3; ++n) {
            const std::string path = tmp.path("chart.png");
            ASSERT_TRUE(cv::imwrite(path, faint(charts[n], contrast)));
            EXPECT_EQ(RegisterImage(db, path, base + n), 0) << contrast << " " << n;
        }
    }
    for (double contrast : {0.15, 0.3}) {
        const int base = contrast < 0.2 ? 10 : 20;
        for (int n = 0; n < 3; ++n) {
            const std::string q = tmp.path("query.png");
            ASSERT_TRUE(cv::imwrite(q, faint(synth::Turned(charts[n], 1.5, 1.0, cv::Scalar::all(128)), contrast)));
            EXPECT_EQ(SearchImage(db, q), base + n) << contrast << " " << n;
        }
    }
    // The same chart at ordinary contrast finds one of its faint registrations.
    const std::string full = tmp.path("full.png");
    ASSERT_TRUE(cv::imwrite(full, charts[0]));
    const int found = SearchImage(db, full);
    EXPECT_TRUE(found == 10 || found == 20) << found;
}

TEST(Search, PicturesUpTo8To1AreWorkedOnWhole)
{
    TempDir tmp;
    const std::string db = tmp.path("images.db");
    // 600 x 3000 is worked on at 300 x 1500; 320 x 2560 is the tallest working picture.
    const cv::Size sizes[] = {{600, 3000}, {320, 2560}};
    for (int n = 0; n < 2; ++n) {
        cv::Mat tall(sizes[n], CV_8UC3);
        for (int y = 0; y < tall.rows; y += 480) {
            const cv::Rect band(0, y, tall.cols, std::min(480, tall.rows - y));
            synth::Textured(900 + n * 10 + y, tall.cols, 480)(cv::Rect(0, 0, band.width, band.height)).copyTo(tall(band));
        }
        const std::string path = tmp.path("tall" + std::to_string(n) + ".png");
        ASSERT_TRUE(cv::imwrite(path, tall));
        EXPECT_EQ(RegisterImage(db, path, 60 + n), 0) << sizes[n];
    }
    for (int n = 0; n < 2; ++n)
        EXPECT_EQ(SearchImage(db, tmp.path("tall" + std::to_string(n) + ".png")), 60 + n);
}
