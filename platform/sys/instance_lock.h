#pragma once
// One running copy per user and machine: a named lock held for the life of the process. The lock
// is an exclusive advisory lock on a file in the user's own runtime folder ($XDG_RUNTIME_DIR, else
// a private folder under the system's temporary folder), so another user can neither see nor
// block it. The lock is never released; the system drops it when the process ends.
#include <string>

namespace plat::sys {

enum class LockResult {
    Acquired,        // this process now holds the lock
    AlreadyHeld,     // another process (or another acquire in this one) holds it
    Failed,          // the lock file could not be created or locked
};

// Takes the lock of this name (letters, digits and ".-_()" are kept, other characters become
// "_"). The descriptor stays open until the process ends.
LockResult acquireInstanceLock(const std::string& name);

// The file that stands for the lock of this name.
std::string instanceLockFile(const std::string& name);

} // namespace plat::sys
