#pragma once
// The drawing board: a component that puts three layers into a scene (the paint box with the
// background colour, the background picture and the draw bitmap; the drawing layer with live
// strokes and whatever lies above a movie; the drag layer with the rubber bands and the accent),
// turns pointer input into live strokes through its draw threads, stores the results as draw
// objects, keeps their undo history, opens selection frames, zooms and pans, brings pictures,
// stamps, videos and text onto the board, takes snapshots, writes and reads the whole board as one
// stream, and shows a navigation thumbnail.
//
// Everything runs on the main thread. Destroy the board before the scene object it was given as
// parent: its layers are children of that object.
#include "board/u_KESTACanvasCommon.h"
#include "board/u_KESTACanvasDrawObject.h"
#include "board/u_KESTACanvasDrawThread.h"
#include "board/u_KESTACanvasSelection.h"
#include "board/u_KESTACommandObject.h"

#include "platform/gfx/bitmap.h"
#include "platform/scene/cursors.h"
#include "platform/scene/scene.h"
#include "platform/scene/shapes.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace lumi::board {

using TvgBitmap = plat::gfx::Bitmap;
using TvgRectangle = plat::scene::Rectangle;
using TvgScene = plat::scene::Scene;

// The board's cursors in the scene's cursor table (pictures registered at creation).
namespace crBoard {
constexpr int Pen = plat::scene::kFirstCustomCursor + 1;
constexpr int Brush = plat::scene::kFirstCustomCursor + 2;
constexpr int Marker = plat::scene::kFirstCustomCursor + 3;
constexpr int Eraser = plat::scene::kFirstCustomCursor + 4;
constexpr int Shape = plat::scene::kFirstCustomCursor + 5;
constexpr int Move = plat::scene::kFirstCustomCursor + 6;
}

// Multi-touch input of the scene's window as the board uses it: touch contacts and pinch
// gestures in screen coordinates, and the conversion of screen points into the window's client
// coordinates.
class TTouchHandler {
public:
    virtual ~TTouchHandler() = default;
    // Accepting touch input on the scene's window; false when the system refuses it.
    virtual bool RegisterTouchWindow() = 0;
    virtual void UnregisterTouchWindow() = 0;
    virtual TvgPoint ScreenToClient(TvgPoint p) const = 0;

    std::function<void(int ID, float X, float Y)> Callback_InhertiaDown;
    std::function<void(int ID, float X, float Y)> Callback_InhertiaMove;
    std::function<void(int ID, float X, float Y)> Callback_InhertiaUp;
    std::function<void(TvgObject* AObject, float X, float Y, float Scale, float Radius)> Callback_Gesture;
    std::function<TvgObject*(float X, float Y)> Callback_ObjectByPoint;
    // Whether a touch that begins at this screen point is the board's; the window's other touches
    // go on to its controls as the system's mouse. Unset: every touch is taken.
    std::function<bool(float X, float Y)> Callback_TakesTouch;
    bool AllowInertia = true;
    bool AllowGesture = false;
    float GestureRadius = 0;
};

// What the board is built with beyond its sizes. TouchHandler is asked once at creation and
// gives nullptr on a machine without a touch digitizer. Without StartThreads the draw threads are
// created suspended and their steps are run by the caller (tests).
struct TKESTACanvasSetup {
    std::function<std::unique_ptr<TTouchHandler>(TvgScene* AScene)> TouchHandler;
    bool StartThreads = true;
};

class TKESTACanvas;
using TBoardNotify = std::function<void(TKESTACanvas* Sender)>;
using TCallback_Area = std::function<void(const TvgRect& ARect)>;

class TKESTACanvas {
public:
    static constexpr int kThreadPoolSize = 5;

    TKESTACanvas(TvgScene* AScene, int AWidth, int AHeight, int ANaviWidth, int ANaviHeight,
                 TKESTACanvasSetup ASetup = {});
    ~TKESTACanvas();
    TKESTACanvas(const TKESTACanvas&) = delete;
    TKESTACanvas& operator=(const TKESTACanvas&) = delete;

