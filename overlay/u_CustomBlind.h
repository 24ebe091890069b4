#pragma once
// The blind: a coloured rectangle in a window of its own over the camera picture that hides part
// of it until the teacher moves or closes it. Its body drags it, its four corner handles resize
// it, its colour button recolours it through the colour dialog and its close button hides it.
// Being a separate window over the video, it asks its owner to repaint the picture below after
// every drag step, at the end of a drag and after every resize (OnBackgroundUpdate).
#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/bitmap.h"
#include "platform/scene/controls.h"
#include "platform/scene/host_window.h"
#include "platform/scene/shapes.h"

namespace plat::ui {
class Panel;
}

using TProc = std::function<void()>;

class TCustomBlind : public plat::scene::SceneWindow {
public:
    static constexpr const char* kDefaultColor = "#FFE0E0E0";
    static constexpr const char* kFrameColor = "#FFF0F0F0";
    static constexpr float kFrameThickness = 8;
    static constexpr float kHandleSize = 15;
    // Corner drags stop here, so that the handles and both buttons always stay on the body. Drags
    // also keep the blind within its parent (the video panel), so that its buttons stay in reach.
    static constexpr int kMinWidth = 100, kMinHeight = 70;
    // Tags of the parts. Presses go by the dragged part's tag, clicks by the button's.
    static constexpr int kBodyTag = 1, kLeftTopTag = 2, kRightTopTag = 3, kLeftBottomTag = 4, kRightBottomTag = 5;
    static constexpr int kColorButtonTag = 2, kCloseButtonTag = 3;

    // AColor: the body's colour as "#AARRGGBB" (an unreadable text gives kDefaultColor).
    explicit TCustomBlind(const std::string& AColor = kDefaultColor);
    ~TCustomBlind() override;

    // The native widget it lies in (a widget of the window layer).
    void SetParent(void* nativeParent);
    void SetParent(plat::ui::Panel& panel);
    bool Visible() const { return isVisible(); }
    void SetVisible(bool v) { setVisible(v); }
    // Place and size in the parent, pixels.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) { setGeometry(ALeft, ATop, AWidth, AHeight); }
    int Left() { return geometry().left; }
    int Top() { return geometry().top; }
    int Width() { return geometry().width(); }
    int Height() { return geometry().height(); }
    void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
    void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
    void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
    void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }
    // Brings the blind wholly into its parent: moved, and made smaller where it is larger (a
    // parent that became smaller); as it is when it lies inside.
    void KeepInParent();

    plat::gfx::Color32 Color() const;
    void SetColor(plat::gfx::Color32 c);
    float Opacity() const;
    void SetOpacity(float o);
    void SetColorBitmap(const plat::gfx::Bitmap& b);
    // The drag state: 1 while a drag is under way, 0 otherwise.
    int Tag() const { return FTag; }

    TProc OnClose;
    TProc OnBackgroundUpdate;

    // Pointer handlers of the body and the corner handles (local coordinates of the pressed part).
    void BeginDrag(plat::scene::Object& Sender, plat::scene::MouseButton Button, float X, float Y);
    void DragMove(plat::scene::Object& Sender, float X, float Y);
    void EndDrag();
    // Clicks of the colour and close buttons.
    void ButtonClick(plat::scene::Object& Sender);

    // The parts (for tests).
    plat::scene::Rectangle* Body() const { return FWindow; }
    plat::scene::CloseButton* BtnClose() const { return FBtnClose; }
    plat::scene::Image* BtnColor() const { return FBtnColor; }
    plat::scene::Layout* Corner(int tag) const;

private:
    class TBlindRoot;
    void Resized();
    void PlaceCorners();
    void BackgroundUpdate();

    plat::scene::Point FLastPos;
    TBlindRoot* FRoot = nullptr;
    plat::scene::Rectangle* FWindow = nullptr;
    plat::scene::CloseButton* FBtnClose = nullptr;
    plat::scene::Image* FBtnColor = nullptr;
    plat::scene::Layout* FLayoutLeftTop = nullptr;
    plat::scene::Layout* FLayoutRightTop = nullptr;
    plat::scene::Layout* FLayoutLeftBottom = nullptr;
    plat::scene::Layout* FLayoutRightBottom = nullptr;
    plat::scene::SizeGrip* FSizeLeftTop = nullptr;
    plat::scene::SizeGrip* FSizeRightTop = nullptr;
    plat::scene::SizeGrip* FSizeLeftBottom = nullptr;
    plat::scene::SizeGrip* FSizeRightBottom = nullptr;
    int FTag = 0;
    bool FInDragStep = false;   // a drag step's own resize does not ask for a second repaint
};
