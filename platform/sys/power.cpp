/*
 * Decides between mains and battery by walking the supply folders and combining the mains entries
 * found there. Callers go through powerSource(), which prefers an installed override to the one
 * static reader.
 */
#include "platform/sys/power.h"

#include <dirent.h>
#include <fstream>

namespace plat::sys {

namespace {
PowerSource* g_power = nullptr;

std::string firstLine(const std::string& file)
{
    std::ifstream in(file);
    std::string s;
    std::getline(in, s);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}
} // namespace

PowerSource& powerSource()
{
    static SysfsPower real;
    return g_power ? *g_power : real;
}

// Remembering the former override lets scopes nest, provided they end in reverse order.
ScopedPowerSource::ScopedPowerSource(PowerSource& p) : previous(g_power) { g_power = &p; }
ScopedPowerSource::~ScopedPowerSource() { g_power = previous; }

AcLine SysfsPower::acLine()
{
    DIR* dir = ::opendir(root_.c_str());
    if (!dir)
        return AcLine::Unknown;
    bool anyMains = false, anyOnline = false;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string base = root_ + "/" + name;
        if (firstLine(base + "/type") != "Mains")
            continue;
        const std::string online = firstLine(base + "/online");
        // A supply whose state cannot be read does not count as mains, so it cannot turn Unknown
        // into Offline.
        if (online.empty())
            continue;
        anyMains = true;
        // One supply that is online outweighs others that report "0".
        if (online != "0")
            anyOnline = true;
    }
    ::closedir(dir);
    if (anyOnline)
        return AcLine::Online;
    return anyMains ? AcLine::Offline : AcLine::Unknown;
}

} // namespace plat::sys