    // --- properties ------------------------------------------------------------------------
    TvgObject* Parent() const;
    void SetParent(TvgObject* Value);
    TCustomPenTool PenTool() const { return FCustomPenTool; }
    void SetPenTool(TCustomPenTool Value);
    TColor PenColor() const { return FPenColor; }
    void SetPenColor(TColor Value);
    float PenWidth() const { return FThickness; }
    void SetPenWidth(float Value);
    float BrushSensitivity() const { return FBrushSensitivity; }
    void SetBrushSensitivity(float Value) { FBrushSensitivity = Value; }
    TColor BackgoundColor() const { return FBackgroundColor; }
    void SetBackgoundColor(TColor Value);
    const std::string& WorkPath() const { return FWorkPath; }
    void SetWorkPath(const std::string& Value);
    bool ShowCursor() const { return FShowCursor; }
    void SetShowCursor(bool Value);
    bool ShowNavigation() const { return FShowNavigation; }
    void SetShowNavigation(bool Value);
    const std::string& GetVectorData() const { return FVectorData; }
    void SetVectorData(const std::string& Value) { FVectorData = Value; }
    bool SingleDraw() const { return FSingleDrawFlag; }
    void SetSingleDraw(bool Value);
    float Zoom() const { return FZoom; }
    void SetZoom(float Value);
    bool IsDrawing() const { return FDrawing; }
    bool EnableDrawing() const { return FEnableDrawing; }
    void SetEnableDrawing(bool Value);
    int UndoCount() const { return FCommandManager->UndoCount(); }
    int RedoCount() const { return FCommandManager->RedoCount(); }
    bool isMultitouch() const { return FThreadList.size() > 1; }
    float GestureRadius() const;
    void SetGestureRadius(float Value);

    // --- events ----------------------------------------------------------------------------
    TBoardNotify OnChangePenTool;
    TBoardNotify OnChangePenColor;
    TBoardNotify OnChangePenWidth;
    TBoardNotify OnDown;
    TBoardNotify OnCmdPattern;
    TCallback_Area OnArea;

    // --- content ---------------------------------------------------------------------------
    // A picture file at its natural aspect, fitted within the board less 88 pixels and centred;
    // false (nothing changes) when the file is missing or holds no readable picture.
    bool AddImage(const std::string& AFilename);
    // A picture file into ARect; false (nothing changes) when the file is missing.
    bool AddImage(const std::string& AFilename, const TvgRect& ARect);
    // Path text as a vector object; false (nothing changes) when the text is not path data.
    bool AddVector(const std::string& AData);
    bool AddVector(const std::string& AData, const TvgRect& ARect, bool AFIll);
    // A video file as the board's only movie; false (nothing changes) when the file is missing.
    bool AddMovie(const std::string& AFilename);
    bool AddMovie(const std::string& AFilename, const TvgRect& ARect);
    // The text as filled outlines, centred, at most half the board wide and high; false (nothing
    // changes) when the text has nothing to show (empty or blank).
    bool AddText(const std::string& AText, float AFontSize, const std::string& AFontName);

    // A picture of ARect (in the parent's coordinates) of what the scene shows of the parent.
    TvgBitmap Snapshot(const TvgRect& ARect);
    // The whole board, whatever part of it the window shows: its area, grown to hold every shown
    // object and the background picture wherever zooming or panning put them (BoardExtent), with
    // the background colour, the background picture and every object, those in open frames
    // included, without the frames, live strokes or the accent. A board that reaches beyond four
    // boards' pixels is kept whole at a smaller scale. A picture of the board's size opened again
    // as background comes back in place at any window size.
    TvgBitmap Snapshot();
    // What Snapshot shows, in board coordinates on whole pixels.
    TvgRect BoardExtent() const;

    void setMoveObject();
    void New();
    void EraserAll();
    void Undo();
    void Redo();
    // A new board with the picture as background, fitted into the visible board and centred;
    // false (nothing changes) when the picture cannot be read.
    bool setBackground(const std::string& AFilename);
    void setBackground(const TvgBitmap& ABmp);
    // The picture as background under what the board holds (its objects and history stay).
    void PutBackgroundUnder(const TvgBitmap& ABmp);
    // Whether the board was pressed on since it was last started anew.
    bool PressedSinceNew() const { return FPressedSinceNew; }

    // The board stream from the stream's current position. A stream that ends early or holds a
    // count, size or kind that cannot be right throws EReadError: the objects read before it stay
    // on the board, with an empty history.
    void SaveToStream(TMemoryStream& AStream);
    void LoadFromStream(TMemoryStream& AStream);

    // --- pointer input (also reached from the touch handler) --------------------------------
    void TouchDown(int ID, float X, float Y);
    void TouchMove(int ID, float X, float Y);
    void TouchUp(int ID, float X, float Y);
    void TouchGesture(TvgObject* AObject, float X, float Y, float Scale, float Radius);
    TvgObject* TouchObjectByPoint(float X, float Y);
    // Whether a touch beginning at the screen point lands on the board (its paint box, its layers
    // or what they show: selection frames, the navigation panel).
    bool TouchTakes(float X, float Y);
    // Every pointer held on the board (the mouse button, each touch contact) is released where it
    // last was: its stroke ends and is kept, and the next press starts afresh. For the end of the
    // drawing mode and for a contact whose release will not come.
    void ReleasePointers();

