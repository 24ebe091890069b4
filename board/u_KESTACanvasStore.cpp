/*
 * Puts backgrounds, pictures, vectors, movies and text on the board, and writes and reads the
 * whole board as a stream. The Add methods check their input before they touch the board, then
 * clear the selection, switch to the select tool and pass the new object to AddContent, which
 * enters it in the history and selects it. SaveToStream and LoadFromStream must keep the same
 * order: background colour, background rectangle, picture, objects, history. The history comes
 * last because it is read against the objects already loaded.
 */
#include "board/u_KESTACanvasParts.h"

#include "platform/core/log.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/color.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace lumi::board {

using namespace canvas_parts;

// --- background -------------------------------------------------------------------------------

bool TKESTACanvas::setBackground(const std::string& AFilename)
{
    // a saved board comes back whole, in place; any other picture is fitted into the visible board
    TvgBitmap picture;
    // Reads into the shared picture; one without content counts as a failure.
    auto read = [&](int AWidth, int AHeight) {
        return plat::gfx::readThumbnail(AFilename, AWidth, AHeight, picture, false) && !picture.empty();
    };
    if (!fileExists(AFilename) || !read(FDrawBitmap.width(), FDrawBitmap.height()))
        return false;
    // One side too large is enough for a second, smaller reading: on a visible board of 800 x 600
    // a 1600 x 500 picture is read again. Up to here the board is unchanged, so a failure leaves
    // it as it was.
    if (!IsBoardSized(picture.width(), picture.height()) &&
        (picture.width() > ViewWidth() || picture.height() > ViewHeight()) && !read(ViewWidth(), ViewHeight()))
        return false;
    setBackground(picture);
    return true;
}

void TKESTACanvas::setBackground(const TvgBitmap& ABmp)
{
    const TvgBitmap copy(ABmp);   // ABmp may be the board's own background
    // The copy has to exist before New runs, so that nothing done to the old background can reach
    // the picture about to be put in.
    New();
    PutBackgroundUnder(copy);
}

// Replaces the background alone, without starting a new board as setBackground does.
void TKESTACanvas::PutBackgroundUnder(const TvgBitmap& ABmp)
{
    FBackBitmap.assign(ABmp);
    CenterBackground();
    Invalidate();
}

// --- content ----------------------------------------------------------------------------------

TvgRect TKESTACanvas::DefaultContentRect() const
{
    // Half the parent's size, at most 500 each way: a 1200 x 800 parent gives a centred box of 500
    // x 400.
    return CenterRect({0, 0, std::min(ParentWidth() / 2, 500.f), std::min(ParentHeight() / 2, 500.f)});
}

// Append takes the object over, and the pointer it returns serves for the history and the
// selection. Creation is entered before the size, so the object exists in the history before an
// entry refers to its bounds. Callers have cleared the old selection by now.
void TKESTACanvas::AddContent(std::unique_ptr<TCustomDrawObject> AObject)
{
    TCustomDrawObject* o = Append(std::move(AObject));
    PushCommand(cmdCreate, o);
    PushCommand(cmdResize, o);
    SelectObject(o);
}

bool TKESTACanvas::AddImage(const std::string& AFilename)
{
    if (!fileExists(AFilename))
        return false;
    TvgBitmap thumb;
    // Leaves 88 units of the parent free in each direction. A parent 60 wide would give -28, which
    // is raised to 1 for the reader.
    const int w = int(ParentWidth()) - 88, h = int(ParentHeight()) - 88;
    if (!plat::gfx::readThumbnail(AFilename, std::max(w, 1), std::max(h, 1), thumb, true) || thumb.empty())
        return false;
    return AddImage(AFilename, CenterRect({0, 0, float(thumb.width()), float(thumb.height())}));
}

bool TKESTACanvas::AddImage(const std::string& AFilename, const TvgRect& ARect)
{
    if (!fileExists(AFilename))
        return false;
    ClearSelection();
    SetPenTool(cptSelect);
    auto o = std::make_unique<TCustomDrawObject_Image>();
    o->Assign(AFilename, ARect);
    AddContent(std::move(o));
    return true;
}

bool TKESTACanvas::AddVector(const std::string& AData)
{
    return AddVector(AData, DefaultContentRect(), false);
}

bool TKESTACanvas::AddVector(const std::string& AData, const TvgRect& ARect, bool AFIll)
{
    TvgPathData path;
    if (!path.setText(AData) || path.empty())
        return false;
    AddVectorData(path, ARect, AFIll);
    return true;
}

// The object takes the pen's thickness and colour as they are now. The path must not be empty;
// both callers check that before they come here.
void TKESTACanvas::AddVectorData(const TvgPathData& AData, const TvgRect& ARect, bool AFIll)
{
    ClearSelection();
    SetPenTool(cptSelect);
    auto o = std::make_unique<TCustomDrawObject_Vector>();
    o->setFill(AFIll);
    o->setThickness(FThickness);
    o->setColor(FPenColor);
    o->Assign(AData, ARect);
    AddContent(std::move(o));
}

