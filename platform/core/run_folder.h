#pragma once
// A folder of this run that only this user can reach: made at first use with mode 0700 under the
// user's runtime folder when there is one that is the user's own and closed to others (otherwise
// under the system's temporary folder), with an unpredictable name; removed with everything in it
// when the object goes.
#include <string>

namespace plat::core {

class RunFolder {
public:
    explicit RunFolder(std::string prefix);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // The folder, made on the first call; empty when none can be made.
    const std::string& path();
    // Removes the folder now (the next path() makes a new one).
    void remove();

private:
    std::string prefix_;
    std::string path_;
};

// Whether path is a folder itself (not a link to one) owned by this user; with closed, also that
// nobody else may enter it.
bool isOwnFolder(const std::string& path, bool closed);

} // namespace plat::core
