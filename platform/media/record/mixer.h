#pragma once
// Sound mixers: the master line of every mixer of the machine, volume and mute. On ALSA the master
// line of a card is its "Capture" control (the recording level), or "Master" when it has none.
// A machine without a sound card has no mixer, and there is nothing to do.
#include <string>
#include <vector>

namespace plat::record {

class Mixer {
public:
    virtual ~Mixer() = default;
    virtual int count() = 0;
    virtual std::string name(int mixer) = 0;
    // Volume in percent, 0..100 (clamped). False when the mixer or its master line is missing.
    virtual bool setMasterVolume(int mixer, int percent) = 0;
    virtual bool setMasterMute(int mixer, bool muted) = 0;
    virtual int masterVolume(int mixer) = 0;      // -1 when unknown
    virtual bool masterMuted(int mixer) = 0;
};

// The mixers in force: ALSA unless a test installed another.
Mixer& systemMixer();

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

class ScopedMixer {
public:
    explicit ScopedMixer(Mixer& m);
    ~ScopedMixer();
    ScopedMixer(const ScopedMixer&) = delete;
    ScopedMixer& operator=(const ScopedMixer&) = delete;
private:
    Mixer* previous;
};

} // namespace plat::record