    // --- internal operations, open to the main window and tests ------------------------------
    void Invalidate();
    void Redraw();
    void PaintObjects();
    // Every shown object that no frame holds, in paint order, on ABelow and, from the first movie
    // on, on AAbove, with the board's world units.
    void PaintObjectsOnto(TvgCanvas& ABelow, TvgCanvas& AAbove);
    TCustomDrawObjectList VisibleObjects() const;
    void ClearSelection();
    void PushCommand(int AKind, TCustomDrawObject* AObject);
    void PushListCommand(int AKind, const TCustomDrawObjectList& AList);
    void PurgeObjects();
    void SelectObject(TCustomDrawObject* AObject);
    TvgRect CenterRect(const TvgRect& ARect) const;
    void UpdateNavigation();
    void ZoomAt(TvgPoint P, float AFactor);
    void PanBy(float DX, float DY);
    void PanTo(TvgPoint P);

    // --- state for the main window and tests ----------------------------------------------
    TCustomDrawObjectList Objects() const;
    const std::vector<TCustomSelection*>& Selections() const { return FSelectionList; }
    TvgPaintBox* PaintBox() const { return FDrawCanvas; }
    TvgImage* DrawingLayer() const { return FDrawingCanvas; }
    TvgImage* DragLayer() const { return FDragCanvas; }
    TvgBitmap& DrawBitmap() { return FDrawBitmap; }
    TvgBitmap& BackBitmap() { return FBackBitmap; }
    TvgRect BackgroundRect() const { return FBackgroundRect; }
    TvgPoint Position() const { return FPosition; }
    bool MovieLayer() const { return FMovieLayer; }
    TCustomDrawThread* MainDrawThread() const { return FDrawThread.get(); }
    TCustomDrawThread* PoolThread(size_t i) const { return i < FThreadList.size() ? FThreadList[i].get() : nullptr; }
    TTouchHandler* TouchHandler() const { return FTouchHandler.get(); }
    TvgPath* DeleteButton() const { return FBtnSelectionMenu.get(); }
    TvgRectangle* Navigation() const { return FNavigation; }
    TvgImage* NavigationImage() const { return FNavigationImg; }
    TvgRectangle* NavigationView() const { return FNavigationView; }

private:
    // creation
    void CreateNavigation(int ANaviWidth, int ANaviHeight);
    void CreateTouchHandler(const TKESTACanvasSetup& ASetup);
    void ConnectPointer(bool AConnect);
    static void LoadCursors();
    // painting
    void DrawCanvasPaint(TvgPaintBox& Sender, TvgCanvas& Canvas);
    void UpdateCursor();
    void ThreadInvalidRect(const TvgRect& ARect);
    void ThreadClearRect(const TvgRect& ARect);
    void MovieDraw(TCustomDrawObject* Sender);
    void AccentFlush(TCustomDrawObject* Sender);
    void RemoveAccent();
    // pointer
    void DrawCanvasMouseDown(plat::scene::MouseButton Button, plat::scene::ShiftState Shift, float X, float Y);
    void DrawCanvasMouseMove(plat::scene::ShiftState Shift, float X, float Y);
    void DrawCanvasMouseUp(plat::scene::MouseButton Button, plat::scene::ShiftState Shift, float X, float Y);
    void PointerDown(TCustomDrawThread* AThread, float X, float Y);
    void PointerMove(TCustomDrawThread* AThread, float X, float Y);
    void PointerUp(TCustomDrawThread* AThread, float X, float Y);
    TvgObject* HitObject(float X, float Y) const;
    // The frame that a thread's press landed on, when it is still open.
    TCustomSelection* TaggedFrame(const TCustomDrawThread* AThread) const;
    TvgPoint ScreenToBoard(float X, float Y, bool ASubtractParent) const;
    TCustomDrawThread* FreeThread();
    TCustomDrawThread* ThreadByPenID(int ID);
    TCustomDrawThread* TouchThread(int ID);
    // The thread drawing for touch ID.
    TCustomDrawThread* DrawingTouch(int ID);
    // The touch that AThread serves is released at the last point it reached.
    void ReleaseTouch(TCustomDrawThread* AThread);
    // results of the threads
    void DoDrawEvent(TCustomDrawThread* AThread, void* AValue);
    TCustomDrawObject* AddStrokeObject(TCustomDrawThread* AThread, const TvgPolygon& APoints);
    TCustomDrawObject* AddVectorObject(TCustomDrawThread* AThread, const TvgPathData& APathData);
    TCustomDrawObject* Append(std::unique_ptr<TCustomDrawObject> AObject);
    // history and erasing
    void EraseInRect(const TvgRect& ARect);
    void DeleteObjects(const TCustomDrawObjectList& AList);
    void SelectionMenuClick();
    void FreeAllObjects();
    void ForgetMovieLayerFor(const TCustomDrawObject* AObject);
    // After an undo or redo step: a shown movie sets the movie layer; then repaint.
    void HistoryStepped();
    // Moves the history's snapshots by the pan made since they were last moved.
    void SettleSnapshots();
    // selection
    void SelectAt(TvgPoint P);
    void SelectInRect(const TvgRect& ARect);
    void MoveSelectObject(TCustomDrawObject* AObject);
    void SelectionPlayClick(TCustomSelection* Sender);
    void ShowPlayButtonFor(TCustomSelection* AFrame, TCustomDrawObject* AObject);
    // content
    void AddContent(std::unique_ptr<TCustomDrawObject> AObject);
    void AddVectorData(const TvgPathData& AData, const TvgRect& ARect, bool AFIll);
    void CenterBackground();
    // A picture of exactly the board's size: what saving a board writes.
    bool IsBoardSized(int AWidth, int AHeight) const;
    TvgRect DefaultContentRect() const;
    float ParentWidth() const;
    float ParentHeight() const;
    // The part of the board that its parent shows, in whole pixels (at least one each way).
    int ViewWidth() const;
    int ViewHeight() const;
    // Every pointer event queued and every live stroke is dropped, with its provisional end, and
    // a pointer still held draws nothing more until it is lifted: nothing from before reaches a
    // board started anew.
    void DiscardStrokes();
    // The main thread, then the pool.
    std::vector<TCustomDrawThread*> AllThreads() const;
    // navigation
    TvgRect ContentRect() const;
    void NavigationMouseDown(float X, float Y);
    void NavigationMouseMove(plat::scene::ShiftState Shift, float X, float Y);
    // Moves AObject by the pointer's way since the press, kept within AWidth x AHeight.
    void DragWithin(TvgObject& AObject, float X, float Y, float AWidth, float AHeight);
    void NavigationViewMouseDown(float X, float Y);
    void NavigationViewMouseMove(plat::scene::ShiftState Shift, float X, float Y);
    void NavigationViewMouseUp(plat::scene::MouseButton Button);

