#pragma once
// CPU time of the process and of single steps, and the steps of a camera picture measured alone:
// the peers that the whole program's figures are set beside.
#include <sys/resource.h>
#include <turbojpeg.h>

#include <cstdint>
#include <vector>

#include "platform/media/capture/devices.h"

namespace bench {

// CPU seconds (user and system) the process has used.
inline double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The virtual camera's test page (its frame `frame`), BGR24.
inline std::vector<uint8_t> testPage(int w, int h, uint64_t frame = 0)
{
    std::vector<uint8_t> p(size_t(w) * h * 3);
    plat::capture::drawTestPage(p.data(), w, h, frame, 0);
    return p;
}

// CPU seconds of one call of f, over enough calls.
template <class F>
double cpuPerCall(F&& f, int calls)
{
    f();
    const double c0 = cpuSeconds();
    for (int i = 0; i < calls; ++i)
        f();
    return (cpuSeconds() - c0) / calls;
}

// The test page as the virtual camera sends it: MJPEG, 4:2:2, quality 85.
inline std::vector<uint8_t> testPageJpeg(int w, int h, uint64_t frame = 0)
{
    auto page = testPage(w, h, frame);
    tjhandle c = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(c, page.data(), w, w * 3, h, TJPF_BGR, &jpeg, &size, TJSAMP_422, 85, TJFLAG_FASTDCT);
    std::vector<uint8_t> out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(c);
    return out;
}

// CPU seconds of one MJPEG decode of a w x h test page to BGR, as the camera's decoder does it.
inline double decodeCpu(int w, int h)
{
    const std::vector<uint8_t> jpeg = testPageJpeg(w, h);
    std::vector<uint8_t> picture(size_t(w) * h * 3);
    tjhandle d = tjInitDecompress();
    const double t = cpuPerCall([&] {
        tjDecompress2(d, jpeg.data(), (unsigned long)jpeg.size(), picture.data(), w, w * 3, h, TJPF_BGR,
                      TJFLAG_BOTTOMUP | TJFLAG_FASTDCT);
    }, 20);
    tjDestroy(d);
    return t;
}

} // namespace bench
