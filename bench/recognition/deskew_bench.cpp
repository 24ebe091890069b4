// Straightening of generated text pages turned by known angles between -10 and +10 degrees, at
// 1920x1080 (every half degree) and 4208x3120 (every degree): the pages turned by their whole-degree
// tilt, the failures, and the time per page (one core).
#include "recognition/operations.h"
#include "recognition/synthetic.h"
#include "recognition/twist.h"
#include "timing.h"
#include "bench/support/figure.h"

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
        int pages = 0, failed = 0, straight = 0;
        int whole = 0, wholeRight = 0, between = 0, betweenNear = 0;
        double totalMs = 0, workMs = 0;
        const double step = size.width > 2000 ? 1.0 : 0.5;
        for (double a = -10; a <= 10.001; a += step) {
            const cv::Mat turned = synth::Turned(page, a);
            cv::imwrite(src, turned, {cv::IMWRITE_JPEG_QUALITY, 90});
            ++pages;
            std::optional<int> got;
            cv::Mat loaded;
            mirak::LoadPicture(src, loaded);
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
            // The content is turned counter-clockwise by a: its lines tilt by -a. A page at a whole
            // degree must be turned by exactly that tilt; one between two whole degrees by either.
            const bool isWhole = std::fabs(a - std::round(a)) < 1e-9;
            bool right;
            if (isWhole) {
                ++whole;
                right = *got == int(std::lround(-a));
                wholeRight += right;
            } else {
                ++between;
                right = *got == int(std::floor(-a)) || *got == int(std::ceil(-a));
                betweenNear += right;
            }
            // Independent check on a reduced copy of the output: the remaining tilt is below 1 degree.
            cv::Mat out = cv::imread(dest), small;
            cv::resize(out, small, {}, 480.0 / out.cols, 480.0 / out.cols, cv::INTER_AREA);
            straight += std::fabs(synth::EstimatePageTilt(small, 1.5, 0.1)) < 1.0;
            if (!right)
                std::printf("  %dx%d turned %+.2f: turn %d\n", size.width, size.height, a, *got);
        }
        std::printf("%dx%d: %d pages; %d of %d at whole degrees turned by their tilt, %d of %d between whole "
                    "degrees turned by a neighbouring whole degree; %d failures, %d with remaining tilt < 1 deg; "
                    "%.0f ms per page end to end (JPEG in and out), %.0f ms without file I/O\n",
                    size.width, size.height, pages, wholeRight, whole, betweenNear, between, failed, straight,
                    totalMs / pages, workMs / pages);
        const std::string size_ = std::to_string(size.width) + "x" + std::to_string(size.height);
        bench::figure("straightening " + size_ + " pages: turned right", 100.0 * (wholeRight + betweenNear) / std::max(pages, 1),
                      "%", bench::noGoal());
        bench::figure("straightening " + size_ + " pages: time a page, files in and out", totalMs / std::max(pages, 1), "ms",
                      bench::noGoal());
    }
    std::filesystem::remove_all(dir);
    return 0;
}