bool TKESTACanvas::AddMovie(const std::string& AFilename)
{
    return AddMovie(AFilename, DefaultContentRect());
}

bool TKESTACanvas::AddMovie(const std::string& AFilename, const TvgRect& ARect)
{
    if (!fileExists(AFilename))
        return false;
    // The selection has to end before the old movie is freed: a selection frame holds its objects
    // by plain pointers and writes to them when it releases them.
    ClearSelection();
    SetPenTool(cptSelect);
    auto old = std::find_if(FObjectList.begin(), FObjectList.end(), [](const auto& o) {
        return dynamic_cast<TCustomDrawObject_Movie*>(o.get()) != nullptr;
    });
    if (old != FObjectList.end()) {
        // only one movie on the board: the history forgets the old one before it goes
        FCommandManager->RemoveObj(old->get());
        FKeptObjects.erase(old->get());
        // Taken out of the list before it is destroyed, so the list holds no empty or dying entry
        // meanwhile; the redraw then runs without the movie.
        std::unique_ptr<TCustomDrawObject> gone = std::move(*old);
        FObjectList.erase(old);
        gone.reset();
        Redraw();
        Invalidate();
    }
    FMovieLayer = true;
    auto m = std::make_unique<TCustomDrawObject_Movie>();
    // Set before AddContent selects the movie: a selection frame keeps the handler it finds and
    // puts that one back on release.
    m->setOnDraw([this](TCustomDrawObject* s) { MovieDraw(s); });
    m->Assign(AFilename, ARect);
    AddContent(std::move(m));
    return true;
}

// The text becomes a filled outline, so the board keeps a vector object and not the characters.
// The box is limited to half the parent: text measuring 700 x 40 on a 1000 x 800 parent gets 500 x
// 40.
bool TKESTACanvas::AddText(const std::string& AText, float AFontSize, const std::string& AFontName)
{
    TvgCanvas& c = FDrawBitmap.canvas();
    plat::gfx::Font font = c.font();
    font.size = AFontSize;
    c.saveState();
    c.setFont(font);
    const float w = c.textWidth(AText + "0");
    const float h = c.textHeight(AText);
    c.restoreState();
    const TvgRect r = CenterRect({0, 0, std::min(w, ParentWidth() / 2), std::min(h, ParentHeight() / 2)});
    font.family = AFontName;
    const plat::gfx::Path outline = plat::gfx::textToPath(font, r, plat::gfx::toUtf16(AText), false,
                                                          plat::gfx::TextAlign::Center, plat::gfx::TextAlign::Center);
    TvgPathData path;
    for (size_t i = 0; i < outline.size(); ++i) {
        const plat::gfx::PathPoint& p = outline[i];
        switch (p.kind) {
        case plat::gfx::PathKind::Move: path.moveTo(p.point); break;
        case plat::gfx::PathKind::Line: path.lineTo(p.point); break;
        case plat::gfx::PathKind::Close: path.closePath(); break;
        case plat::gfx::PathKind::Curve:
            // A curve takes three points in a row, two control points and the end, so two more are
            // skipped here. A curve cut short at the end of the outline is left out.
            if (i + 2 < outline.size()) {
                path.curveTo(p.point, outline[i + 1].point, outline[i + 2].point);
                i += 2;
            }
            break;
        }
    }
    if (path.empty())
        return false;   // nothing to show: no object, no entry
    ClearSelection();
    SetPenTool(cptSelect);
    AddVectorData(path, r, true);
    return true;
}

// --- the board stream -------------------------------------------------------------------------

void TKESTACanvas::SaveToStream(TMemoryStream& AStream)
{
    // Selected objects lie in the frame's coordinates; ending the selection gives them their board
    // position and rotation before they are written.
    ClearSelection();
    SettleSnapshots();
    AStream.WriteInt32(FBackgroundColor);
    std::vector<uint8_t> picture;
    if (!FBackBitmap.empty()) {
        bool translucent = false;
        const uint32_t* px = FBackBitmap.bits();
        // A single pixel that is not opaque decides for PNG, as JPEG carries no transparency; the
        // search stops there.
        for (size_t i = 0, n = size_t(FBackBitmap.width()) * size_t(FBackBitmap.height()); i < n && !translucent; ++i)
            translucent = plat::gfx::alphaOf(px[i]) < 255;
        const auto format = translucent ? plat::gfx::PictureFormat::Png : plat::gfx::PictureFormat::Jpeg;
        if (!plat::gfx::encodePicture(FBackBitmap, format, picture, 100))
            picture.clear();   // written without a picture rather than not at all
    }
    AStream.WriteSingle(FBackgroundRect.left);
    AStream.WriteSingle(FBackgroundRect.top);
    AStream.WriteSingle(FBackgroundRect.right);
    AStream.WriteSingle(FBackgroundRect.bottom);
    AStream.WriteInt32(int32_t(picture.size()));
    if (!picture.empty())
        AStream.Write(picture.data(), picture.size());
    // The count stands before the records, so accents are left out of it by the same test as in
    // the writing loop. If the two differed, the loader would read out of step.
    int32_t m = 0;
    for (const auto& o : FObjectList)
        if (!dynamic_cast<TCustomDrawObject_Accent*>(o.get()))
            ++m;
    AStream.WriteInt32(m);
    for (const auto& o : FObjectList) {
        if (dynamic_cast<TCustomDrawObject_Accent*>(o.get()))
            continue;
        AStream.WriteInt32(o->ObjectType());
        o->SaveToStream(AStream);
    }
    FCommandManager->SaveToStream(AStream);
}

