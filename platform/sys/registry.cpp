/*
 * Maps registry-style keys to sections of one INI file. A RegistryKey holds just its section name;
 * each read or write works out the file path and opens the file anew, so a change made through one
 * key is seen by the next call on another.
 */
#include "platform/sys/registry.h"

#include <cstdlib>

#include "platform/core/ini.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/core/strings.h"

namespace plat::sys {

namespace {
// Strips slashes of both kinds at the ends and keeps those inside: "\software\App\" becomes
// "software\App". A path of slashes alone gives "", which openRead() rejects.
std::string sectionOf(const std::string& path)
{
    size_t b = 0, e = path.size();
    while (b < e && (path[b] == '\\' || path[b] == '/'))
        ++b;
    while (e > b && (path[e - 1] == '\\' || path[e - 1] == '/'))
        --e;
    return path.substr(b, e - b);
}
} // namespace

std::string registryFile()
{
    if (const char* f = std::getenv("LUMI_REGISTRY_FILE"); f && *f)
        return f;
    std::string base;
    // A relative value is ignored, as it would depend on the current folder.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x && x[0] == '/')
        base = x;
    else
        base = core::joinPath(core::homeDir(), ".config");
    return core::joinPath(core::joinPath(base, "lumivue"), "registry.ini");
}

std::optional<RegistryKey> RegistryKey::openRead(const std::string& path)
{
    const std::string section = sectionOf(path);
    if (section.empty())
        return std::nullopt;
    core::IniFile ini(registryFile());
    if (!ini.sectionExists(section))
        return std::nullopt;
    return RegistryKey(section);
}

RegistryKey RegistryKey::openWrite(const std::string& path) { return RegistryKey(sectionOf(path)); }

bool RegistryKey::valueExists(const std::string& name) const
{
    return core::IniFile(registryFile()).valueExists(section_, name);
}

std::string RegistryKey::readString(const std::string& name) const
{
    return core::IniFile(registryFile()).readString(section_, name, "");
}

bool RegistryKey::writeString(const std::string& name, const std::string& value)
{
    const std::string file = registryFile();
    // The folder may not exist before the first write.
    core::forceDirectories(core::excludeTrailingSlash(core::extractFilePath(file)));
    core::IniFile ini(file);
    ini.writeString(section_, name, value);
    // A failed save arrives as an exception and is turned into the false result here.
    try {
        ini.updateFile();
        return true;
    } catch (const core::IniWriteError&) {
        core::debugLog("Registry store: cannot write " + file);
        return false;
    }
}

} // namespace plat::sys
