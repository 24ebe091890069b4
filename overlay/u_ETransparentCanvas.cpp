#include "overlay/u_ETransparentCanvas.h"

#include <algorithm>
#include <cstring>

#include "platform/core/dispatcher.h"

namespace lumi::overlay {

using plat::core::ScreenRect;
using plat::gfx::IntRect;

namespace {

constexpr uint32_t kBandColor = 0xFF000000u;   // the rubber band shows opaque black
constexpr int kBandMargin = 3;   // the band is 2 px wide around its corners

IntRect CanvasRect(const ScreenRect& tile, const ScreenRect& desktop) {
    return {tile.left - desktop.left, tile.top - desktop.top, tile.right - desktop.left, tile.bottom - desktop.top};
}

} // namespace

std::vector<ScreenRect> TTransparentCanvas::TileGrid(int w, int h) {
    std::vector<ScreenRect> grid;
    if (w <= 0 || h <= 0) return grid;
    // A screen smaller than one tile gets one column or row.
    const int nx = std::max(1, w / kTileSize), ny = std::max(1, h / kTileSize);
    const int tw = w / nx, th = h / ny;
    const int rows = h / th, cols = w / tw;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const int width = j == cols - 1 ? tw + w % nx : tw;
            const int height = i == rows - 1 ? th + h % ny : th;
            grid.push_back({tw * j, th * i, tw * j + width, th * i + height});
        }
    return grid;
}

TTransparentCanvas::TTransparentCanvas(uintptr_t TopHandle, const ScreenRect& Desktop)
    : TDrawCanvas(std::max(Desktop.width(), 1), std::max(Desktop.height(), 1), true),
      FScreen(plat::desktop::overlayScreen()), FDesktop(Desktop) {
    FBand.setSize(Width(), Height());
    RubberBandTarget = &FBand;
    FRgnCanvas = std::make_unique<TRgnCanvas>(TopHandle, TIntRect{0, 0, Width(), Height()});
    FRgnCanvas->Width = Width();
    FRgnCanvas->Height = Height();
    FRgnCanvas->Callback_MouseDown = [this](TMouseButton b, TShiftState s, int x, int y) {
        FOnMouseDown(b, s, x - FDesktop.left, y - FDesktop.top);
    };
    FRgnCanvas->Callback_MouseMove = [this](TShiftState s, int x, int y) {
        FOnMouseMove(s, x - FDesktop.left, y - FDesktop.top);
    };
    FRgnCanvas->Callback_MouseUp = [this](TMouseButton b, TShiftState s, int x, int y) {
        FOnMouseUp(b, s, x - FDesktop.left, y - FDesktop.top);
    };
    FRgnCanvas->SetActive(true);
    BuildTiles();
    SetDrawIdle([this] { FlushTiles(); });
    // Told from the screen's own event handling: the new size is taken once that is done.
    FBoundsWatch = FScreen.watchBounds([this] {
        plat::core::Dispatcher::main().post([this] { SetDesktop(FScreen.bounds()); }, this);
    });
}

TTransparentCanvas::~TTransparentCanvas() {
    FBoundsWatch.reset();
    SetDrawIdle(nullptr);
    plat::core::Dispatcher::main().cancelOwner(this);
    RubberBandTarget = nullptr;
    FRgnCanvas.reset();   // the hook's thread ends and its posted gestures go
    // The stroke thread may still render: the tiles stay until it is stopped below.
    DrawThread().Terminate();
    DrawThread().WaitFor();
    plat::core::Dispatcher::main().cancelOwner(this);
    std::lock_guard lk(FCriticalSection);
    FStackForm.clear();
}

void TTransparentCanvas::BuildTiles() {
    plat::desktop::OverlayScreen& screen = FScreen;
    const std::vector<ScreenRect> grid = TileGrid(FDesktop.width(), FDesktop.height());
    for (const ScreenRect& r : grid) {
        auto tile = std::make_unique<TMultiForm>();
        tile->Position = {r.left + FDesktop.left, r.top + FDesktop.top, r.right + FDesktop.left,
                          r.bottom + FDesktop.top};
        tile->Window = screen.createWindow(tile->Position);
        FFormList.push_back(std::move(tile));
    }
    if (grid.empty()) return;
    FTileCols = int(std::count_if(grid.begin(), grid.end(), [&](const ScreenRect& r) { return r.top == grid[0].top; }));
    FTileRows = int(grid.size()) / FTileCols;
    FTileWidth = grid[0].width();
    FTileHeight = grid[0].height();
}

