#pragma once
// Replacing a whole file's content. Kept free of the toolkit, so that the program's stand-alone
// libraries can use it too.
//
// A write touches only what is its own:
// - Symbolic links are followed only as the kernel's protected-link rule allows, applied here also
//   where the system has it off: a link in a folder that everyone may write and that keeps its
//   entries to their owners (mode 1777, as /tmp) is followed only when it belongs to the user or to
//   the folder's owner. A link loop, or a link another user planted there, refuses the write.
// - An existing file is replaced only when the process may write it itself (a rename needs only
//   the folder's permission), and never when it is no regular file.
// - Where a rename cannot keep the old file's owner, group, mode or its other names (hard links),
//   the file is rewritten in place after a safe copy of its old content, which puts it back when
//   the write fails.
// - Of the temporary files that crashed writes leave, only those of the very target being
//   written are removed, and only when they belong to the user, have been unchanged for a while,
//   and nobody holds them locked or open.
#include <string>
#include <string_view>

namespace plat::core {

// The physical path that a path names (every symbolic link along it followed by the rule above;
// the last one too unless followLast is false): 0, or the errno value of why it cannot be used
// (ELOOP for a loop, EACCES for a link another user planted in a shared folder). A missing last
// component is no error: the path of a new file.
int resolvePath(const std::string& path, bool followLast, std::string& resolved);

// True when the process may write the existing file the path names itself, by the file's own
// permission for the process's effective user (a superuser always may); its folder's permission,
// which is all a rename or a removal needs, does not count.
bool mayWriteFile(const std::string& path);

// Writes data as the whole content of the file the path names (through symbolic links, which stay)
// or of a new file of that name: 0, or the errno value of the failure (EACCES for a file the
// process may not write or a link it may not follow, EISDIR or EINVAL for anything but a regular
// file, ELOOP for a link loop). The content goes to a temporary file beside it that then replaces
// it, so that a write that fails (a full disk) leaves the old file whole; the file and its folder
// are on disk before 0 is answered. Where the folder takes no new file, the rename is refused, or
// a rename would lose the old file's owner, group, mode or other names, the file is rewritten in
// place after a safe copy, and put back as it was when that write fails.
int writeFileContent(const std::string& path, std::string_view data);
// The same, true when written.
bool replaceFileContent(const std::string& path, std::string_view data);

// Removes the file the path names; a symbolic link is removed itself, never what it points to.
// Only a regular file (or a link) that the process may write (for a link: the file it leads to,
// followed by the rule above) goes. 0, or the errno value of why it stays.
int removeOwnFile(const std::string& path);

// Why a file operation failed, for the user (Korean), from its errno value.
std::string failureReason(int error);

// A file written piece by piece (a recording) that takes the place of the file a path names only
// once it holds something worth keeping. It is written under a temporary name beside its target,
// by the rules of writeFileContent: an existing target that the process may not write, or that
// is no regular file, is refused. place() puts it under the target's name (the old file goes only
// then): by a rename when that keeps the old file's owner, group, mode and other names, otherwise
// by a copy into the old file after a safe copy of it; the descriptor stays usable and writing
// goes on into the file under its new name. A file never placed is removed when closed, unless the
// caller keeps it (a recording whose placing failed stays under its temporary name). A crash before
// place() leaves only the temporary file, which a later write of the same target removes once it
// is stale.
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
    // Where the content is on disk now: the target once placed, else the temporary file.
    const std::string& currentPath() const { return placed_ ? target_ : temp_; }
    // The content on disk, then the file under the target's name and the folder on disk: 0, or
    // the errno value of the failure (the file then stays under its temporary name, still open).
    int place();
    // Puts the content on disk and closes the file; one never placed is removed, unless keep is
    // true. 0, or the errno value of a failing flush or close.
    int close(bool keep = false);

private:
    int placeInPlace();

    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool placed_ = false;
    bool inPlace_ = false;   // a rename would lose the old file's owner, group, mode or names
};

} // namespace plat::core
