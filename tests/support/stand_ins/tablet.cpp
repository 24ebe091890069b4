/*
 * Opening finds a module's table by file name, and the module goes back to the system for symbol
 * lookups and for logging its close, so the system must outlive it.
 */
#include "support/stand_ins/tablet.h"

namespace plat::input {

namespace {

std::string fileNameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class FakeModule : public Module {
public:
    FakeModule(FakeTabletSystem& s, std::string n) : sys(s), name(std::move(n)) {}
    ~FakeModule() override { sys.log.push_back("close " + name); }
    void* symbol(const char* sym) override {
        // Looked up afresh at each call, so exports added after the open are found too.
        auto& exports = sys.modules[name];
        auto it = exports.find(sym);
        return it == exports.end() ? nullptr : it->second;
    }
private:
    FakeTabletSystem& sys;
    std::string name;
};

} // namespace

bool FakeTabletSystem::tabletPresent() {
    for (const InputDevice& d : parseInputDevices(deviceList))
        if (d.isTablet()) return true;
    return false;
}

std::unique_ptr<Module> FakeTabletSystem::openModule(const std::string& absolutePath) {
    std::string name = fileNameOf(absolutePath);
    // With a table for "libx.so", "/a/libx.so" opens but the bare "libx.so" counts as missing.
    if (absolutePath.empty() || absolutePath.front() != '/' || !modules.count(name)) {
        log.push_back("missing " + name);
        return nullptr;
    }
    log.push_back("open " + name);
    return std::make_unique<FakeModule>(*this, name);
}

} // namespace plat::input
