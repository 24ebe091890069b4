#pragma once
// The sound mixers of the tests and benchmarks.
#include <string>
#include <vector>

#include "platform/media/record/mixer.h"

namespace plat::record {

// A mixer for tests: n mixers that remember what was set.
class FakeMixer : public Mixer {
public:
    explicit FakeMixer(int n) : volumes(size_t(n), 50), mutes(size_t(n), false) {}
    int count() override { return int(volumes.size()); }
    std::string name(int mixer) override { return "Mixer " + std::to_string(mixer); }
    bool setMasterVolume(int mixer, int percent) override;
    bool setMasterMute(int mixer, bool muted) override;
    int masterVolume(int mixer) override;
    bool masterMuted(int mixer) override;
    std::vector<int> volumes;
    std::vector<bool> mutes;
};

} // namespace plat::record
