// Search: 100 generated pictures registered in one database; top-1 accuracy on transformed copies
// and the false-accept rate for pictures that were never registered.
#include "recognition/operations.h"
#include "recognition/synthetic.h"
#include "timing.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <unistd.h>

namespace {

cv::Mat Reference(int n)
{
    // 640x480 pictures: textured, shapes and text pages (their working pictures are 320x240).
    if (n % 10 < 6)
        return synth::Textured(1000 + n, 640, 480);
    if (n % 10 < 9)
        return synth::Shapes(2000 + n, 640, 480);
    return synth::TextPage(3000 + n, 640, 480);
}

} // namespace

int main()
{
    cv::setNumThreads(1);
    char tmpl[] = "/tmp/lumi-search-bench-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(tmpl);
    const std::string db = (dir / "images.db").string();
    const int kImages = 100;

    const auto t0 = std::chrono::steady_clock::now();
    int registered = 0;
    for (int n = 0; n < kImages; ++n) {
        const std::string path = (dir / ("ref" + std::to_string(n) + ".png")).string();
        cv::imwrite(path, Reference(n));
        const int r = mirak::RegisterImage(db, path, 100 + n);
        registered += r == 0;
        if (r != 0)
            std::printf("image %d not registered: %d\n", n, r);
    }
    const double regMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("registered %d of %d pictures (%.1f ms each, database %.1f MB)\n", registered, kImages, regMs / kImages,
                std::filesystem::file_size(db) / 1e6);

    struct Change {
        const char* name;
        double degrees, scale, brightness;
        int jpeg;
    } changes[] = {
        {"unchanged", 0, 1, 0, 0}, {"rotate 3 deg", 3, 1, 0, 0}, {"rotate 8 deg", 8, 1, 0, 0}, {"scale 0.9", 0, 0.9, 0, 0},
        {"brighter +20", 0, 1, 20, 0}, {"JPEG q60", 0, 1, 0, 60},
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
            const std::string path = (dir / (c.jpeg ? "query.jpg" : "query.png")).string();
            cv::imwrite(path, q, {cv::IMWRITE_JPEG_QUALITY, c.jpeg ? c.jpeg : 95});
            int id = 0;
            ms += MedianMs(1, [&] { id = mirak::SearchImage(db, path); });
            right += id == 100 + n;
            wrong += id >= 0 && id != 100 + n;
        }
        std::printf("%-14s %9.0f%% %9.0f%% %12.1f\n", c.name, 100.0 * right / kImages, 100.0 * wrong / kImages, ms / kImages);
    }

    int accepted = 0;
    const int kStrangers = 50;
    for (int n = 0; n < kStrangers; ++n) {
        const std::string path = (dir / "stranger.png").string();
        cv::imwrite(path, n % 2 ? synth::Textured(9000 + n, 640, 480) : synth::Shapes(9500 + n, 640, 480));
        accepted += mirak::SearchImage(db, path) >= 0;
    }
    std::printf("false accepts: %d of %d unregistered pictures (%.0f%%)\n", accepted, kStrangers, 100.0 * accepted / kStrangers);
    std::filesystem::remove_all(dir);
    return 0;
}
