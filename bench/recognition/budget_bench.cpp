// The cost of the worst inputs of each picture export of the recognition library, beside its
// budget: at most 1 GB of memory for any input, and at most 5 s on one core for pictures of the
// 13-megapixel class; an input beyond the budget is refused (-6) at once. The costliest picture of
// the 13-megapixel class is a JPEG picture of noise without subsampling in the most scans the
// readers take (successive approximation). Each run is a fresh process (this program started
// again), so its peak resident memory is its own. Each export's worst time and memory are printed
// last, one line each beside its goal.
#include "recognition/extract.h"
#include "recognition/operations.h"
#include "recognition/twist.h"
#include "support/damaged_pictures.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kBudgetSeconds = 5.0;
constexpr double kBudgetMegabytes = 1024.0;

// Many separate open arcs on a plain ground: each one's outline is long and its centre lies on the
// ground, the region that every fill from a centre reaches.
cv::Mat Arcs(int w, int h)
{
    cv::Mat img(h, w, CV_8UC3, cv::Scalar::all(0));
    for (int y = 40; y + 40 < h; y += 80)
        for (int x = 40; x + 40 < w; x += 80)
            cv::ellipse(img, {x, y}, {30, 30}, 0, 30, 330, cv::Scalar::all(255), 3);
    return img;
}

cv::Mat Noise(int w, int h)
{
    cv::Mat img(h, w, CV_8UC3);
    cv::randu(img, cv::Scalar::all(0), cv::Scalar::all(256));
    return img;
}

// A grey picture of text lines (for the many-scans JPEG picture).
std::vector<uint8_t> GreyPage(int w, int h)
{
    std::vector<uint8_t> grey(size_t(w) * size_t(h), 235);
    for (int y = 0; y < h; ++y)
        if (y % 40 < 6)
            for (int x = w / 10; x < w - w / 10; ++x)
                grey[size_t(y) * size_t(w) + size_t(x)] = uint8_t((x / 7) % 3 ? 30 : 235);
    return grey;
}

struct Input {
    std::string name;
    std::string path;
};

void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<Input> MakeInputs(const std::filesystem::path& dir)
{
    std::vector<Input> inputs;
    auto png = [&](const std::string& name, const cv::Mat& img) {
        const std::string path = (dir / (name + ".png")).string();
        cv::imwrite(path, img, {cv::IMWRITE_PNG_COMPRESSION, 9});
        inputs.push_back({name, path});
    };
    png("arcs 4208x3120", Arcs(4208, 3120));
    png("arcs 16384x4096", Arcs(16384, 4096));
    png("arcs 4096x4096", Arcs(4096, 4096));
    png("noise 4208x3120", Noise(4208, 3120));
    png("noise 4096x4096", Noise(4096, 4096));
    png("noise 8192x8192", Noise(8192, 8192));
    for (const int scans : {int(mirak::kMaxJpegScans), 5000}) {
        const std::string name = "progressive JPEG 4208x3120, " + std::to_string(scans) + " scans";
        const std::string path = (dir / ("scans" + std::to_string(scans) + ".jpg")).string();
        WriteFile(path, test_support::progressiveJpeg(GreyPage(4208, 3120), 4208, 3120, scans));
        inputs.push_back({name, path});
    }
    const cv::Mat noise = Noise(4208, 3120);
    const std::string costliest = (dir / "costliest.jpg").string();
    WriteFile(costliest, test_support::costliestJpeg(noise.data, noise.cols, noise.rows, 90));
    inputs.push_back({"noise JPEG 4208x3120 4:4:4, 100 SA scans", costliest});
    return inputs;
}

int Run(const std::string& what, const std::string& input, const std::string& dir)
{
    cv::setNumThreads(1);
    const std::string db = dir + "/db-" + std::to_string(::getpid()) + ".txt";
    if (what == "register")
        return mirak::RegisterImage(db, input, 1);
    if (what == "search") {
        // A database of one image, so that the search goes as far as matching.
        mirak::RegisterImage(db, dir + "/reference.png", 1);
        return mirak::SearchImage(db, input);
    }
    if (what == "extraction")
        return mirak::ExtractImage(input, dir + "/out-" + std::to_string(::getpid()) + ".png");
    return mirak::TwistImage(input, dir + "/out-" + std::to_string(::getpid()) + ".jpg");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--run") == 0) {
        const int r = Run(argv[2], argv[3], argv[4]);
        std::printf("%d\n", r);
        return 0;
    }
    char tmpl[] = "/tmp/lumi-budget-bench-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(tmpl);
    cv::imwrite((dir / "reference.png").string(), Noise(320, 240));
    const std::vector<Input> inputs = MakeInputs(dir);
    std::printf("budget: %.0f MB for any input; %.0f s on one core at 13 MP-class sizes (4208x3120)\n",
                kBudgetMegabytes, kBudgetSeconds);
    std::printf("%-11s %-40s %6s %9s %9s %10s\n", "export", "input", "result", "wall s", "cpu s", "peak MB");
    struct Worst {
        double cpu = 0, peak = 0;
        std::string cpuInput, peakInput;
    };
    std::vector<std::pair<std::string, Worst>> worst;
    for (const char* what : {"register", "search", "extraction", "twist"}) {
        Worst w;
        for (const Input& in : inputs) {
            int fd[2];
            if (::pipe(fd) != 0)
                return 1;
            const auto start = std::chrono::steady_clock::now();
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::dup2(fd[1], 1);
                ::close(fd[0]);
                ::execl("/proc/self/exe", argv[0], "--run", what, in.path.c_str(), dir.c_str(), (char*)nullptr);
                ::_exit(127);
            }
            ::close(fd[1]);
            char out[32] = {};
            const ssize_t n = ::read(fd[0], out, sizeof out - 1);
            ::close(fd[0]);
            int status = 0;
            rusage use{};
            ::wait4(pid, &status, 0, &use);
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double cpu = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                               double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
            const double peak = double(use.ru_maxrss) / 1024.0;
            const bool over = peak > kBudgetMegabytes || (in.name.find("4208x3120") != std::string::npos && cpu > kBudgetSeconds);
            std::printf("%-11s %-40s %6s %9.2f %9.2f %10.0f%s\n", what, in.name.c_str(),
                        n > 0 ? std::string(out, size_t(n) - 1).c_str() : "died", wall, cpu, peak,
                        over ? "  OVER BUDGET" : "");
            std::fflush(stdout);
            if (in.name.find("4208x3120") != std::string::npos && cpu > w.cpu) {
                w.cpu = cpu;
                w.cpuInput = in.name;
            }
            if (peak > w.peak) {
                w.peak = peak;
                w.peakInput = in.name;
            }
        }
        worst.push_back({what, w});
    }
    std::printf("\n");
    for (const auto& [what, w] : worst) {
        std::printf("recognition %s: worst 13 MP CPU %.2f s (%s), goal at most %.0f s%s\n", what.c_str(), w.cpu,
                    w.cpuInput.c_str(), kBudgetSeconds, w.cpu > kBudgetSeconds ? "  OVER BUDGET" : "");
        std::printf("recognition %s: worst peak memory %.0f MB (%s), goal at most %.0f MB%s\n", what.c_str(), w.peak,
                    w.peakInput.c_str(), kBudgetMegabytes, w.peak > kBudgetMegabytes ? "  OVER BUDGET" : "");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
