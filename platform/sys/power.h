#pragma once
// The power supply of the machine: is it running on mains power? The real service reads the
// kernel's power-supply class (each supply's "type" and "online" files); tests install a
// FakePower.
#include <string>

namespace plat::sys {

enum class AcLine { Offline, Online, Unknown };

class PowerSource {
public:
    virtual ~PowerSource() = default;
    virtual AcLine acLine() = 0;
};

// The service in force (the system's unless a test installed another).
PowerSource& powerSource();

class ScopedPowerSource {
public:
    explicit ScopedPowerSource(PowerSource& p);
    ~ScopedPowerSource();
    ScopedPowerSource(const ScopedPowerSource&) = delete;
    ScopedPowerSource& operator=(const ScopedPowerSource&) = delete;
private:
    PowerSource* previous;
};

// Reads the supplies under root (normally "/sys/class/power_supply"): Online when a mains supply
// reports 1; Offline when there are mains supplies and all report 0; Unknown without any (a
// desktop machine often lists none) or when nothing can be read.
class SysfsPower : public PowerSource {
public:
    explicit SysfsPower(std::string root = "/sys/class/power_supply") : root_(std::move(root)) {}
    AcLine acLine() override;
private:
    std::string root_;
};

class FakePower : public PowerSource {
public:
    AcLine line = AcLine::Online;
    int calls = 0;
    AcLine acLine() override { ++calls; return line; }
};

} // namespace plat::sys
