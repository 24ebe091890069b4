#pragma once
// Real cameras through V4L2: capture nodes found by udev, MJPEG and YUYV formats, mmap
// streaming on a thread of their own, focus and hue controls (roll is not offered). A lost device
// raises the device-lost event. The system calls go through V4l2Io so that tests can answer them.
#include <cstddef>
#include <string>
#include <vector>
#include <sys/types.h>

#include "platform/media/capture/devices.h"

namespace plat::capture {

class V4l2Io {
public:
    virtual ~V4l2Io() = default;
    virtual int open(const std::string& path);               // -1 on failure
    virtual int close(int fd);
    virtual int ioctl(int fd, unsigned long request, void* arg);   // -1 with errno set on failure
    virtual void* mmap(size_t length, int fd, off_t offset); // nullptr on failure
    virtual int munmap(void* addr, size_t length);
    virtual int poll(int fd, int timeoutMs);                 // 1 ready, 0 timed out, -1 error
};

V4l2Io& realV4l2Io();

// Opens node and answers whether it is a video capture node with streaming; name := its card.
bool v4l2ProbeNode(const std::string& node, V4l2Io& io, std::string& name);
// Orders device nodes by their number: /dev/video2 before /dev/video10.
void sortDeviceNodes(std::vector<std::string>& nodes);
// The moniker of a capture node, served by io.
MonikerPtr v4l2Moniker(const std::string& node, const std::string& name, V4l2Io& io);

}  // namespace plat::capture
