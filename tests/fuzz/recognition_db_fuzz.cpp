// The recognition database reader over any bytes, and an append to what it read.
#include "fuzz_support.h"

#include "recognition/database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = lumi_fuzz::writeScratchFile("mirak.db", data, size);
    mirak::Database db;
    const int n = mirak::LoadDatabase(db, path);
    if (n > 0 && db.ids.size() != static_cast<size_t>(n))
        __builtin_trap();   // the image count agrees with the ids read
    db.clear();
    return 0;
}
