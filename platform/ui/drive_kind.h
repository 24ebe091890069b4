#pragma once
// What kind of drive a folder lies on: a fixed disk of this machine, a removable medium (a USB
// stick, a card, a disc) or a network share. The folder dialog accepts folders on fixed drives
// only. The real service reads the mount table of the running system; tests install a fake.
#include <map>
#include <string>
#include <string_view>

namespace plat::ui {

enum class DriveKind { Fixed, Removable, Network, Unknown };

class DriveKinds {
public:
    virtual ~DriveKinds() = default;
    // The kind of the drive that holds path (an absolute path); Unknown when it cannot be told.
    virtual DriveKind kindOf(const std::string& path) = 0;
};

// The service in force: the system's unless a test installed another.
DriveKinds& driveKinds();

class ScopedDriveKinds {
public:
    explicit ScopedDriveKinds(DriveKinds& k);
    ~ScopedDriveKinds();
    ScopedDriveKinds(const ScopedDriveKinds&) = delete;
    ScopedDriveKinds& operator=(const ScopedDriveKinds&) = delete;
private:
    DriveKinds* previous;
};

// The kind of path's drive from the text of a mount table in the form of /proc/self/mountinfo
// (the mount with the longest mount point that contains path decides). removableDevice tells
// whether a block device (its name without "/dev/", like "sdb1") is removable.
DriveKind driveKindFromMountInfo(std::string_view mountInfo, const std::string& path,
                                 bool (*removableDevice)(const std::string& device) = nullptr);

// Answers from a table of folder prefixes (the longest prefix that contains the path decides);
// a path outside every prefix has the kind fallback.
class FakeDriveKinds : public DriveKinds {
public:
    explicit FakeDriveKinds(DriveKind fallback = DriveKind::Fixed) : fallback(fallback) {}
    void set(const std::string& folder, DriveKind k) { kinds[folder] = k; }
    DriveKind kindOf(const std::string& path) override;

private:
    DriveKind fallback;
    std::map<std::string, DriveKind> kinds;
};

// Whether folder lies within (or is) base, comparing whole path components.
bool pathWithin(const std::string& folder, const std::string& base);

} // namespace plat::ui
