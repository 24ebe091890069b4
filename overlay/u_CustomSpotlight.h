#pragma once
// The spotlight: a dark layer over the whole camera picture with one round or square hole through
// which the picture stays visible. The control is a window of its own laid over the video panel;
// its window region is its rectangle minus the hole, so inside the hole the camera window below
// shows and takes the mouse (the main window hands those mouse events back to the spotlight, so
// that dragging inside the hole moves the hole too). The hole is moved by dragging the layer,
// sized by the grip below its bottom-right corner, given its shape by the two icons of the menu
// button above its top-left corner, and the spotlight is closed by the button above its top-right
// corner.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/event.h"
#include "platform/gfx/bitmap.h"
#include "platform/scene/host_window.h"
#include "platform/scene/path_data.h"
#include "platform/scene/shapes.h"

namespace plat::ui {
class Panel;
}

using TProc = std::function<void()>;

enum TSpotlighType { stNone, stEllipse, stRectangle };

// Outlines of the two shape icons (also the drawing board's rectangle and circle stamps).
extern const char* const SpotlightRectanglePath;
extern const char* const SpotlightEllipsePath;

class TCustomSpotlight;

class TCustomSpotlightObject : public plat::scene::Image {
public:
    static constexpr plat::gfx::Color32 kLayerColor = 0xFF2F2F2Fu;
    static constexpr plat::gfx::Color32 kStrokeColor = 0xFF00AEEFu;
    static constexpr float kStrokeThickness = 3;
    static constexpr int kStartRadius = 100, kMinRadius = 70, kMaxRadius = 400;
    static constexpr int kCloseTag = 999, kMenuTag = 3, kRectangleIconTag = 1, kEllipseIconTag = 2;
    static constexpr const char* kIconColor = "#FFa7a9ac";
    static constexpr const char* kIconChosenColor = "#FF16c1f3";

    explicit TCustomSpotlightObject(plat::scene::Object* AOwner);
    ~TCustomSpotlightObject() override;

    // The object's pointer handlers: a left press on the layer lets the hole follow the pointer.
    void mouseDown(plat::scene::MouseButton Button, plat::scene::ShiftState Shift, float X, float Y) override;
    void mouseMove(plat::scene::ShiftState Shift, float X, float Y) override;
    void mouseUp(plat::scene::MouseButton Button, plat::scene::ShiftState Shift, float X, float Y) override;
    void paint(plat::gfx::Canvas& canvas) override;

    int Radius() const { return FRadius; }
    void SetRadius(int v);
    plat::gfx::Color32 Color() const { return FColor; }
    void SetColor(plat::gfx::Color32 c);
    plat::gfx::Color32 StrokeColor() const { return FStrokeColor; }
    void SetStrokeColor(plat::gfx::Color32 c);
    float StrokeThickness() const { return FStrokeThickness; }
    void SetStrokeThickness(float t);
    bool Show() const { return visible(); }
    void SetShow(bool v);
    // Kept within 0.5 .. 1.0.
    void SetOpacity(float o);
    void SetSizeBitmap(const plat::gfx::Bitmap& b);
    void SetCloseBitmap(const plat::gfx::Bitmap& b);
    void SetMenuBitmap(const plat::gfx::Bitmap& b);
    void setScreenSize(int w, int h);

    TSpotlighType SpotlightType() const { return FSpotlightType; }
    void SetSpotlightType(TSpotlighType t);
    // Places the hole's centre at (X, Y) and its handles around it.
    void MoveSpot(float X, float Y);
    // A hole whose centre lies off the object (placed for the whole screen, or left outside a
    // panel that became smaller) goes to the object's middle, so that the spotlight opens on the
    // picture. Nothing while the object has no size.
    void BringHoleIn();
    plat::scene::Point HoleCenter() const { return {FOldx, FOldy}; }
    const plat::scene::PathData& ShapePath() const { return *FShapePath; }
    bool Moving() const { return FMove; }
    bool Resizing() const { return FResize; }

