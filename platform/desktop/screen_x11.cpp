// The X display's screen: copies through the shared-memory extension (plain image requests when
// the server lacks it), monitors from RandR, the pointer picture from the fixes extension.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

#include "platform/desktop/screen.h"

namespace plat::desktop {

namespace {

// One colour channel of a pixel, scaled to 0..255.
uint8_t channel(unsigned long pixel, unsigned long mask)
{
    // A mask of 0 would make both divisions below divide by zero, so such a channel reads as 0.
    if (!mask)
        return 0;
    // The lowest set bit of the mask; dividing by it moves the channel down to bit 0. With mask
    // 0xF800, low is 0x800, so pixel 0x8000 gives 16 out of 31, and 16 * 255 / 31 = 131.
    unsigned long low = mask & (~mask + 1);
    return uint8_t(((pixel & mask) / low) * 255 / (mask / low));
}

// Owns the display connection and keeps one shared-memory image between copies, reusing it for as
// long as the requested size stays the same.
class X11Screen : public ScreenSource {
public:
    explicit X11Screen(Display* d) : dpy(d), root(DefaultRootWindow(d))
    {
        int major, minor;
        Bool pixmaps;
        shm = XShmQueryVersion(dpy, &major, &minor, &pixmaps);
        int ev, err;
        fixes = XFixesQueryExtension(dpy, &ev, &err);
    }
    ~X11Screen() override
    {
        // Has to come before the connection closes, because detaching the segment is itself a
        // request to the server.
        releaseShm();
        XCloseDisplay(dpy);
    }

    std::vector<ScreenMonitor> monitors() override { return rootMonitors(); }

    // Writes three bytes per pixel in the order blue, green, red. Parts of r outside the root
    // window come out black, and a rectangle wholly outside still counts as success. On false, dst
    // has already been blackened.
    bool copy(const ScreenRect& r, uint8_t* dst, int stride) override
    {
        for (int y = 0; y < r.height(); ++y)
            std::memset(dst + size_t(y) * size_t(stride), 0, size_t(r.width()) * 3);
        XWindowAttributes wa;
        if (!XGetWindowAttributes(dpy, root, &wa))
            return false;
        // the part of the rectangle that lies on the root window
        int rx0 = std::max(r.left, 0), ry0 = std::max(r.top, 0);
        // The server refuses an image request that reaches beyond the root window, so only the
        // overlap is asked for.
        int rx1 = std::min(r.right, wa.width), ry1 = std::min(r.bottom, wa.height);
        if (rx1 <= rx0 || ry1 <= ry0)
            return true;
        int w = rx1 - rx0, h = ry1 - ry0;
        XImage* img = grab(rx0, ry0, w, h);
        if (!img)
            return false;
        // Offset of the overlap inside dst. With r.left = -10, rx0 is 0 and dx is 10, so each row
        // starts 30 bytes in.
        int dx = rx0 - r.left, dy = ry0 - r.top;
        for (int y = 0; y < h; ++y) {
            uint8_t* out = dst + size_t(y + dy) * size_t(stride) + size_t(dx) * 3;
            // With four bytes per pixel the first three are taken as they lie, which is far
            // quicker than a XGetPixel() call per pixel. Other depths go through the channel
            // masks.
            if (img->bits_per_pixel == 32) {
                const uint8_t* in = reinterpret_cast<const uint8_t*>(img->data) + size_t(y) * size_t(img->bytes_per_line);
                for (int x = 0; x < w; ++x, in += 4, out += 3)
                    out[0] = in[0], out[1] = in[1], out[2] = in[2];
            } else {
                for (int x = 0; x < w; ++x, out += 3) {
                    unsigned long p = XGetPixel(img, x, y);
                    out[0] = channel(p, img->blue_mask);
                    out[1] = channel(p, img->green_mask);
                    out[2] = channel(p, img->red_mask);
                }
            }
        }
        // The shared image stays with this object for the next copy; only one made by XGetImage()
        // is the caller's to destroy.
        if (img != shmImage)
            XDestroyImage(img);
        return true;
    }

    bool pointerPosition(int& x, int& y) override
    {
        Window rw, cw;
        int wx, wy;
        unsigned mask;
        // x and y are relative to the root window. The result is false when the pointer is on
        // another screen of the display.
        return XQueryPointer(dpy, root, &rw, &cw, &x, &y, &wx, &wy, &mask);
    }

