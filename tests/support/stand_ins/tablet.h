#pragma once
// The pen tablet of the tests: a machine given as a device list and modules as tables of exports.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/pen_tablet.h"

namespace plat::input {

// A fake for tests: a device-list text, and modules as tables of exports by file name. It logs
// "open <file name>", "close <file name>" and "missing <file name>" in order.
class FakeTabletSystem : public TabletSystem {
public:
    std::string deviceList;
    std::map<std::string, std::map<std::string, void*>> modules;   // file name -> exports
    std::vector<std::string> log;

    bool tabletPresent() override;
    std::unique_ptr<Module> openModule(const std::string& absolutePath) override;
};

} // namespace plat::input
