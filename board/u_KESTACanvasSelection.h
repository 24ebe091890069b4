#pragma once
// The selection frame of the drawing board: laid over one or more selected draw objects, dragged
// to move them, resized by its bottom-right grip and turned by the round knob above its top edge.
// While selected, the objects lie in the frame's own coordinates and are painted once into a
// picture (the view) that the frame shows stretched to its size; the objects receive the scale
// when a resize ends and the rotation and position only when they are released.
// The move variant is invisible and never takes the pointer itself (the board's move tool).
#include "board/u_KESTACanvasDrawObject.h"

#include "platform/gfx/bitmap.h"
#include "platform/scene/selection.h"
#include "platform/scene/shapes.h"

#include <functional>
#include <string>
#include <vector>

namespace lumi::board {

class TCustomSelection;
using TvgVisualObject = plat::scene::Object;
using TvgImage = plat::scene::Image;
// Sender, and True when the press starts a move (False: a rotation or a resize).
using TMouseMoveDown = std::function<void(TCustomSelection* Sender, bool Value)>;
using TSelectionNotify = std::function<void(TCustomSelection* Sender)>;

// Where the frame's button pictures ("SELECTION_BUTTON_PLAY", "SELECTION_BUTTON_STOP") come from:
// the board's picture loader (u_KESTACanvasDrawObject.h).
using TSelectionPictureLoader = TBoardPictureLoader;
inline TSelectionPictureLoader& SelectionPictureLoader() { return BoardPictureLoader(); }

class TCustomSelection : public plat::scene::SelectionFrame {
public:
    explicit TCustomSelection(plat::scene::Object* AOwner = nullptr);
    ~TCustomSelection() override;

    // Moves value into the frame's coordinates and paints it into the view.
    virtual void AddDrawObject(TCustomDrawObject* value);
    // Gives every object the frame's rotation and position back in board coordinates and ends
    // their selection; the list is emptied.
    virtual void ReleaseObjects();
    void ScaleObjects(float sx, float sy);
    bool ptIn(TvgPoint p) const { return pointInObject(p.x, p.y); }
    // The menu button, centred on the frame's top-right corner (taken off again, not freed, when
    // the frame goes).
    void SetMenuIcon(TvgVisualObject* AButton);

    const std::vector<TCustomDrawObject*>& DrawObjectList() const { return FDrawObjectList; }
    bool IsDown() const { return FIsDown; }
    bool FitScale() const { return FFitScale; }
    void SetFitScale(bool Value) { FFitScale = Value; }
    bool MouseLock() const { return FMouseLock; }
    void SetMouseLock(bool Value) { FMouseLock = Value; }
    float CustomScale() const { return FCustomScale; }
    // Scales the frame about its centre by Value (relative to its current size) and the objects
    // with it, unless the frame would grow beyond 1.5 times the screen or shrink below a pixel
    // (a factor of 0 or less does nothing).
    void SetCustomScale(float Value);
    void SetCustomGrapSize(float Value);
    void SetShowPlayButton(bool Value);
    void SetisPlay(bool Value);

    TSelectionNotify OnPlayClick;
    TMouseMoveDown OnMouseMoveDOwn;

    TvgImage* View() const { return FView; }
    TvgImage* PlayButton() const { return FBtnPlay; }

    void mouseDown(plat::scene::MouseButton Button, plat::scene::ShiftState Shift, float X, float Y) override;
    void mouseMove(plat::scene::ShiftState Shift, float X, float Y) override;
    void mouseUp(plat::scene::MouseButton Button, plat::scene::ShiftState Shift, float X, float Y) override;
    void paint(plat::gfx::Canvas& canvas) override;
    bool pointInObject(float X, float Y) const override;
    TvgRect absoluteRect() const override;
    void setBounds(float x, float y, float AWidth, float AHeight) override;

private:
    enum class TPress { None, Move, Resize, Rotate };
    void ObjectDrawn(TCustomDrawObject* Sender);
    void PlayStateChanged(TCustomDrawObject* Sender);
    void RedrawView();
    void PaintInto(TCustomDrawObject& o);
    void ShowButtonPicture(const char* Name);

    std::vector<TCustomDrawObject*> FDrawObjectList;   // not owned
    std::vector<TNotifyEvent> FOnDrawOld;
    float FCustomGrapSize = 15;
    bool FIsDown = false;
    TvgPoint FDownPosition;
    TvgPoint FPointer;
    TPress FPress = TPress::None;
    bool FFitScale = false;
    bool FMouseLock = false;
    float FCustomScale = 1.0f;
    TvgVisualObject* FMenu = nullptr;   // not owned
    TvgImage* FBtnPlay = nullptr;       // a child of the view
    TvgImage* FView = nullptr;          // owned (a child)
    float FOldWidth = 0, FOldHeight = 0;
    float FRatio = 1;
};

// The board's move tool: a frame that neither shows itself nor takes the pointer.
class TCustomMoveSelection : public TCustomSelection {
public:
    explicit TCustomMoveSelection(plat::scene::Object* AOwner = nullptr);
    void paint(plat::gfx::Canvas&) override {}
};

} // namespace lumi::board
