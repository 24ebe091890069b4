#pragma once
// The per-user value store that stands in for the current user's registry: keys (paths such as
// "\software\Lumivue UHD 8M") with named text values, kept in one INI file in the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config, plus "lumivue/registry.ini"; the
// variable LUMI_REGISTRY_FILE names another file). One section per key, named by the key path
// without leading or trailing backslashes; names match without regard to case, as registry names
// do. Reading never creates anything.
#include <optional>
#include <string>

namespace plat::sys {

std::string registryFile();

class RegistryKey {
public:
    // Opens an existing key for reading; nothing when the key does not exist.
    static std::optional<RegistryKey> openRead(const std::string& path);
    // Opens a key for writing (created at the first write).
    static RegistryKey openWrite(const std::string& path);

    bool valueExists(const std::string& name) const;
    // The value, or "" when it is missing.
    std::string readString(const std::string& name) const;
    // Writes at once; false when the store cannot be written.
    bool writeString(const std::string& name, const std::string& value);

    const std::string& section() const { return section_; }

private:
    explicit RegistryKey(std::string section) : section_(std::move(section)) {}
    std::string section_;
};

} // namespace plat::sys
