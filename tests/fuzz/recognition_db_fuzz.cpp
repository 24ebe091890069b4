// The recognition database reader over any bytes.
#include "recognition/database.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mirak::Database db;
    const int n = mirak::ParseDatabase(db, std::string_view(reinterpret_cast<const char*>(data), size));
    if (n > 0 && db.ids.size() != static_cast<size_t>(n))
        __builtin_trap();   // the image count agrees with the ids read
    return 0;
}
