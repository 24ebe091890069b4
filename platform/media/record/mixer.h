#pragma once
// Sound mixers: the recording line of every mixer of the machine, volume and mute. On ALSA the
// line of a card is its "Capture" control (the recording level), or else its first control with a
// capture volume; a card that only plays (its "Master" is the speakers) has none and is left alone.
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

// One simple control of a card, as the choice of the recording line sees it.
struct MixerLineInfo {
    std::string name;
    bool captureVolume = false;
};
// The recording line among a card's controls: "Capture" with a capture volume, else the first
// control with one; -1 when the card has none (playback controls never qualify).
int recordingLineOf(const std::vector<MixerLineInfo>& lines);

// The mixers in force: ALSA unless a test installed another.
Mixer& systemMixer();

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
