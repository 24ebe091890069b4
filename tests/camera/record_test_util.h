#pragma once
// Helpers of the camera recording tests: a scratch folder for the files, and the check that a
// recorded frame shows the virtual camera's test page upright.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "support/media/media_probe.h"

namespace record_test {

// A folder of its own under the temporary folder, removed with everything in it.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag)
        : path(std::filesystem::temp_directory_path() / ("lumi-" + tag + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const std::string& name) const { return (path / name).string(); }

    std::filesystem::path path;
};

// The decoded picture of a probe (BGR, rows top-down) holds the test page the right way up: the
// red quadrant top left, the blue one bottom left.
inline void expectUprightTestPage(const test_media::MediaProbe& p) {
    ASSERT_FALSE(p.picture.empty());
    ASSERT_EQ(p.picture.size(), size_t(p.width) * size_t(p.height) * 3);
    const int W = p.width, H = p.height;
    auto px = [&](int x, int y) { return &p.picture[(size_t(y) * size_t(W) + size_t(x)) * 3]; };
    EXPECT_GT(px(W / 8, H / 16)[2], 150) << "red quadrant at the top left: the picture is upright";
    EXPECT_LT(px(W / 8, H / 16)[0], 100);
    EXPECT_GT(px(W / 8, H - H / 16)[0], 150) << "blue quadrant at the bottom left";
}

}  // namespace record_test
