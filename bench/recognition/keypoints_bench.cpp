// Keypoints on 320-pixel-wide working pictures, one thread: our upright SURF against OpenCV's SIFT
// and upright AKAZE on the same generated pictures in the same run; then repeatability under small
// rotation, scale, noise, JPEG and contrast changes.
#include "recognition/surf.h"
#include "recognition/synthetic.h"
#include "timing.h"
#include "bench/support/figure.h"

#include <cstdio>
#include <functional>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

using Detector = std::function<std::vector<cv::Point2f>(const cv::Mat&)>;

// Reduces a detector to the positions of its keypoints, so that one loop can time all three and
// Repeatability can compare them alike.
struct Method {
    const char* name;
    Detector detect;
};

// Share of the keypoints of a (inside the changed picture after mapping by m) that have a keypoint
// of b within 1.5 pixels.
double Repeatability(const std::vector<cv::Point2f>& a, const std::vector<cv::Point2f>& b, const cv::Mat& m, cv::Size size)
{
    int inside = 0, found = 0;
    for (const cv::Point2f& p : a) {
        // m is a 2x3 matrix of doubles from the first picture to the changed one, so q is where p
        // should turn up. With a plain 3-pixel shift, p = (100, 50) gives q = (103, 53).
        const cv::Point2f q(float(m.at<double>(0, 0) * p.x + m.at<double>(0, 1) * p.y + m.at<double>(0, 2)),
                            float(m.at<double>(1, 0) * p.x + m.at<double>(1, 1) * p.y + m.at<double>(1, 2)));
        // Points that land outside or within 16 pixels of an edge are left out of the share: in a
        // 320x240 picture q needs x in [16, 304) and y in [16, 224).
        if (q.x < 16 || q.y < 16 || q.x >= size.width - 16 || q.y >= size.height - 16)
            continue;
        ++inside;
        for (const cv::Point2f& r : b)
            if (std::hypot(r.x - q.x, r.y - q.y) <= 1.5f) {
                ++found;
                // The first near point settles it, so a keypoint of a counts once at most; one
                // point of b may still serve several of a.
                break;
            }
    }
    return inside ? double(found) / inside : 0;
}

} // namespace

