/*
 * Finds the mount that holds a path and classes its drive as network, removable, fixed or unknown.
 * The system service reads the mount table afresh for each question and hands the text to
 * driveKindFromMountInfo, which gets its device check as a function pointer and so works on any
 * table text. pathWithin is the one test of containment, shared by the mount points, the media
 * folders and the fake's prefixes.
 */
#include "platform/ui/drive_kind.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace plat::ui {

namespace {

// File systems that reach another machine.
bool isNetworkFs(const std::string& t)
{
    static const char* const kinds[] = {"nfs",  "nfs4",      "cifs",         "smb3",          "smbfs",      "ncpfs",
                                        "afs",  "ceph",      "glusterfs",    "fuse.glusterfs", "fuse.sshfs", "sshfs",
                                        "davfs", "fuse.davfs2", "fuse.rclone", "lustre",        "9p"};
    for (const char* k : kinds)
        if (t == k)
            return true;
    return false;
}

// File systems of discs.
bool isDiscFs(const std::string& t) { return t == "iso9660" || t == "udf"; }

// Mount points carry spaces, tabs, new lines and backslashes as octal escapes ("\040").
std::string unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The first digit stops at 3 so that the value fits one byte: "\040" gives 0*64 + 4*8 + 0
        // = 32, a space. A backslash without three such digits after it is kept as it stands.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
            s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool readFlag(const std::string& file)
{
    std::ifstream in(file);
    int v = 0;
    return in >> v && v != 0;
}

bool systemRemovable(const std::string& device)
{
    // The name becomes part of a path below, so one with a slash, such as "mapper/data", is
    // answered with false before any file is read.
    if (device.empty() || device.find('/') != std::string::npos || device == "." || device == "..")
        return false;
    // A partition's entry lies inside its disk's, which carries the flag.
    const std::string base = "/sys/class/block/" + device;
    return readFlag(base + "/removable") || readFlag(base + "/../removable");
}

class SystemDriveKinds : public DriveKinds {
public:
    DriveKind kindOf(const std::string& path) override
    {
        std::ifstream in("/proc/self/mountinfo");
        if (!in)
            return DriveKind::Unknown;
        std::stringstream text;
        text << in.rdbuf();
        return driveKindFromMountInfo(text.str(), path, systemRemovable);
    }
};

// Not owned; null means that the system's service answers.
DriveKinds* current = nullptr;

} // namespace

bool pathWithin(const std::string& folder, const std::string& base)
{
    if (base.empty())
        return false;
    std::string b = base;
    while (b.size() > 1 && b.back() == '/')
        b.pop_back();
    // The root needs its own case: the rule below would look for a slash at index 1 and refuse
    // "/home".
    if (b == "/")
        return !folder.empty() && folder[0] == '/';
    // The slash after the prefix keeps "/media2" out of "/media" while "/media/usb" is in.
    return folder.compare(0, b.size(), b) == 0 && (folder.size() == b.size() || folder[b.size()] == '/');
}

DriveKind driveKindFromMountInfo(std::string_view mountInfo, const std::string& path,
                                 bool (*removableDevice)(const std::string& device))
{
    std::istringstream lines{std::string(mountInfo)};
    std::string line;
    size_t bestLen = 0;
    bool found = false;
    std::string bestType, bestSource, bestPoint;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::vector<std::string> w;
        for (std::string s; f >> s;)
            w.push_back(s);
        if (w.size() < 7)
            continue;
        // Optional fields may stand before the lone "-", so it is searched for. In "36 25 8:17 /
        // /data rw shared:1 - ext4 /dev/sdb1 rw" it is at index 7, the type at 8 and the source at
        // 9.
        size_t sep = 6;
        while (sep < w.size() && w[sep] != "-")
            ++sep;
        if (sep + 2 >= w.size())
            continue;
        const std::string point = unescape(w[4]);
        // On equal length the later line wins, since a later mount on the same point hides the
        // earlier one.
        if (!pathWithin(path, point) || (found && point.size() < bestLen))
            continue;
        found = true;
        bestLen = point.size();
        bestPoint = point;
        bestType = w[sep + 1];
        bestSource = w[sep + 2];
    }
    if (!found)
        return DriveKind::Unknown;
    // Network is tested first, so a share mounted under /media still counts as Network.
    if (isNetworkFs(bestType) || bestSource.rfind("//", 0) == 0)
        return DriveKind::Network;
    if (isDiscFs(bestType) || pathWithin(bestPoint, "/media") || pathWithin(bestPoint, "/run/media"))
        return DriveKind::Removable;
    if (removableDevice && bestSource.rfind("/dev/", 0) == 0 && removableDevice(bestSource.substr(5)))
        return DriveKind::Removable;
    return DriveKind::Fixed;
}

DriveKind FakeDriveKinds::kindOf(const std::string& path)
{
    DriveKind k = fallback;
    size_t best = 0;
    for (const auto& [folder, kind] : kinds)
        if (pathWithin(path, folder) && folder.size() >= best) {
            best = folder.size();
            k = kind;
        }
    return k;
}

DriveKinds& driveKinds()
{
    static SystemDriveKinds system;
    return current ? *current : system;
}

// Scopes nest by keeping the service they replaced, so they must end in reverse order.
ScopedDriveKinds::ScopedDriveKinds(DriveKinds& k) : previous(current) { current = &k; }
ScopedDriveKinds::~ScopedDriveKinds() { current = previous; }

} // namespace plat::ui