    bool pointerPicture(PointerPicture& out) override
    {
        if (!fixes)
            return false;
        XFixesCursorImage* c = XFixesGetCursorImage(dpy);
        if (!c)
            return false;
        out.width = c->width;
        out.height = c->height;
        out.hotX = c->xhot;
        out.hotY = c->yhot;
        out.argb.resize(size_t(c->width) * c->height);
        for (size_t i = 0; i < out.argb.size(); ++i)
            out.argb[i] = uint32_t(c->pixels[i]);   // unsigned long holds 32 bits of ARGB
        // The pixels are part of this same allocation, so they have to be copied out first.
        XFree(c);
        return true;
    }

private:
    // Turns position and size into edges: a monitor 1920 wide at x = 1920 becomes left 1920, right
    // 3840. If RandR lists none, the whole root window stands in as one primary monitor.
    std::vector<ScreenMonitor> rootMonitors()
    {
        std::vector<ScreenMonitor> v;
        int n = 0;
        XRRMonitorInfo* info = XRRGetMonitors(dpy, root, True, &n);
        for (int i = 0; info && i < n; ++i)
            v.push_back({{info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height}, info[i].primary != 0});
        if (info)
            XRRFreeMonitors(info);
        if (v.empty()) {
            XWindowAttributes wa;
            if (XGetWindowAttributes(dpy, root, &wa))
                v.push_back({{0, 0, wa.width, wa.height}, true});
        }
        return v;
    }
    XImage* grab(int x, int y, int w, int h)
    {
        if (shm) {
            // XShmGetImage() always fills the whole image, so any change of size needs a new one.
            if (!shmImage || shmImage->width != w || shmImage->height != h) {
                releaseShm();
                prepareShm(w, h);
            }
            // prepareShm() may have left shmImage null. In that case, or when the request fails,
            // the plain request below does the work.
            if (shmImage && XShmGetImage(dpy, root, shmImage, x, y, AllPlanes))
                return shmImage;
        }
        return XGetImage(dpy, root, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    }
    // Ends with shmImage either attached and ready or null. A failure to create the image or
    // segment leaves shm on, so the next grab tries again; a failure to map or attach turns it off
    // for good.
    void prepareShm(int w, int h)
    {
        Screen* s = DefaultScreenOfDisplay(dpy);
        shmImage = XShmCreateImage(dpy, DefaultVisualOfScreen(s), unsigned(DefaultDepthOfScreen(s)), ZPixmap, nullptr,
                                   &shmInfo, unsigned(w), unsigned(h));
        if (!shmImage)
            return;
        shmInfo.shmid = shmget(IPC_PRIVATE, size_t(shmImage->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
        if (shmInfo.shmid < 0) {
            XDestroyImage(shmImage);
            shmImage = nullptr;
            return;
        }
        shmInfo.shmaddr = shmImage->data = static_cast<char*>(shmat(shmInfo.shmid, nullptr, 0));
        shmInfo.readOnly = False;
        // Done before the checks below so that no failure path leaves the segment behind. Linux
        // still lets the server attach by id while this process has it mapped.
        shmctl(shmInfo.shmid, IPC_RMID, nullptr);   // goes away with the last detach
        if (shmInfo.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(dpy, &shmInfo)) {
            if (shmInfo.shmaddr != reinterpret_cast<char*>(-1))
                shmdt(shmInfo.shmaddr);
            shmImage->data = nullptr;
            XDestroyImage(shmImage);
            shmImage = nullptr;
            shm = false;
            return;
        }
        XSync(dpy, False);
    }
    void releaseShm()
    {
        if (!shmImage)
            return;
        XShmDetach(dpy, &shmInfo);
        // Waits until the server has handled the detach before the memory is unmapped here.
        XSync(dpy, False);
        shmdt(shmInfo.shmaddr);
        shmImage->data = nullptr;
        XDestroyImage(shmImage);
        shmImage = nullptr;
    }

    Display* dpy;
    Window root;
    bool shm = false;
    bool fixes = false;
    XImage* shmImage = nullptr;
    // The shared image keeps a pointer to this structure, so it must stay at the same address
    // while shmImage exists.
    XShmSegmentInfo shmInfo{};
};

} // namespace

// An empty name lets Xlib choose the display from the environment. The connection passes to the
// returned object, which closes it.
std::unique_ptr<ScreenSource> openX11Screen(const std::string& display)
{
    Display* d = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (!d)
        return nullptr;
    return std::make_unique<X11Screen>(d);
}

} // namespace plat::desktop
