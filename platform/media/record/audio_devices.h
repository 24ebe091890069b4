#pragma once
// The one list of sound-input devices. The camera control's audio device list and the wave-in
// device numbers both come from here, in the same order: real ALSA capture cards first, then the
// virtual microphones.
#include <string>
#include <vector>

namespace plat::record {

class WaveInBackend;

// Full names of the sound-input devices, index = wave-in device number.
std::vector<std::string> audioInputDevices();

// The backends in force, in order (ALSA, then the process-wide virtual microphones).
std::vector<WaveInBackend*> audioBackends();

// Tests: replaces the backends for the guard's lifetime.
class ScopedAudioBackends {
public:
    explicit ScopedAudioBackends(std::vector<WaveInBackend*> backends);
    ~ScopedAudioBackends();
    ScopedAudioBackends(const ScopedAudioBackends&) = delete;
    ScopedAudioBackends& operator=(const ScopedAudioBackends&) = delete;
private:
    std::vector<WaveInBackend*> previous;
    bool hadPrevious;
};

} // namespace plat::record
