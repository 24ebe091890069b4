// Straightening of generated text pages turned by known angles between -10 and +10 degrees, at
// 1920x1080 and 4208x3120: the share corrected by the expected whole-degree turn, the failures,
// and the time per page (one core).
#include "recognition/operations.h"
#include "recognition/synthetic.h"
#include "recognition/twist.h"
#include "timing.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <unistd.h>

int main()
{
    cv::setNumThreads(1);
    char tmpl[] = "/tmp/lumi-deskew-bench-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(tmpl);
    const std::string src = (dir / "page.jpg").string(), dest = (dir / "straight.jpg").string();
    const cv::Size sizes[] = {{1920, 1080}, {4208, 3120}};
    for (const cv::Size size : sizes) {
        const cv::Mat page = synth::TextPage(7, size.width, size.height);
        int pages = 0, expected = 0, failed = 0, straight = 0;
        double totalMs = 0, workMs = 0;
        for (double a = -10; a <= 10.001; a += size.width > 2000 ? 1.25 : 0.5) {
            const cv::Mat turned = synth::Turned(page, a);
            cv::imwrite(src, turned, {cv::IMWRITE_JPEG_QUALITY, 90});
            ++pages;
            // The content is turned counter-clockwise by a: its lines tilt by -a, and the expected
            // correction is that tilt truncated to whole degrees.
            const int want = int(std::trunc(-a));
            std::optional<int> got;
            const cv::Mat loaded = mirak::LoadColorPicture(src);
            workMs += MedianMs(1, [&] {
                got = mirak::ChooseTurn(mirak::FindLineAngles(loaded));
                if (got)
                    mirak::TurnPicture(loaded, *got);
            });
            int result = 0;
            totalMs += MedianMs(1, [&] { result = mirak::TwistImage(src, dest); });
            if (result == -3 || !got) {
                ++failed;
                continue;
            }
            expected += *got == want;
            // Independent check on a reduced copy of the output: the remaining tilt is below 1 degree.
            cv::Mat out = cv::imread(dest), small;
            cv::resize(out, small, {}, 480.0 / out.cols, 480.0 / out.cols, cv::INTER_AREA);
            straight += std::fabs(synth::EstimatePageTilt(small, 1.5, 0.1)) < 1.0;
            if (*got != want)
                std::printf("  %dx%d turned %+.2f: turn %d, expected %d\n", size.width, size.height, a, *got, want);
        }
        std::printf("%dx%d: %d pages, %d corrected by the expected whole-degree turn (%.0f%%), %d failures, %d with "
                    "remaining tilt < 1 deg; %.0f ms per page end to end (JPEG in and out), %.0f ms without file I/O\n",
                    size.width, size.height, pages, expected, 100.0 * expected / pages, failed, straight,
                    totalMs / pages, workMs / pages);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
