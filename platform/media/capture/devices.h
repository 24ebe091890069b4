#pragma once
// Capture devices: the enumeration by category, monikers that name a device and bind it to its
// capture filter. Real V4L2 cameras are listed first; the built-in virtual cameras follow only when
// LUMI_VIRTUAL_CAMERA asks for them (set to anything but "0": tests, and a run on a machine
// without a camera), so that a missing camera is told as missing.
//
// The virtual devices are shaped by an INI file named in LUMI_VIRTUAL_DEVICES (tests):
//   [Devices]  RealCameras=0|1 (1), Cameras=N (1)
//   [CameraK]  Name= (in quotes to keep blanks), NameFails=1, Formats=640x480 MJPG,1280x720 YUY2,..., CurrentFormat=index,
//              RefuseFormat=1, RunFails=1, Busy=1 (both: held by another program), AbortAfter=N,
//              AbortCode=hr, LoseAfter=N, NoFrames=1 (runs, sends nothing),
//              NoCameraControl=1, NoProcAmp=1, NoRoll=1, NoHue=1,
//              Uvc=1 (a plain UVC camera: focus and hue controls, no roll, and a firmware that makes
//              no flips or colours of their numbers; the others are the editions' own camera),
//              RollDegrees=1 (with Uvc=1: the camera has a roll control, in degrees),
//              FocusUnreadable=1, SharpFocus=512, Fps=30, CutEvery=N (every N-th MJPEG frame ends early),
//              FrameEnd=padded|unmarked (MJPEG frames padded after their end marker with bytes
//              that are not zero, or sent without the marker)
// Sound-input devices are listed by the sound layer; audioCaptureMoniker gives the capture filter
// of one of them (added to a graph, never connected), so both lists share one order.
#include <memory>
#include <string>
#include <vector>

#include "platform/media/capture/graph.h"

namespace plat::capture {

enum class DeviceCategory : uint8_t { VideoInput, AudioInput, VideoCompressor, AudioCompressor };

class Moniker {
public:
    virtual ~Moniker() = default;
    // The device's friendly name; false when the device's properties cannot be read.
    virtual bool readFriendlyName(std::string& name) = 0;
    // The capture filter of the device; nullptr when it cannot be opened.
    virtual FilterPtr bindFilter() = 0;
};
using MonikerPtr = std::shared_ptr<Moniker>;

std::vector<MonikerPtr> enumerateDevices(DeviceCategory category);
// Whether LUMI_VIRTUAL_CAMERA asks for the virtual cameras in the video list.
bool virtualCamerasAsked();

// ---- virtual devices ----

struct ControlWrite {
    int32_t property = 0;
    int32_t value = 0;
    int32_t flags = 0;
    bool amp = false;   // a processing-amplifier write (hue), else a camera-control write
};

// What a test can see of one virtual camera: its control writes and the state of its lens.
class VirtualCameraState {
public:
    virtual ~VirtualCameraState() = default;
    virtual std::vector<ControlWrite> writes() const = 0;
    virtual void clearWrites() = 0;
    virtual int32_t focus() const = 0;          // the lens position now
    virtual bool focusAuto() const = 0;
    virtual int32_t sharpFocus() const = 0;     // the focus that gives the sharpest picture
    virtual int blurRadius() const = 0;         // of the picture being produced now
    virtual uint64_t framesDelivered() const = 0;
    virtual int32_t roll() const = 0;
    virtual int32_t hue() const = 0;
    // The picture effects (FirmwareEffects bits) that the roll and hue now make.
    virtual unsigned effects() const = 0;
    // Another program takes the camera (true) or lets it go: while held, a format change and the
    // start of a stream are refused, as a V4L2 camera refuses them (EBUSY).
    virtual void setBusy(bool busy) = 0;
    // The next count starts of the stream are refused, as a V4L2 camera refuses a stream for which
    // its USB bus has no room left (ENOSPC); later starts run.
    virtual void refuseNextRuns(int count) = 0;
};

// Rereads LUMI_VIRTUAL_DEVICES and rebuilds the virtual devices (tests call it after changing it).
void reloadVirtualDevices();
// The state of the i-th virtual camera (0-based among the virtual ones), nullptr when none.
std::shared_ptr<VirtualCameraState> virtualCameraState(int index);
// The audio capture device of a sound-input device named name.
MonikerPtr audioCaptureMoniker(const std::string& name);

// Test card of the virtual camera, top-down BGR24: a distinct colour in each quadrant, a moving
// bar in the middle band, fine detail for the focus; blurred by radius (0 = sharp).
void drawTestPage(uint8_t* bgrTopDown, int width, int height, uint64_t frame, int blurRadius);
// Applies FirmwareEffects bits to a top-down BGR24 picture in place.
void applyFirmwareEffects(uint8_t* bgrTopDown, int width, int height, unsigned effects);

// ---- real cameras ----
std::vector<MonikerPtr> v4l2Devices();

}  // namespace plat::capture
