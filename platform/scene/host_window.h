#pragma once
// Window-level settings of a host widget beyond its scene: its region (the part of the widget that
// exists for painting and for the pointer; outside it the widgets below show and take the mouse),
// following the size of its parent, stacking among its siblings and its place in the parent.
// Qt stays behind this header.
#include <memory>
#include <optional>

#include "platform/gfx/geometry.h"
#include "platform/scene/host.h"

namespace plat::scene {

// A set of pixels built from rectangles and ellipses. Copies are cheap.
class Region {
public:
    Region();   // empty
    ~Region();
    Region(const Region& o);
    Region& operator=(const Region& o);

    // The pixels of r (right and bottom exclusive); an empty rectangle gives an empty region.
    static Region rectangle(const gfx::IntRect& r);
    // The ellipse inscribed in r; nothing (no region) when r has no area.
    static std::optional<Region> ellipse(const gfx::IntRect& r);

    // Pixels in exactly one of the two.
    Region xored(const Region& o) const;
    Region united(const Region& o) const;
    Region subtracted(const Region& o) const;

    bool isEmpty() const;
    bool contains(int x, int y) const;
    // The smallest rectangle holding every pixel (empty for an empty region).
    gfx::IntRect boundingRect() const;
    bool operator==(const Region& o) const;

    struct Impl;
    Impl& impl() { return *d; }
    const Impl& impl() const { return *d; }

private:
    std::unique_ptr<Impl> d;
};

// Makes r the host's window region and repaints. False (the old region kept) when the host has
// no widget.
bool setWindowRegion(Host& host, const Region& r);
// The whole widget again.
void clearWindowRegion(Host& host);
// The region in force, or nothing when the whole widget counts.
std::optional<Region> windowRegion(Host& host);
// Whether the widget takes the pointer at (x, y) of its own pixels: inside it and its region.
bool windowRegionContains(Host& host, int x, int y);

// Makes the host a child widget of parentWidget (a QWidget*; nullptr: a window of its own), hidden.
void setHostParent(Host& host, void* parentWidget);
// The host keeps filling its parent widget's client area, following its size.
void setFillParent(Host& host, bool on);
// On top of its sibling widgets.
void raiseHost(Host& host);
// Where the host lies in its parent (pixels, right and bottom exclusive).
gfx::IntRect hostGeometry(Host& host);
// The client area of the host's parent widget, (0, 0, width, height): the room the host has. Empty
// when the host has no parent.
gfx::IntRect hostParentArea(Host& host);

// A scene shown in a window of its own that lies inside another widget, as a control over what
// that widget shows: created hidden and without parent, raised over its siblings when shown; a new
// parent keeps it hidden until it is shown again.
class SceneWindow {
public:
    // fill: the scene's background (opaque for a control that covers what lies below).
    explicit SceneWindow(gfx::Color32 fill, int width = 0, int height = 0);
    virtual ~SceneWindow();
    SceneWindow(const SceneWindow&) = delete;
    SceneWindow& operator=(const SceneWindow&) = delete;

    Scene& scene() { return *scene_; }
    Host* window() { return host_.get(); }
    // A QWidget* of the window layer, or nullptr.
    void setParentWidget(void* parentWidget)
    {
        setHostParent(*host_, parentWidget);
        visible_ = false;
    }
    // Its own flag: shown, although its parent may be hidden.
    bool isVisible() const { return visible_; }
    void setVisible(bool v);
    gfx::IntRect geometry() { return hostGeometry(*host_); }
    // The parent's client area (empty without a parent).
    gfx::IntRect parentArea() { return host_ ? hostParentArea(*host_) : gfx::IntRect{}; }
    // The scene takes the size at once, also while the window is hidden.
    void setGeometry(int x, int y, int w, int h);

protected:
    // Ends the window before the scene's objects go (for owners that must do it earlier).
    void destroyWindow() { host_.reset(); }

private:
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<Host> host_;
    bool visible_ = false;
};

} // namespace plat::scene
