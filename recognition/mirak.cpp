// The library's exports: each forwards to its operation and lets no exception out. A failure that
// escapes as an exception (memory, a picture the image library refuses) is answered with -1: the
// picture or database could not be processed, and nothing was written.
#define MIRAK_BUILD
#include "recognition/mirak.h"

#include "recognition/extract.h"
#include "recognition/operations.h"
#include "recognition/twist.h"

namespace {

template <class F>
int32_t Guard(F&& f) noexcept
{
    try {
        return f();
    } catch (...) {
        return -1;
    }
}

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

} // namespace

MIRAK_EXPORT int32_t svImageRegister(const char* data, const char* img, int32_t id)
{
    return Guard([&] { return mirak::RegisterImage(Text(data), Text(img), id); });
}

MIRAK_EXPORT int32_t svImageSearch(const char* data, const char* img)
{
    return Guard([&] { return mirak::SearchImage(Text(data), Text(img)); });
}

MIRAK_EXPORT int32_t svImageDelete(const char* data, int32_t id)
{
    return Guard([&] { return mirak::DeleteImage(Text(data), id); });
}

MIRAK_EXPORT int32_t svImageExtraction(const char* src, const char* dest)
{
    return Guard([&] { return mirak::ExtractImage(Text(src), Text(dest)); });
}

MIRAK_EXPORT int32_t svImageTwist(const char* src, const char* dest)
{
    return Guard([&] { return mirak::TwistImage(Text(src), Text(dest)); });
}
