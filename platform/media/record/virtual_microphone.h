#pragma once
// Virtual microphones: sound-input devices that record a known signal, paced in real time, or
// buffer by buffer on request (tests). Faults can be injected: refused open, prepare or add, and
// a device lost after some buffers.
#include <memory>
#include <string>

#include "platform/media/record/wave_in.h"

namespace plat::record {

enum class MicSignal {
    Silence,   // every sample at rest (what the program's stand-in microphone records)
    Tone,      // 440 Hz sine on every channel
    Counter,   // sample n holds n (16-bit: n mod 65536 as signed; 8-bit: n mod 256), every channel
};

struct VirtualMicSettings {
    int count = 1;
    std::string name = "Virtual Microphone";   // devices after the first get " 2", " 3", ...
    bool paced = true;                         // false: buffers are filled only by produce()
    MicSignal signal = MicSignal::Tone;
    int failOpen = kWaveOk;                    // non-zero: open (and query) answer this code
    int failPrepare = kWaveOk;
    int failAdd = kWaveOk;
    int failStart = kWaveOk;
    int loseAfterBuffers = -1;                 // >= 0: the device is lost after that many buffers
};

class VirtualMicrophones : public WaveInBackend {
public:
    explicit VirtualMicrophones(VirtualMicSettings s = {});
    ~VirtualMicrophones() override;

    int deviceCount() override;
    std::string deviceName(int index) override;
    int queryFormat(int index, const WaveFormat& f) override;
    int open(int index, const WaveFormat& f, WaveCallback cb, std::unique_ptr<WaveInDevice>& out) override;

    // Unpaced devices: the newest open device records n buffers' worth of sound now, into its
    // queued buffers or dropped when none is queued. Returns after the callbacks ran; the result is
    // how many went into buffers.
    int produce(int n);
    // The newest open device is unplugged: Close on its driver thread, nothing more is recorded.
    void loseDevice();
    // Samples recorded by the newest open device so far (dropped ones included).
    long long samplesProduced();
    int openCount();    // devices open now

    struct Impl;
private:
    std::shared_ptr<Impl> d;
};

// The process-wide virtual microphones (one device). They record silence, so that a user without
// a microphone gets a quiet sound track; a test asks for the tone with LUMI_VIRTUAL_MIC_TONE=1.
VirtualMicrophones& defaultVirtualMicrophones();
// The signal that LUMI_VIRTUAL_MIC_TONE asks of the process-wide microphones.
MicSignal virtualMicSignalAsked();

} // namespace plat::record