// The tiles are found by the grid's arithmetic: a dab touches one to four of them, whatever the
// size of the desktop.
template <class F>
void TTransparentCanvas::ForTilesIn(const IntRect& Rect, F&& f) {
    const IntRect r = Rect.intersected({0, 0, FDesktop.width(), FDesktop.height()});
    if (r.empty() || FTileCols == 0) return;
    const int c0 = std::min(r.left / FTileWidth, FTileCols - 1);
    const int c1 = std::min((r.right - 1) / FTileWidth, FTileCols - 1);
    const int r0 = std::min(r.top / FTileHeight, FTileRows - 1);
    const int r1 = std::min((r.bottom - 1) / FTileHeight, FTileRows - 1);
    for (int i = r0; i <= r1; ++i)
        for (int j = c0; j <= c1; ++j) f(*FFormList[size_t(i) * size_t(FTileCols) + size_t(j)]);
}

size_t TTransparentCanvas::DirtyTileCount() const {
    std::lock_guard lk(FCriticalSection);
    return FStackForm.size();
}

int TTransparentCanvas::ModifyExceptRect(int Idx, const TIntRect& Rect) {
    return FRgnCanvas->Loaded() ? FRgnCanvas->ModifyExceptRect(Idx, Rect) : 0;
}
void TTransparentCanvas::DeleteExceptRect(int Idx) { FRgnCanvas->DeleteExceptRect(Idx); }
int TTransparentCanvas::ModifyExceptHandle(int Idx, uint64_t Window) {
    if (!FRgnCanvas->Loaded()) return 0;
    const int used = FRgnCanvas->ModifyExceptHandle(Idx, Window);
    ExceptWindowsChanged();
    return used;
}
void TTransparentCanvas::DeleteExceptHandle(int Idx) {
    FRgnCanvas->DeleteExceptHandle(Idx);
    ExceptWindowsChanged();
}

// The except windows are the pen's own (its tool bar): they may lie over the strokes.
void TTransparentCanvas::ExceptWindowsChanged() { FScreen.setWindowsAbove(FRgnCanvas->ExceptHandles()); }

void TTransparentCanvas::PauseActive() {
    FRgnCanvas->PauseHook();
    FShown = false;
    for (auto& t : FFormList)
        if (t->Window) t->Window->hide();
}

void TTransparentCanvas::ResumeActive() {
    FRgnCanvas->ResumeHook();
    FShown = true;
    for (auto& t : FFormList)
        if (t->Window) t->Window->show();
}

void TTransparentCanvas::PauseHook() { FRgnCanvas->PauseHook(); }
void TTransparentCanvas::ResumeHook() { FRgnCanvas->ResumeHook(); }

void TTransparentCanvas::CopyToTile(TMultiForm& Tile, const IntRect& r) {
    if (Tile.LayerBmp.empty()) return;
    const IntRect tr = CanvasRect(Tile.Position, FDesktop);
    const IntRect part = r.intersected(tr).intersected(DrawBitmap().bounds());
    if (part.empty()) return;
    const plat::gfx::Bitmap& src = DrawBitmap();
    for (int y = part.top; y < part.bottom; ++y) {
        const uint32_t* s = src.row(y) + part.left;
        const uint32_t* b = FBand.row(y) + part.left;
        uint32_t* d = Tile.LayerBmp.row(y - tr.top) + (part.left - tr.left);
        if (!FBandShown) {
            std::memcpy(d, s, size_t(part.width()) * 4);
            continue;
        }
        for (int x = 0; x < part.width(); ++x) d[x] = b[x] ? kBandColor : s[x];
    }
    const IntRect local{part.left - tr.left, part.top - tr.top, part.right - tr.left, part.bottom - tr.top};
    Tile.Changed = Tile.Changed.empty() ? local
                                        : IntRect{std::min(Tile.Changed.left, local.left), std::min(Tile.Changed.top, local.top),
                                                  std::max(Tile.Changed.right, local.right),
                                                  std::max(Tile.Changed.bottom, local.bottom)};
}

bool TTransparentCanvas::PushTile(TMultiForm& Tile) {
    if (!Tile.Window) return true;   // nowhere to show it: nothing to retry either
    if (!Tile.Window->push(Tile.LayerBmp, Tile.Changed)) return false;
    Tile.Changed = {};
    return true;
}

void TTransparentCanvas::MarkDirty(TMultiForm* Tile) {
    if (std::find(FStackForm.begin(), FStackForm.end(), Tile) == FStackForm.end()) FStackForm.push_back(Tile);
}

void TTransparentCanvas::DrawingChanged(const IntRect& Reported) {
    TDrawCanvas::DrawingChanged(Reported);
    // A dab reports its rounded extent, which may leave out the faint last pixel of its edge.
    const IntRect Rect{Reported.left - 1, Reported.top - 1, Reported.right + 1, Reported.bottom + 1};
    Speed += 1;
    const bool now = Speed % kPushEvery == 0;
    ForTilesIn(Rect, [&](TMultiForm& t) {
        CopyToTile(t, Rect);
        std::lock_guard lk(FCriticalSection);
        if (!now) {
            MarkDirty(&t);
        } else if (PushTile(t)) {
            FStackForm.erase(std::remove(FStackForm.begin(), FStackForm.end(), &t), FStackForm.end());
        } else {
            MarkDirty(&t);   // shown later, with the next flush
        }
    });
    if (now) Speed = 0;
    // A stroke-thread step shows its changes when it ends (the idle flush); any other change (an
    // erase, an undo) is shown as soon as the work in hand is done.
    if (!DrawThread().Stepping() && !FFlushPosted) {
        FFlushPosted = true;
        plat::core::Dispatcher::main().post(
            [this] {
                FFlushPosted = false;
                FlushTiles();
            },
            this);
    }
}