    std::mutex FThreadSection;
    std::mutex FAccentSection;
    std::unique_ptr<TTouchHandler> FTouchHandler;
    TvgImage* FDrawingCanvas = nullptr;   // owned (a child of the parent once set)
    TvgImage* FDragCanvas = nullptr;      // owned
    bool FMovieLayer = false;
    TvgPaintBox* FDrawCanvas = nullptr;   // owned
    TvgScene* FScene;
    bool FIsDown = false;
    TCustomPenTool FCustomPenTool = cptNone;
    TColor FPenColor = 0x00FF0000;
    float FThickness = 4;
    float FBrushSensitivity = 3.0f;
    std::vector<std::unique_ptr<TCustomDrawThread>> FThreadList;
    std::vector<std::unique_ptr<TCustomDrawObject>> FObjectList;
    std::vector<TCustomSelection*> FSelectionList;   // owned
    // Shown objects that stay on the board without an entry in the history (what a failed stream
    // load had read).
    std::unordered_set<const TCustomDrawObject*> FKeptObjects;
    std::unique_ptr<TCustomDrawThread> FDrawThread;
    std::unique_ptr<TCustomCmdManager> FCommandManager;
    TvgBitmap FDrawBitmap;
    TvgBitmap FBackBitmap;
    TvgRectangle* FNavigation = nullptr;      // owned (a child of the paint box)
    TvgImage* FNavigationImg = nullptr;       // a child of the panel
    TvgRectangle* FNavigationView = nullptr;  // a child of the picture
    TvgPoint FNavigationDown;
    bool FShowNavigation = false;
    TColor FBackgroundColor = 0x00FFFFFF;
    TvgRect FBackgroundRect;
    TvgPoint FPosition;
    TvgPoint FSnapshotPan;   // pan not yet applied to the history's snapshots
    std::string FWorkPath;
    bool FShowCursor = true;
    std::unique_ptr<TvgPath> FBtnSelectionMenu;
    std::string FVectorData;
    bool FSingleDrawFlag = true;
    // The pinch under way: its frame and the scale not yet given to it (frames take whole
    // hundredths). A new finger starts a new pinch.
    TvgObject* FPinchFrame = nullptr;
    double FPinchScale = 1;
    bool FDrawing = false;
    bool FPressedSinceNew = false;
    bool FEnableDrawing = true;
    float FZoom = 1;
};

} // namespace lumi::board
