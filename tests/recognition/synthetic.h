#pragma once
// Pictures generated for the recognition tests and benchmarks.
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

namespace synth {

inline cv::Scalar RandomColour(cv::RNG& rng) { return cv::Scalar(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256)); }

// Many overlapping shapes in random colours on a random background: rich in corners and blobs.
inline cv::Mat Textured(uint64_t seed, int w = 320, int h = 240)
{
    cv::RNG rng(seed);
    cv::Mat img(h, w, CV_8UC3, RandomColour(rng));
    const int scale = std::max(1, w / 320);
    for (int i = 0; i < 60; ++i) {
        const cv::Point p(rng.uniform(0, w), rng.uniform(0, h));
        switch (rng.uniform(0, 3)) {
        case 0:
            cv::circle(img, p, rng.uniform(3, 30) * scale, RandomColour(rng), cv::FILLED, cv::LINE_AA);
            break;
        case 1:
            cv::rectangle(img, p, p + cv::Point(rng.uniform(5, 50), rng.uniform(5, 50)) * scale, RandomColour(rng), cv::FILLED);
            break;
        default:
            cv::line(img, p, cv::Point(rng.uniform(0, w), rng.uniform(0, h)), RandomColour(rng), rng.uniform(1, 4) * scale, cv::LINE_AA);
        }
    }
    cv::GaussianBlur(img, img, {3, 3}, 0);
    return img;
}

// A text page: dark lines of words on white paper with a margin.
inline cv::Mat TextPage(uint64_t seed, int w = 320, int h = 240)
{
    cv::RNG rng(seed);
    cv::Mat img(h, w, CV_8UC3, cv::Scalar(250, 250, 250));
    const double fontScale = w / 640.0;
    const int lineHeight = std::max(8, int(30 * fontScale));
    const int thickness = std::max(1, int(std::lround(2 * fontScale)));
    static const char* words[] = {"camera", "lesson", "page", "document", "Board", "visual", "Teacher", "class", "42", "notes"};
    for (int y = lineHeight * 2; y < h - lineHeight; y += lineHeight) {
        std::string line;
        while (line.size() < 60)
            line += std::string(words[rng.uniform(0, 10)]) + " ";
        cv::putText(img, line, {w / 12, y}, cv::FONT_HERSHEY_SIMPLEX, fontScale, cv::Scalar(30, 30, 30), thickness, cv::LINE_AA);
    }
    return img;
}

// A few large shapes in colour on a plain background.
inline cv::Mat Shapes(uint64_t seed, int w = 320, int h = 240)
{
    cv::RNG rng(seed);
    cv::Mat img(h, w, CV_8UC3, cv::Scalar(235, 235, 235));
    for (int i = 0; i < 8; ++i) {
        const cv::Point p(rng.uniform(w / 8, w * 7 / 8), rng.uniform(h / 8, h * 7 / 8));
        const int r = rng.uniform(w / 20, w / 8);
        if (i % 2)
            cv::circle(img, p, r, RandomColour(rng), cv::FILLED, cv::LINE_AA);
        else {
            std::vector<cv::Point> tri = {p + cv::Point(-r, r), p + cv::Point(r, r), p + cv::Point(rng.uniform(-r, r), -r)};
            cv::fillConvexPoly(img, tri, RandomColour(rng), cv::LINE_AA);
        }
    }
    return img;
}

// The picture turned by degrees (counter-clockwise) and scaled about its centre; uncovered corners
// take the border colour.
inline cv::Mat Turned(const cv::Mat& img, double degrees, double scale = 1.0, cv::Scalar border = cv::Scalar(250, 250, 250))
{
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(img.cols / 2.f, img.rows / 2.f), degrees, scale);
    cv::Mat out;
    cv::warpAffine(img, out, m, img.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, border);
    return out;
}

// Projection-profile tilt estimate (degrees, the angle by which the page content is turned
// counter-clockwise): the turn that makes the dark rows of a page sharpest.
inline double EstimatePageTilt(const cv::Mat& page, double range = 12, double step = 0.1)
{
    cv::Mat gray;
    cv::cvtColor(page, gray, cv::COLOR_BGR2GRAY);
    cv::Mat ink = 255 - gray;
    double best = 0, bestScore = -1;
    for (double a = -range; a <= range + 1e-9; a += step) {
        const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(ink.cols / 2.f, ink.rows / 2.f), -a, 1.0);
        cv::Mat r, rows;
        cv::warpAffine(ink, r, m, ink.size(), cv::INTER_NEAREST);
        cv::reduce(r, rows, 1, cv::REDUCE_SUM, CV_64F);
        cv::Scalar mean, sd;
        cv::meanStdDev(rows, mean, sd);
        if (sd[0] > bestScore) {
            bestScore = sd[0];
            best = a;
        }
    }
    return best;
}

} // namespace synth