// Replaces the board's content. A damaged picture is only logged, as its bytes have been read and
// the stream stands at the next field; any error thrown while reading keeps the objects read so
// far and is passed on to the caller.
void TKESTACanvas::LoadFromStream(TMemoryStream& AStream)
{
    DiscardStrokes();
    ClearSelection();
    FCommandManager->Clear();   // it names the objects that are freed now
    FSnapshotPan = {};
    FreeAllObjects();
    // reading a delete command hides its objects again, also one on the redo list whose objects
    // were shown when the board was saved: each object's own stream has the truth
    std::vector<bool> shown;
    // Works by index, and does nothing if reading failed before the visibilities were noted.
    auto restoreShown = [&] {
        for (size_t i = 0; i < shown.size() && i < FObjectList.size(); ++i)
            FObjectList[i]->setVisible(shown[i]);
    };
    try {
        FBackgroundColor = AStream.ReadInt32();
        FBackgroundRect.left = AStream.ReadValue();
        FBackgroundRect.top = AStream.ReadValue();
        FBackgroundRect.right = AStream.ReadValue();
        FBackgroundRect.bottom = AStream.ReadValue();
        const int32_t n = AStream.ReadInt32();
        if (n > 0) {
            // Checked before the buffer is made, so a damaged length cannot ask for more memory
            // than the stream has bytes. Zero or less means no picture.
            if (int64_t(n) > AStream.Remaining())
                throw EReadError("Stream read error: background picture cut short");
            std::vector<uint8_t> bytes(static_cast<size_t>(n));
            AStream.Read(bytes.data(), bytes.size());
            // painted at every paint of the board: one larger than a board picture may be is left out
            TvgBitmap picture;
            int w = 0, h = 0;
            if (TCustomDrawObject_Image::TooLarge(bytes, w, h))
                plat::core::debugLog("Board stream: the background picture is larger than a board picture may be; "
                                     "the board keeps its own");
            else if (plat::gfx::decodePicture(bytes.data(), bytes.size(), picture) && !picture.empty())
                FBackBitmap.assign(picture);
            else
                plat::core::debugLog("Board stream: the background picture cannot be decoded; the board keeps its own");
        }
        const size_t m = AStream.ReadCount(4);   // every record holds at least its tag
        for (size_t i = 0; i < m; ++i) {
            const int32_t tag = AStream.ReadInt32();
            if (tag == tagMovie && FMovieLayer)   // the board shows one movie at most
                throw EReadError("Stream read error: more than one movie");
            std::unique_ptr<TCustomDrawObject> o = NewDrawObjectOfTag(tag);
            if (!o)   // an unknown record has no stored length: the rest cannot be read
                throw EReadError("Stream read error: unknown object kind");
            // Filled before it joins the list, so an object whose reading fails is dropped and not
            // kept half read.
            o->LoadFromStream(AStream);
            if (tag == tagMovie) {
                o->setOnDraw([this](TCustomDrawObject* s) { MovieDraw(s); });
                FMovieLayer = true;
            }
            FObjectList.push_back(std::move(o));
        }
        for (const auto& o : FObjectList)
            shown.push_back(o->Visible());
        FCommandManager->LoadFromStream(AStream, Objects());
        restoreShown();
    } catch (...) {
        restoreShown();
        // keep what was read, with an empty history: the shown objects stay on the board as it
        // is (no undo takes them away); hidden ones (deleted before the save) have nothing left to
        // bring them back
        FCommandManager->Clear();
        std::erase_if(FObjectList, [](const auto& o) { return !o->Visible(); });
        for (const auto& o : FObjectList)
            FKeptObjects.insert(o.get());
        Redraw();
        Invalidate();
        // Thrown again once list, history and picture agree, so the caller learns of the failure
        // while the board stays usable.
        throw;
    }
    Redraw();
    Invalidate();
}

} // namespace lumi::board
