// Search: 100 generated pictures registered in one database; top-1 accuracy on transformed copies
// (also printed pale, at contrast 0.3 and 0.15) and the false-accept rate for pictures never
// registered; then pale pictures registered and found, and tall pictures registered and found with
// their time (both into the same database, after the figures above).
#include "recognition/operations.h"
#include "recognition/synthetic.h"
#include "timing.h"
#include "bench/support/figure.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <unistd.h>

namespace {

// Draws picture n from n alone: of each ten, six are textured, three are shapes and one is a text
// page, so n from 0 to 99 gives 60, 30 and 10. The query loop calls it again instead of keeping
// the pictures, so the same n must give the same picture.
cv::Mat Reference(int n)
{
    // 640x480 pictures: textured, shapes and text pages (their working pictures are 320x240).
    if (n % 10 < 6)
        return synth::Textured(1000 + n, 640, 480);
    if (n % 10 < 9)
        return synth::Shapes(2000 + n, 640, 480);
    return synth::TextPage(3000 + n, 640, 480);
}

// The picture printed pale: its levels spread over the given share of their range, about mid-gray.
cv::Mat Faint(const cv::Mat& img, double contrast)
{
    cv::Mat out;
    // Level 128 stays put: at 0.15, 0 becomes 109 and 255 becomes 147.
    img.convertTo(out, -1, contrast, 128 * (1 - contrast));
    return out;
}

} // namespace

