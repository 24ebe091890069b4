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

// Sets the guard's handlers as info's error manager (call before jpeg_create_decompress) and its
// progress monitor (after). The caller arms the jump: if (setjmp(guard.jump)) { failed }.
void guardJpegErrors(jpeg_decompress_struct& info, JpegGuard& guard);
void guardJpegProgress(jpeg_decompress_struct& info, JpegGuard& guard);

} // namespace plat::gfx
