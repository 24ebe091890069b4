#pragma once
// Replacing a whole file's content. Kept free of the toolkit, so that the program's stand-alone
// libraries can use it too.
#include <string>
#include <string_view>

namespace plat::core {

// The file a path finally names: symbolic links followed (relative ones against their own folder),
// up to 40 of them; the path itself when it is no link or leads nowhere further.
std::string followLinks(const std::string& path);

// True when the process may write the existing file the path names itself, by the file's own
// permission for the process's effective user (a superuser always may); its folder's permission,
// which is all a rename or a removal needs, does not count.
bool mayWriteFile(const std::string& path);

// Writes data as the whole content of the file the path names (through symbolic links, which stay)
// or of a new file of that name. An existing file that the process may not write itself (read only,
// or another user's in a folder it may write) is refused and left as it is. The content goes to a
// temporary file beside it that then replaces it, so that a write that fails (a full disk) leaves
// the old file whole; the new file keeps the old one's permission bits and, where the process may
// set them, its owner and group; the file and its folder are on disk before true is answered.
// Temporary files of earlier writes into the folder that a crash left behind (locked by nobody and
// unchanged for ten minutes) are removed. Where no new file can be made beside it or the rename is
// refused (a folder the process may not write, holding a file it may), the file is rewritten in
// place, and put back as it was when that write fails. Anything but a regular file (a folder, a
// named pipe, a device) is never opened or replaced. False when the content could not be written.
bool replaceFileContent(const std::string& path, std::string_view data);

// A file written piece by piece (a recording) that takes the place of the file a path names only
// once it holds something worth keeping. It is written under a temporary name beside its target,
// by the rules of replaceFileContent: an existing target that the process may not write, or that
// is no regular file, is refused; the new file takes the old one's permission bits and, where the
// process may set them, its owner and group. place() puts it under the target's name (the old file
// goes only then); the descriptor stays open and writing goes on into the file under its new name.
// A file never placed is removed when closed, so that a write that fails early leaves the old file
// as it was. A crash before place() leaves only the temporary file, which a later write into the
// folder removes once it is stale.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // 0, or the errno value of the failure (EACCES for a target the process may not write).
    int open(const std::string& path);
    int fd() const { return fd_; }
    bool placed() const { return placed_; }
    // The content on disk, then the rename over the target and the folder on disk: 0, or the errno
    // value of the failure (the file then stays under its temporary name, still open).
    int place();
    // Closes the file, and removes it unless it was placed: 0, or the errno value of a failing close.
    int close();

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool placed_ = false;
};

} // namespace plat::core
