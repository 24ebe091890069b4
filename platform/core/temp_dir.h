#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes (scratch space for conversions and tests).
#include <string>

namespace plat::core {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "lumi");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const;    // path() + "/" + name
    bool valid() const { return !dir.empty(); }

private:
    std::string dir;
};

// Writes bytes to path (whole file, created or replaced in place); false on failure.
bool writeFile(const std::string& path, const std::string& bytes);
// Reads the whole file; false when it cannot be read.
bool readFile(const std::string& path, std::string& bytes);

} // namespace plat::core
