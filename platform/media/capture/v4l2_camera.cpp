#include "platform/media/capture/devices.h"

namespace plat::capture {
std::vector<MonikerPtr> v4l2Devices() { return {}; }
}  // namespace plat::capture
