/*
 * Makes a scratch folder in the constructor and deletes it in the destructor, with whole-file read
 * and write helpers beside it. An empty dir marks a failed creation; valid() reports it and the
 * destructor then does nothing.
 */
#include "platform/core/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/core/paths.h"
#include "platform/core/file_read.h"

namespace plat::core {

TempDir::TempDir(const std::string& prefix)
{
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (ec || base.empty())
        base = "/tmp";
    std::string templ = joinPath(base, prefix + ".XXXXXX");
    if (::mkdtemp(templ.data()))
        dir = templ;
}

TempDir::~TempDir()
{
    if (!dir.empty()) {
        std::error_code ec;
        // Entries cannot be removed from a folder without write permission, so the owner's rights
        // on the top folder are restored first.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir, ec);
    }
}

std::string TempDir::file(const std::string& name) const { return joinPath(dir, name); }

bool writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so a late write error still shows in the stream state returned
    // below.
    out.close();
    return bool(out);
}

bool readFile(const std::string& path, std::string& bytes)
{
    return readFileBytes(path, bytes) == FileRead::Ok;
}

} // namespace plat::core