int main()
{
    // Keeps OpenCV's own parallel loops on one thread, so that the times compare work and not the
    // use of cores.
    cv::setNumThreads(1);
    cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
    cv::Ptr<cv::AKAZE> akaze = cv::AKAZE::create(cv::AKAZE::DESCRIPTOR_MLDB_UPRIGHT);
    auto points = [](const std::vector<cv::KeyPoint>& k) {
        std::vector<cv::Point2f> p;
        for (const auto& kp : k)
            p.push_back(kp.pt);
        return p;
    };
    // The order matters: total[0], total[1] and total[2] below are read as SURF, SIFT and AKAZE.
    // Each entry detects and describes, and its timed work includes copying the positions out.
    const Method methods[] = {
        {"SURF (ours)",
         [](const cv::Mat& img) {
             mirak::PointList kps;
             mirak::DetectAndDescribe(img, kps, mirak::ResponseThresholdFor(img));
             std::vector<cv::Point2f> p;
             for (const auto& kp : kps)
                 p.emplace_back(kp.x, kp.y);
             return p;
         }},
        {"SIFT", [&](const cv::Mat& img) {
             std::vector<cv::KeyPoint> k;
             cv::Mat d;
             sift->detectAndCompute(img, cv::noArray(), k, d);
             return points(k);
         }},
        {"AKAZE upright", [&](const cv::Mat& img) {
             std::vector<cv::KeyPoint> k;
             cv::Mat d;
             akaze->detectAndCompute(img, cv::noArray(), k, d);
             return points(k);
         }},
    };

    struct Picture {
        const char* kind;
        cv::Mat img;
    };
    std::vector<Picture> pictures;
    // Four seeds by four kinds make 16 pictures; the last kind takes seeds 11 to 14, apart from
    // the 1 to 4 of the others.
    for (int seed = 1; seed <= 4; ++seed) {
        pictures.push_back({"textured 320x240", synth::Textured(seed)});
        pictures.push_back({"text 320x240", synth::TextPage(seed)});
        pictures.push_back({"shapes 320x240", synth::Shapes(seed)});
        pictures.push_back({"textured 320x180", synth::Textured(seed + 10, 320, 180)});
    }

    // The three methods in turns within each repetition, so that the machine's changing load weighs
    // on each alike; each picture's time the median of 5 runs.
    const int reps = bench::repetitions();
    std::printf("DetectAndDescribe on %zu generated 320-wide pictures, one thread (%d repetitions, median of 5 runs a picture)\n",
                pictures.size(), reps);
    std::printf("%-14s %12s %14s %16s\n", "method", "keypoints", "ms/picture", "ms/1000 kp");
    for (int r = 0; r < reps; ++r) {
        double total[3] = {0, 0, 0};
        for (int m = 0; m < 3; ++m) {
            size_t count = 0;
            for (const Picture& p : pictures) {
                // An untimed run gives the keypoint count; the median of the timed runs then joins
                // the method's sum.
                count += methods[m].detect(p.img).size();
                total[m] += MedianMs(5, [&] { methods[m].detect(p.img); });
            }
            // For example, 48 ms summed over 16 pictures with 4800 keypoints print as 3.000
            // ms/picture and 10.000 ms/1000 kp. A count of 0 is taken as 1 to avoid a division by
            // zero.
            std::printf("%-14s %12.1f %14.3f %16.3f\n", methods[m].name, double(count) / pictures.size(),
                        total[m] / pictures.size(), total[m] / (count ? count : 1) * 1000);
        }
        std::printf("ratio: SIFT time / ours = %.2f (target >= 2), AKAZE upright time / ours = %.2f (target >= 1)\n",
                    total[1] / total[0], total[2] / total[0]);
        const double n = double(pictures.size());
        bench::figure("SURF detect and describe: OpenCV SIFT's time / ours", total[1] / total[0], "x", bench::atLeast(2),
                      "OpenCV SIFT", total[1] / n, "ms");
        bench::figure("SURF detect and describe: OpenCV upright AKAZE's time / ours", total[2] / total[0], "x",
                      bench::atLeast(1), "OpenCV upright AKAZE", total[2] / n, "ms");
    }

    // Repeatability under small changes, averaged over the pictures.
    struct Change {
        const char* name;
        // Neutral values are 0 degrees, scale 1, noise 0 and jpeg 0; the last two skip their step.
        // Each row leaves the neutral in one field, so its share shows the effect of that change
        // alone.
        double degrees, scale;
        double noise;
        int jpeg;
        double shift = 0;   // pixels to the right and down
        double contrast = 1;  // levels spread over this share of their range (a pale print)
    } changes[] = {
        {"rotate 2 deg", 2, 1, 0, 0},   {"rotate 5 deg", 5, 1, 0, 0},   {"rotate 10 deg", 10, 1, 0, 0},
        {"scale 0.9", 0, 0.9, 0, 0},    {"scale 1.1", 0, 1.1, 0, 0},    {"noise sd 5", 0, 1, 5, 0},
        {"JPEG q50", 0, 1, 0, 50},
        // Whole-pixel shifts show how much the sampling grid alone decides where keypoints land.
        {"shift 1 px", 0, 1, 0, 0, 1},  {"shift 2 px", 0, 1, 0, 0, 2},  {"shift 3 px", 0, 1, 0, 0, 3},
        {"contrast 0.3", 0, 1, 0, 0, 0, 0.3}, {"contrast 0.15", 0, 1, 0, 0, 0, 0.15},
    };
    std::printf("\nrepeatability (share of keypoints found again within 1.5 px)\n%-14s", "change");
    for (const Method& m : methods)
        std::printf(" %14s", m.name);
    std::printf("\n");
    for (const Change& c : changes) {
        std::printf("%-14s", c.name);
        for (const Method& m : methods) {
            double sum = 0;
            for (const Picture& p : pictures) {
                // t maps the picture to its changed copy, and warpAffine inverts it itself to
                // fetch pixels, so the same t serves Repeatability. The shift is added to the
                // translation column, so it acts after the rotation and scale about the centre.
                cv::Mat t = cv::getRotationMatrix2D(cv::Point2f(p.img.cols / 2.f, p.img.rows / 2.f), c.degrees, c.scale);
                t.at<double>(0, 2) += c.shift;
                t.at<double>(1, 2) += c.shift;
                cv::Mat changed;
                cv::warpAffine(p.img, changed, t, p.img.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
                if (c.noise > 0) {
                    // Noise has negative values, so it is added in signed 16 bits; the conversion
                    // back to 8 bits then clamps the sums to 0..255.
                    cv::Mat n(changed.size(), CV_16SC3);
                    cv::randn(n, 0, c.noise);
                    cv::Mat s;
                    changed.convertTo(s, CV_16SC3);
                    cv::add(s, n, s);
                    s.convertTo(changed, CV_8UC3);
                }
                // Keeps level 128 fixed and draws the others towards it: at 0.3, 0 becomes 90 and
                // 255 becomes 166.
                if (c.contrast < 1)
                    changed.convertTo(changed, -1, c.contrast, 128 * (1 - c.contrast));
                if (c.jpeg > 0) {
                    std::vector<uchar> buf;
                    cv::imencode(".jpg", changed, buf, {cv::IMWRITE_JPEG_QUALITY, c.jpeg});
                    changed = cv::imdecode(buf, cv::IMREAD_COLOR);
                }
                sum += Repeatability(m.detect(p.img), m.detect(changed), t, p.img.size());
            }
            // The plain mean gives each picture the same weight, however many keypoints it has.
            std::printf(" %14.3f", sum / pictures.size());
        }
        std::printf("\n");
    }
    return 0;
}