void TTransparentCanvas::FlushTiles() {
    std::lock_guard lk(FCriticalSection);
    size_t done = 0;
    while (done < FStackForm.size() && PushTile(*FStackForm[done])) ++done;
    FStackForm.erase(FStackForm.begin(), FStackForm.begin() + long(done));
}

void TTransparentCanvas::Clear() {
    TDrawCanvas::Clear();
    DrawBitmap().clear(plat::gfx::kTransparent);
    CommitBackground();
    FBand.clear(plat::gfx::kTransparent);
    FBandShown = false;
    ShowWholeDrawing();
}

// Every tile's picture from the drawing, pushed at once.
void TTransparentCanvas::ShowWholeDrawing() {
    std::lock_guard lk(FCriticalSection);
    FStackForm.clear();
    for (auto& t : FFormList) {
        t->LayerBmp.setSize(t->Position.width(), t->Position.height());
        CopyToTile(*t, DrawBitmap().bounds());
        t->Changed = {};   // all of it
        if (!PushTile(*t)) MarkDirty(t.get());
    }
}

void TTransparentCanvas::SetDesktop(const ScreenRect& Desktop) {
    if (Desktop.isEmpty() || Desktop == FDesktop) return;
    {
        // The old tiles go first: nothing is copied into them any more.
        std::lock_guard lk(FCriticalSection);
        FStackForm.clear();
        FFormList.clear();
        FTileCols = FTileRows = 0;
    }
    ResizeCanvas(Desktop.width(), Desktop.height());
    FDesktop = Desktop;
    FRgnCanvas->Width = Width();
    FRgnCanvas->Height = Height();
    FBand.setSize(Width(), Height());
    FBandShown = false;
    BuildTiles();
    ShowWholeDrawing();
    if (FShown)
        for (auto& t : FFormList)
            if (t->Window) t->Window->show();
}

bool TTransparentCanvas::BandTool() const {
    switch (PenTool()) {
    case ptEraserRect:
    case ptArea:
    case ptRectangle:
    case ptCopy:
    case ptCircle:
    case ptLine: return true;
    default: return false;
    }
}

IntRect TTransparentCanvas::BandBounds() const {
    return {std::min(FAreaSPX, FAreaEPX) - kBandMargin, std::min(FAreaSPY, FAreaEPY) - kBandMargin,
            std::max(FAreaSPX, FAreaEPX) + kBandMargin + 1, std::max(FAreaSPY, FAreaEPY) + kBandMargin + 1};
}

// The tiles under the band's last place are copied again, the band over the drawing, and shown
// with the next flush. The outline of a rectangle lies along its four edges: only those are
// copied, so that a large band does not copy and show again the whole area inside it at each move.
void TTransparentCanvas::RefreshBand() {
    const IntRect box = BandBounds();
    std::lock_guard lk(FCriticalSection);
    auto refresh = [&](const IntRect& r) {
        ForTilesIn(r, [&](TMultiForm& t) {
            CopyToTile(t, r);
            MarkDirty(&t);
        });
    };
    if (PenTool() == ptCircle || PenTool() == ptLine) {
        refresh(box);
        return;
    }
    constexpr int edge = 2 * kBandMargin + 1;
    refresh({box.left, box.top, box.right, box.top + edge});
    refresh({box.left, box.bottom - edge, box.right, box.bottom});
    refresh({box.left, box.top + edge, box.left + edge, box.bottom - edge});
    refresh({box.right - edge, box.top + edge, box.right, box.bottom - edge});
}

void TTransparentCanvas::FOnMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TDrawCanvas::FOnMouseDown(Button, Shift, X, Y);
    if (IsDraw() && BandTool()) {
        FAreaSPX = FAreaEPX = X;
        FAreaSPY = FAreaEPY = Y;
    }
}

void TTransparentCanvas::FOnMouseMove(TShiftState Shift, int X, int Y) {
    const bool band = IsDraw() && BandTool();
    TDrawCanvas::FOnMouseMove(Shift, X, Y);
    if (!band) return;
    FBandShown = true;
    RefreshBand();   // the old place
    FAreaEPX = X;
    FAreaEPY = Y;
    RefreshBand();   // the new one
}

void TTransparentCanvas::FOnMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const bool band = IsDraw() && BandTool();
    TDrawCanvas::FOnMouseUp(Button, Shift, X, Y);
    if (!band) return;
    RefreshBand();   // the band is gone from its last place
    FBandShown = false;
}

} // namespace lumi::overlay
