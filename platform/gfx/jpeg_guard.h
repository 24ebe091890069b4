#pragma once
// The error handling every JPEG decoder of the program gives libjpeg: errors end the decode by a
// jump, warnings about the data count as errors, nothing is printed, and a progressive picture of
// more than kMaxJpegScans scans is refused.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace plat::gfx {

struct JpegGuard {
    jpeg_error_mgr pub;
    jpeg_progress_mgr monitor;
    std::jmp_buf jump;
};

// A decompressor under the guard, ended with its owner. Kept on the heap, so that nothing the
// jump skips over changes under it. Use:
//   auto d = std::make_unique<GuardedJpeg>();   // the handlers are set
//   if (setjmp(d->guard.jump)) { failed }
//   d->start(data, size);                        // made, monitored, reading from memory
struct GuardedJpeg {
    jpeg_decompress_struct info{};
    JpegGuard guard{};

    GuardedJpeg();
    ~GuardedJpeg();
    GuardedJpeg(const GuardedJpeg&) = delete;
    GuardedJpeg& operator=(const GuardedJpeg&) = delete;
    // Called in the frame that armed the jump: an error inside jumps back there.
    void start(const unsigned char* data, size_t size);

private:
    bool created_ = false;
};

} // namespace plat::gfx