    // The parts (for the window and tests).
    plat::scene::Image* SizeImage() const { return FSizeImage; }
    plat::scene::Image* BtnShape() const { return FBtnShape; }
    plat::scene::Image* BtnClose() const { return FBtnClose; }
    plat::scene::PathObject* BtnEllipse() const { return FBtnEllipse; }
    plat::scene::PathObject* BtnRectangle() const { return FBtnRectangle; }

    // Sets the hosting control's window region to the object's rectangle minus the hole, keeping
    // the close and shape buttons (when it changed since the last time).
    void UpdateRegion();

    // The close button. The control that hosts the object holds a connection to it.
    plat::core::Event<> Callback_Close;

protected:
    void resized() override;

private:
    // The size grip below the hole's bottom-right corner, the close and shape buttons above its
    // top corners, all kept on the object.
    void PlaceHandles();
    void SizeMouseDown(plat::scene::MouseButton Button, float X, float Y);
    void SizeMouseMove(float X, float Y);
    void SizeMouseUp();
    void ButtonClick(plat::scene::Object& Sender);
    void ShapeClick(plat::scene::Object& Sender);
    void FillLayer();

    float FOldx = -1, FOldy = -1;
    float FOldRadius = kStartRadius;
    plat::scene::Image* FSizeImage = nullptr;
    plat::scene::Image* FBtnShape = nullptr;
    plat::scene::Image* FBtnClose = nullptr;
    plat::scene::PathObject* FBtnEllipse = nullptr;
    plat::scene::PathObject* FBtnRectangle = nullptr;
    TSpotlighType FSpotlightType = stNone;
    int FRadius = kStartRadius;
    bool FMove = false;
    plat::scene::Point FResizePos;   // the press on the grip, in the object's coordinates
    int FResizeRadius = kStartRadius;   // the radius at that press
    bool FResize = false;
    std::unique_ptr<plat::scene::PathData> FShapePath;
    plat::gfx::Color32 FColor = kLayerColor;
    plat::gfx::Color32 FStrokeColor = kStrokeColor;
    float FStrokeThickness = kStrokeThickness;
};

// Makes the window's region the bounds rectangle minus the hole: an ellipse inscribed in the hole
// square for stEllipse, the square for stRectangle, nothing cut for stNone; the Keep rectangles
// stay in it even over the hole. False, with the window's region unchanged, when the hole cannot
// be built or there is no window.
bool SetHoleRegion(TSpotlighType Shape, const plat::gfx::IntRect& Bounds, const plat::gfx::IntRect& Hole,
                   plat::scene::Host* Window, const std::vector<plat::gfx::IntRect>& Keep = {});

class TCustomSpotlight : public plat::scene::SceneWindow {
public:
    TCustomSpotlight();
    ~TCustomSpotlight() override;

    // The native widget it lies in (a widget of the window layer), filling its client area.
    void SetParent(void* nativeParent);
    void SetParent(plat::ui::Panel& panel);
    bool Visible() const { return isVisible(); }
    // Shown, the hole lies on the control (BringHoleIn).
    void SetVisible(bool v);
    void SetSize(int width, int Height);

    void SetSizeBitmap(const plat::gfx::Bitmap& b) { FSpotlight->SetSizeBitmap(b); }
    void SetCloseBitmap(const plat::gfx::Bitmap& b) { FSpotlight->SetCloseBitmap(b); }
    void SetMenuBitmap(const plat::gfx::Bitmap& b) { FSpotlight->SetMenuBitmap(b); }

    // Pointer events that reached another window (the camera window inside the hole), in this
    // control's client pixels; passed on to the object unchanged.
    void CustomMouseDown(plat::scene::MouseButton Button, plat::scene::ShiftState Shift, float X, float Y);
    void CustomMouseMove(plat::scene::ShiftState Shift, float X, float Y, float Dx, float Dy);
    void CustomMouseUp(plat::scene::MouseButton Button, plat::scene::ShiftState Shift, float X, float Y);

    TCustomSpotlightObject& Spotlight() { return *FSpotlight; }

    TProc Callback_Close;

private:
    plat::scene::Layout* FRoot = nullptr;
    TCustomSpotlightObject* FSpotlight = nullptr;   // a scene object: it goes after the control
    plat::core::Connection FCloseLink;
};