int main()
{
    cv::setNumThreads(1);
    // mkdtemp writes the folder's real name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/lumi-search-bench-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(tmpl);
    const std::string db = (dir / "images.db").string();
    const int kImages = 100;

    const auto t0 = std::chrono::steady_clock::now();
    int registered = 0;
    for (int n = 0; n < kImages; ++n) {
        const std::string path = (dir / ("ref" + std::to_string(n) + ".png")).string();
        cv::imwrite(path, Reference(n));
        // These pictures take ids 100 to 199; the later groups start at 1000 and 2000 or use 6000
        // and 8120, so no id is used twice.
        const int r = mirak::RegisterImage(db, path, 100 + n);
        registered += r == 0;
        if (r != 0)
            std::printf("image %d not registered: %d\n", n, r);
    }
    // The clock has also covered drawing each picture and writing its PNG.
    const double regMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("registered %d of %d pictures (%.1f ms each, database %.1f MB)\n", registered, kImages, regMs / kImages,
                std::filesystem::file_size(db) / 1e6);

    struct Change {
        const char* name;
        double degrees, scale, brightness;
        int jpeg;
        double contrast = 1;
    } changes[] = {
        {"unchanged", 0, 1, 0, 0}, {"rotate 3 deg", 3, 1, 0, 0}, {"rotate 8 deg", 8, 1, 0, 0}, {"scale 0.9", 0, 0.9, 0, 0},
        {"brighter +20", 0, 1, 20, 0}, {"JPEG q60", 0, 1, 0, 60},
        {"contrast 0.3", 0, 1, 0, 0, 0.3}, {"contrast 0.15", 0, 1, 0, 0, 0.15},
    };
    std::printf("%-14s %10s %10s %12s\n", "query", "top-1", "wrong id", "ms/search");
    for (const Change& c : changes) {
        int right = 0, wrong = 0;
        double ms = 0;
        for (int n = 0; n < kImages; ++n) {
            const cv::Mat ref = Reference(n);
            const cv::Mat t = cv::getRotationMatrix2D(cv::Point2f(ref.cols / 2.f, ref.rows / 2.f), c.degrees, c.scale);
            cv::Mat q;
            cv::warpAffine(ref, q, t, ref.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
            q.convertTo(q, -1, 1.0, c.brightness);
            if (c.contrast < 1)
                q = Faint(q, c.contrast);
            // The extension picks the format that imwrite uses; jpeg 0 means a lossless PNG query.
            const std::string path = (dir / (c.jpeg ? "query.jpg" : "query.png")).string();
            cv::imwrite(path, q, {cv::IMWRITE_JPEG_QUALITY, c.jpeg ? c.jpeg : 95});
            int id = 0;
            ms += MedianMs(1, [&] { id = mirak::SearchImage(db, path); });
            right += id == 100 + n;
            // A negative answer is neither right nor wrong, so the two shares need not add up to
            // 100%: 95 right and 2 wrong leave 3 searches without an id.
            wrong += id >= 0 && id != 100 + n;
        }
        std::printf("%-14s %9.0f%% %9.0f%% %12.1f\n", c.name, 100.0 * right / kImages, 100.0 * wrong / kImages, ms / kImages);
        bench::figure(std::string("picture search, ") + c.name + ": found first", 100.0 * right / kImages, "%", bench::noGoal());
        bench::figure(std::string("picture search, ") + c.name + ": time a search", ms / kImages, "ms", bench::noGoal());
    }

    // Done before the pale and tall pictures join the database, so the rate is against the first
    // group only. The seeds from 9000 up differ from those registered, and an id of 0 or more is a
    // false accept.
    int accepted = 0;
    const int kStrangers = 50;
    for (int n = 0; n < kStrangers; ++n) {
        const std::string path = (dir / "stranger.png").string();
        cv::imwrite(path, n % 2 ? synth::Textured(9000 + n, 640, 480) : synth::Shapes(9500 + n, 640, 480));
        accepted += mirak::SearchImage(db, path) >= 0;
    }
    std::printf("false accepts: %d of %d unregistered pictures (%.0f%%)\n", accepted, kStrangers, 100.0 * accepted / kStrangers);
    bench::figure("picture search: unregistered pictures accepted", 100.0 * accepted / kStrangers, "%", bench::noGoal());

    // Pale pictures registered themselves (into the same database), then searched turned by 3 degrees.
    const int kFaint = 20;
    for (double contrast : {0.3, 0.15}) {
        int faintRegistered = 0, found = 0;
        // In the second pass the database also holds the same pictures at contrast 0.3 under 1000
        // + n; an answer with such an id does not count as found.
        const int firstId = contrast > 0.2 ? 1000 : 2000;
        const std::string path = (dir / "faint.png").string();
        for (int n = 0; n < kFaint; ++n) {
            // 500 + n keeps the seeds apart from the first 100 pictures, with the same mix of
            // kinds.
            cv::imwrite(path, Faint(Reference(500 + n), contrast));
            faintRegistered += mirak::RegisterImage(db, path, firstId + n) == 0;
        }
        // A loop of its own, so that each search has to choose among all the pictures this pass
        // registered.
        for (int n = 0; n < kFaint; ++n) {
            // Turned first and made pale after; the 128 given to Turned is the level that Faint
            // leaves as it is.
            const cv::Mat turned = synth::Turned(Reference(500 + n), 3, 1.0, cv::Scalar::all(128));
            cv::imwrite(path, Faint(turned, contrast));
            found += mirak::SearchImage(db, path) == firstId + n;
        }
        std::printf("contrast %.2f: %d of %d pale pictures registered, %d found top-1 when turned by 3 deg\n", contrast,
                    faintRegistered, kFaint, found);
    }

    // Tall pictures (8:1 at most) registered and searched as they are.
    for (const cv::Size size : {cv::Size(600, 3000), cv::Size(640, 5120)}) {
        cv::Mat tall(size, CV_8UC3);
        for (int y = 0; y < tall.rows; y += 480) {
            // The last band is cut to the rows left: 3000 rows take six bands of 480 and one of
            // 120, 5120 rows ten and one of 320. Together they cover tall, whose pixels start
            // uninitialised.
            const cv::Rect band(0, y, tall.cols, std::min(480, tall.rows - y));
            // copyTo writes into tall only while the cut piece has the band's size and type;
            // otherwise it would fill a new matrix. The seed changes with y, so the bands differ.
            synth::Textured(7000 + y, tall.cols, 480)(cv::Rect(0, 0, band.width, band.height)).copyTo(tall(band));
        }
        const std::string path = (dir / "tall.png").string();
        cv::imwrite(path, tall);
        const int id = 3000 + size.height;
        int r = 0, found = 0;
        const double regTallMs = MedianMs(1, [&] { r = mirak::RegisterImage(db, path, id); });
        const double searchMs = MedianMs(1, [&] { found = mirak::SearchImage(db, path); });
        const cv::Size w = mirak::WorkingSize(size);
        std::printf("tall %dx%d (worked on at %dx%d): registration %d in %.0f ms, search %s in %.0f ms\n", size.width,
                    size.height, w.width, w.height, r, regTallMs, found == id ? "found it" : "missed it", searchMs);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
