// A stand-in recognition library for the binding's tests: every export records its arguments and
// answers with the scripted result; the search can throw and reports the floating-point traps it
// found enabled while it ran.
#include <cfenv>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {
// Shared by the exports below without any locking; scripted and throwOnCall persist from call to
// call until fakeScript replaces them.
int32_t scripted = 0;
bool throwOnCall = false;
std::string lastFunction, lastA, lastB;
int32_t lastId = 0;
// Stays -1 until the first recorded call; fakeScript does not reset it.
int trapsDuringCall = -1;

int32_t Record(const char* fn, const char* a, const char* b, int32_t id)
{
    lastFunction = fn;
    // Building a std::string from a null pointer is undefined, so null is stored as readable text,
    // distinct from an empty argument.
    lastA = a ? a : "(null)";
    lastB = b ? b : "(null)";
    lastId = id;
    // A glibc extension returning the mask of enabled traps for the calling thread, 0 when none
    // are.
    trapsDuringCall = fegetexcept();
    // Thrown only after everything is recorded, so a failed call can still be inspected.
    if (throwOnCall)
        throw std::runtime_error("fake library failure");
    return scripted;
}
} // namespace

extern "C" {
// Clears just the function name: empty then means nothing was called since, while the other
// records keep their old values.
__attribute__((visibility("default"))) void fakeScript(int32_t result, bool throwIt)
{
    scripted = result;
    throwOnCall = throwIt;
    lastFunction.clear();
}
// The pointer is valid only until the next recorded call or fakeScript changes the string.
__attribute__((visibility("default"))) const char* fakeLastFunction() { return lastFunction.c_str(); }
__attribute__((visibility("default"))) const char* fakeLastA() { return lastA.c_str(); }
__attribute__((visibility("default"))) const char* fakeLastB() { return lastB.c_str(); }
__attribute__((visibility("default"))) int32_t fakeLastId() { return lastId; }
__attribute__((visibility("default"))) int fakeTrapsDuringCall() { return trapsDuringCall; }

__attribute__((visibility("default"))) int32_t svImageRegister(const char* data, const char* img, int32_t id)
{
    return Record("svImageRegister", data, img, id);
}
__attribute__((visibility("default"))) int32_t svImageSearch(const char* data, const char* img)
{
    return Record("svImageSearch", data, img, 0);
}
// With no second path, fakeLastB gives "(null)" after this call.
__attribute__((visibility("default"))) int32_t svImageDelete(const char* data, int32_t id)
{
    return Record("svImageDelete", data, nullptr, id);
}
__attribute__((visibility("default"))) int32_t svImageExtraction(const char* src, const char* dest)
{
    return Record("svImageExtraction", src, dest, 0);
}
__attribute__((visibility("default"))) int32_t svImageTwist(const char* src, const char* dest)
{
    return Record("svImageTwist", src, dest, 0);
}
}
