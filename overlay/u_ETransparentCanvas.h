#pragma once
// The transparent pen's canvas: a raster canvas the size of the desktop whose drawing has
// per-pixel alpha. It is never shown itself; its drawing is mirrored into a grid of overlay
// windows of about 200 x 200 px, the tiles, which show the strokes and let every other pixel and
// every click through. Its pointer input comes from the desktop mouse hook. When the desktop
// changes size (a projector is added), the canvas takes the new size, keeping its drawing, and
// the grid of tiles is made again for it.
//
// Each change of the drawing only copies pixels into the tiles' pictures; changed tiles are shown
// on every 40th change and at the end of each stroke-thread step that drew everything queued, so a
// push covers about 200 x 200 px and happens far less often than a dab.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "overlay/u_EDrawCanvas.h"
#include "overlay/u_ERgnCanvas.h"
#include "platform/core/monitors.h"
#include "platform/desktop/overlay_window.h"
#include "platform/gfx/bitmap.h"

namespace lumi::overlay {

// One tile: its picture and its window.
class TMultiForm {
public:
    plat::gfx::Bitmap LayerBmp;   // 0 x 0 until the canvas is cleared
    plat::core::ScreenRect Position;   // on the desktop
    std::unique_ptr<plat::desktop::OverlayWindow> Window;   // null when none could be made
    plat::gfx::IntRect Changed;   // tile pixels copied since the last push
};

class TTransparentCanvas : public TDrawCanvas {
public:
    static constexpr int kTileSize = 200;
    static constexpr int kPushEvery = 40;

    // The tile rectangles of a w x h canvas, row by row, left to right: W div 200 columns and
    // H div 200 rows (at least one each), the last column and row taking what remains.
    static std::vector<plat::core::ScreenRect> TileGrid(int w, int h);

    // TopHandle: the host's window; the canvas covers the desktop rectangle Desktop. The hook is
    // created and started, the tiles made on the overlay screen in force (hidden), which it keeps
    // using and whose changes of size it follows.
    TTransparentCanvas(uintptr_t TopHandle, const plat::core::ScreenRect& Desktop);
    ~TTransparentCanvas() override;

    bool Transparent() const { return true; }
    TRgnCanvas* RgnCanvas() { return FRgnCanvas.get(); }
    size_t DirtyTileCount() const;
    const plat::core::ScreenRect& Desktop() const { return FDesktop; }
    size_t TileCount() const { return FFormList.size(); }
    // The canvas covers Desktop from now on: the drawing keeps its place on the screen, the tiles
    // are made again for the new size and shown as the old ones were.
    void SetDesktop(const plat::core::ScreenRect& Desktop);
    int Speed = 0;

    int ModifyExceptRect(int Idx, const TIntRect& Rect);
    void DeleteExceptRect(int Idx);
    int ModifyExceptHandle(int Idx, uint64_t Window);
    void DeleteExceptHandle(int Idx);
    void PauseActive();   // hook paused, every tile hidden
    void ResumeActive();  // hook resumed, every tile shown again on top
    void PauseHook();
    void ResumeHook();

    void Clear() override;
    // Pushes the changed tiles in order, stopping at the first that cannot be shown; that tile and
    // those after it stay to be pushed again (the stroke thread's idle callback, main thread).
    void FlushTiles();

    void FOnMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void FOnMouseMove(TShiftState Shift, int X, int Y) override;
    void FOnMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

protected:
    void DrawingChanged(const plat::gfx::IntRect& Rect) override;

private:
    void BuildTiles();
    // Calls f for every tile that r (canvas pixels) touches, row by row, left to right.
    template <class F>
    void ForTilesIn(const plat::gfx::IntRect& r, F&& f);
    // The drawing (and the rubber band over it) under r into the tiles' pictures.
    void CopyToTile(TMultiForm& Tile, const plat::gfx::IntRect& r);
    bool PushTile(TMultiForm& Tile);
    void MarkDirty(TMultiForm* Tile);
    void RefreshBand();
    plat::gfx::IntRect BandBounds() const;
    bool BandTool() const;

    void ExceptWindowsChanged();
    void ShowWholeDrawing();

    plat::desktop::OverlayScreen& FScreen;
    std::shared_ptr<void> FBoundsWatch;
    std::unique_ptr<TRgnCanvas> FRgnCanvas;
    std::vector<std::unique_ptr<TMultiForm>> FFormList;
    // The grid of FFormList: its columns and rows, and the width and height of all tiles but those
    // of the last column and row.
    int FTileCols = 0, FTileRows = 0, FTileWidth = 1, FTileHeight = 1;
    std::vector<TMultiForm*> FStackForm;
    mutable std::mutex FCriticalSection;   // guards FStackForm
    plat::core::ScreenRect FDesktop;
    plat::gfx::Bitmap FBand;   // the rubber band of a dragged shape (non-zero pixels)
    int FAreaSPX = 0, FAreaSPY = 0, FAreaEPX = 0, FAreaEPY = 0;
    bool FBandShown = false;
    bool FFlushPosted = false;
    bool FShown = false;   // the tiles are shown (between ResumeActive and PauseActive)
};

} // namespace lumi::overlay
