// The cost of the worst inputs of each picture export of the recognition library, beside its
// budget: at most 1 GB of memory for any input, and at most 5 s on one core for pictures of the
// 13-megapixel class; an input beyond the budget is refused (-6) at once. The costliest picture of
// the 13-megapixel class is a JPEG picture of noise without subsampling in the most scans the
// readers take (successive approximation). Each run is a fresh process (this program started
// again), so its peak resident memory is its own. Each repetition gives each export's worst CPU
// time at 13 MP and worst peak memory as figures beside their goals; the peer of the time is the
// image library only reading the same picture.
#include "recognition/extract.h"
#include "recognition/operations.h"
#include "recognition/twist.h"
#include "support/damaged_pictures.h"
#include "bench/support/figure.h"

#include <chrono>
#include <cmath>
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
    if (what == "decode")   // the peer: the image library's own reading of the picture, nothing else
        return cv::imread(input, cv::IMREAD_COLOR).empty() ? -1 : 0;
    return mirak::TwistImage(input, dir + "/out-" + std::to_string(::getpid()) + ".jpg");
}

// One run in a fresh process (this program started again): its answer, CPU seconds and peak MB.
struct Measured {
    std::string answer = "died";
    double wall = 0, cpu = 0, peak = 0;
};

Measured InChild(const char* self, const char* what, const std::string& input, const std::string& dir)
{
    Measured m;
    int fd[2];
    if (::pipe(fd) != 0)
        return m;
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fd[1], 1);
        ::close(fd[0]);
        ::execl("/proc/self/exe", self, "--run", what, input.c_str(), dir.c_str(), (char*)nullptr);
        ::_exit(127);
    }
    ::close(fd[1]);
    char out[32] = {};
    const ssize_t n = ::read(fd[0], out, sizeof out - 1);
    ::close(fd[0]);
    int status = 0;
    rusage use{};
    ::wait4(pid, &status, 0, &use);
    m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpu = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    m.peak = double(use.ru_maxrss) / 1024.0;
    if (n > 0 && pid > 0)
        m.answer = std::string(out, size_t(n) - 1);
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        m.answer = "died";
        m.cpu = m.peak = NAN;   // counts as the worst
    }
    return m;
}

bool Thirteen(const Input& in) { return in.name.find("4208x3120") != std::string::npos; }

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--run") == 0) {
        const int r = Run(argv[2], argv[3], argv[4]);
        std::printf("%d\n", r);
        return 0;
    }
    // --inputs FOLDER: only writes the inputs there (to run one export on one of them under a
    // profiler: this program --run twist FOLDER/costliest.jpg FOLDER).
    const bool inputsOnly = argc == 3 && std::strcmp(argv[1], "--inputs") == 0;
    char tmpl[] = "/tmp/lumi-budget-bench-XXXXXX";
    const std::filesystem::path dir = inputsOnly ? std::filesystem::path(argv[2]) : std::filesystem::path(::mkdtemp(tmpl));
    cv::imwrite((dir / "reference.png").string(), Noise(320, 240));
    const std::vector<Input> inputs = MakeInputs(dir);
    if (inputsOnly) {
        for (const Input& in : inputs)
            std::printf("%s\t%s\n", in.path.c_str(), in.name.c_str());
        return 0;
    }
    std::printf("budget: %.0f MB for any input; %.0f s on one core at 13 MP-class sizes (4208x3120)\n",
                kBudgetMegabytes, kBudgetSeconds);
    // Each repetition runs every export on every input; its figures are each export's worst.
    for (int rep = 0; rep < bench::repetitions(); ++rep) {
        std::printf("\nrepetition %d\n%-11s %-40s %6s %9s %9s %10s\n", rep + 1, "export", "input", "result", "wall s",
                    "cpu s", "peak MB");
        for (const char* what : {"register", "search", "extraction", "twist"}) {
            double worstCpu = 0, worstPeak = 0;
            const Input* cpuInput = nullptr;
            const Input* peakInput = nullptr;
            for (const Input& in : inputs) {
                const Measured m = InChild(argv[0], what, in.path, dir.string());
                const bool over = !(m.peak <= kBudgetMegabytes) || (Thirteen(in) && !(m.cpu <= kBudgetSeconds));
                std::printf("%-11s %-40s %6s %9.2f %9.2f %10.0f%s\n", what, in.name.c_str(), m.answer.c_str(), m.wall,
                            m.cpu, m.peak, over ? "  OVER BUDGET" : "");
                // A run that died (nan) is the worst of all.
                auto worse = [](double v, double w) { return std::isnan(v) || (!std::isnan(w) && v > w); };
                if (Thirteen(in) && (!cpuInput || worse(m.cpu, worstCpu))) {
                    worstCpu = m.cpu;
                    cpuInput = &in;
                }
                if (!peakInput || worse(m.peak, worstPeak)) {
                    worstPeak = m.peak;
                    peakInput = &in;
                }
            }
            // The peer: the image library only reading the same worst picture, in a process of its own.
            const Measured peer = InChild(argv[0], "decode", cpuInput->path, dir.string());
            std::printf("%-11s %-40s %6s %9.2f %9.2f %10.0f  (the image library reading it, nothing else)\n", "peer",
                        cpuInput->name.c_str(), peer.answer.c_str(), peer.wall, peer.cpu, peer.peak);
            bench::figure(std::string("recognition ") + what + ": worst 13 MP input (noise, 4:4:4, most scans), CPU on one core",
                          worstCpu, "s", bench::atMost(kBudgetSeconds), "image library reading the same picture", peer.cpu, "s");
            bench::figure(std::string("recognition ") + what + ": worst input, peak memory", worstPeak, "MB",
                          bench::atMost(kBudgetMegabytes));
            std::printf("recognition %s: worst 13 MP CPU %.2f s (%s); worst peak %.0f MB (%s)\n", what, worstCpu,
                        cpuInput->name.c_str(), worstPeak, peakInput->name.c_str());
        }
    }
    std::filesystem::remove_all(dir);
    return 0;
}
