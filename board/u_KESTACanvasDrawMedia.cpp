/*
 * Draws, stores and restores pictures, videos and pulsing accents. A picture keeps a file name and
 * its corners: each paint decodes the file, fits it to the corners and drops the bitmap, while its
 * stream carries the file's bytes and loading writes them out as a new file. A video shares those
 * fields and the drawing, but takes its bitmap from a player and stores no video bytes. An accent
 * renders its outline once and lets a timer vary the opacity. Timers and player call back into
 * their object, so the destructors shut them down first.
 */
#include "board/u_KESTACanvasDrawObject.h"
#include "board/u_KESTACanvasDrawObjectParts.h"

#include "platform/core/log.h"
#include "platform/core/run_folder.h"
#include "platform/gfx/codec.h"
#include "platform/media/decode/video_file_player.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

// The picture, video and accent kinds of the draw objects.
namespace lumi::board {

namespace fs = std::filesystem;
using namespace draw_object_parts;

namespace {

// ---- restored picture files ------------------------------------------------------------------

// The folder for restored pictures: the one the board was given, or a private folder of this run
// (removed when the program ends). Empty when there is none that is ours.
std::string restoreFolder()
{
    const std::string& chosen = DrawObjectEnvironment().RestoreFolder;
    if (chosen.empty()) {
        // Static, so the first call makes the folder and later calls share it: the restored files
        // are read again at every paint and must outlive this call.
        static plat::core::RunFolder own("lumi-board-pictures");
        return own.path();
    }
    std::error_code ec;
    // The error code is not looked at, because the check below decides about the folder, whether
    // it was just made or was there before.
    fs::create_directories(chosen, ec);
    return plat::core::isOwnFolder(chosen, false) ? chosen : std::string();
}

// The last component of a stored name, "\" and "/" both separating; a name that cannot be a
// plain file name becomes "picture".
std::string safeLeafName(const std::string& stored)
{
    // "C:\pics\a.png" gives "a.png"; "pics/" leaves nothing after the cut and so gives "picture".
    const size_t cut = stored.find_last_of("\\/");
    std::string leaf = cut == std::string::npos ? stored : stored.substr(cut + 1);
    if (leaf.empty() || leaf == "." || leaf == ".." || leaf.find('\0') != std::string::npos)
        return "picture";
    return leaf;
}

// Writes all of bytes to a file opened for writing and closes it; false when any is missing.
bool writeAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // One call may write only part of the bytes, so the loop goes on from what is done; an
        // interrupted call is simply repeated.
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;
        done += size_t(w);
    }
    // The close stands first in the condition so that the descriptor is closed even after a short
    // write. A failing close also counts as a failed write.
    return ::close(fd) == 0 && done == bytes.size();
}

// The text cut to at most n bytes, at the start of a UTF-8 character.
std::string cutStem(const std::string& stem, size_t n)
{
    if (stem.size() <= n)
        return stem;
    // Steps back while the first byte to be cut off continues a character. The bytes 61 C3 A9 cut
    // to 2 would split the last character, so only the 61 is kept.
    while (n > 0 && (static_cast<unsigned char>(stem[n]) & 0xC0) == 0x80)
        --n;
    return stem.substr(0, n);
}

// Writes bytes as a new file in the restore folder under the stored name's last component, or,
// when that name is taken, under one made unique for it (" (" plus six random characters plus ")"
// before the extension); never replaces a file and never follows a link. Returns the file's path;
// throws EReadError when no file can be written.
std::string restorePictureFile(const std::string& storedName, const std::vector<uint8_t>& bytes)
{
    const fs::path leaf = safeLeafName(storedName);
    const std::string where = restoreFolder();
    if (where.empty())
        throw EReadError("Cannot restore the picture file " + leaf.string() + ": no folder of our own");
    const fs::path folder = where;
    std::error_code ec;
    fs::path path = folder / leaf;
    // O_EXCL makes an existing name fail instead of being opened, which leads to the unique name
    // below. The file is readable and writable by its owner alone.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EEXIST || errno == ENAMETOOLONG)) {
        // mkostemps wants the six X right before a suffix of known length: "photo.png" becomes
        // "photo (XXXXXX).png" with the 5 characters ").png" as suffix. The cuts hold the name to
        // 120 + 8 + 17 = 145 bytes.
        const std::string tail = ")" + cutStem(leaf.extension().string(), 16);
        std::string name = (folder / (cutStem(leaf.stem().string(), 120) + " (XXXXXX" + tail)).string();
        fd = ::mkostemps(name.data(), int(tail.size()), O_CLOEXEC);   // new, unique, never a link
        path = name;
    }
    if (fd >= 0) {
        if (writeAll(fd, bytes))
            return path.string();
        // A partly written file is removed, so a failure leaves nothing behind under that name.
        fs::remove(path, ec);
    }
    throw EReadError("Cannot restore the picture file " + leaf.string());
}

} // namespace

// ---- picture kind ----------------------------------------------------------------------------

namespace {

constexpr double kRadToDeg = 180.0 / M_PI;

// The bitmap turned by angle degrees (clockwise on screen), grown to the turned bounds.
plat::gfx::Bitmap rotatedBitmap(const plat::gfx::Bitmap& src, float angle)
{
    const double a = angle / kRadToDeg, w = src.width(), h = src.height();
    // The size of the box around the turned bitmap: 100 by 50 turned by 90 degrees needs 50 by
    // 100.
    const int nw = roundToInt(std::fabs(w * std::cos(a)) + std::fabs(h * std::sin(a)));
    const int nh = roundToInt(std::fabs(w * std::sin(a)) + std::fabs(h * std::cos(a)));
    plat::gfx::Bitmap out(nw, nh);
    if (out.empty())
        return out;
    TvgCanvas& c = out.canvas();
    c.resetState();
    // The calls act on the source from the last to the first: its centre goes to the origin, is
    // turned there, and then goes to the middle of the grown bitmap.
    c.translate(nw / 2.0, nh / 2.0);
    c.rotate(angle);
    c.translate(-w / 2, -h / 2);
    c.drawBitmap(src, {0, 0, float(w), float(h)}, {0, 0, float(w), float(h)}, 1.0f, plat::gfx::Sampling::Fast);
    c.resetState();
    return out;
}

plat::gfx::RectF wholeBitmap(const plat::gfx::Bitmap& b)
{
    return {0, 0, float(b.width()), float(b.height())};
}

} // namespace

bool TCustomDrawObject_Image::TooLarge(const std::vector<uint8_t>& ABytes, int& w, int& h)
{
    // The product is taken in 64 bits, since 50000 x 50000 already exceeds an int. When no size
    // can be read from the bytes, the answer is false.
    return plat::gfx::pictureSize(ABytes.data(), ABytes.size(), w, h) && int64_t(w) * h > kMaxPicturePixels;
}

TCustomDrawObject_Image::TCustomDrawObject_Image() { FTag = tagImage; }

void TCustomDrawObject_Image::LoadPicture(bool Load)
{
    // The old bitmap is dropped in both cases, so a call with false just frees the memory.
    FBmp.setSize(0, 0);
    if (Load)
        FBmp.loadFromFile(FFilename);   // a missing or damaged file leaves the bitmap empty
}

// Scales the picture to a work bitmap of its unturned size, turns that if the top edge is not
// level, and stretches the result over the bounds of Corners. For a turned picture Corners is also
// overwritten with the recomputed corners; Drawing passes FRect itself, so the stored corners
// change, while ScaleDrawing passes a copy.
void TCustomDrawObject_Image::DrawPicture(TvgPolygon& Corners, TvgCanvas& ACanvas, float, float)
{
    if (FFilename.empty())
        return;
    LoadPicture(true);
    if (!FBmp.empty() && Corners.size() >= 2) {
        const TvgRect B = PolygonBounds(Corners);
        const float w = PointDistance(Corners[0], Corners[1]);
        // The bounds of a turned picture are larger than the picture, so its height comes from
        // area over top edge: an area of 5000 and an edge of 100 give 50 at any angle.
        const int A = PolygonArea(Corners);
        // a top edge without length has no height either: nothing to draw
        int W = w > 0 ? roundToInt(w) : 0;
        int H = w > 0 ? roundToInt(A / w) : 0;
        const auto& env = DrawObjectEnvironment();
        // Limits the work bitmap, not the place it is drawn to. On a screen 1920 wide, 3840 x 2000
        // is halved to 1920 x 1000; the height is then checked on the reduced size.
        if (env.ScreenWidth > 0 && env.ScreenWidth < W) {
            const double f = double(env.ScreenWidth) / W;
            W = roundToInt(W * f);
            H = roundToInt(f * H);
        }
        if (env.ScreenHeight > 0 && env.ScreenHeight < H) {
            const double f = double(env.ScreenHeight) / H;
            W = roundToInt(W * f);
            H = roundToInt(H * f);
        }
        if (W > 0 && H > 0) {
            plat::gfx::Bitmap work(W, H);
            work.canvas().drawBitmap(FBmp, wholeBitmap(FBmp), wholeBitmap(work), 1.0f, plat::gfx::Sampling::Fast);
            // The angle is taken from the first two corners, so these must be the ends of the
            // picture's top edge.
            const float theta = float(std::atan2(double(Corners[1].y) - Corners[0].y,
                                                 double(Corners[1].x) - Corners[0].x) * kRadToDeg);
            if (theta != 0) {
                TvgPolygon q = {{0, 0}, {float(W), 0}, {float(W), float(H)}, {0, float(H)}};
                const TvgPoint c = plat::scene::rectCenter(PolygonBounds(q));
                for (TvgPoint& p : q)
                    p = RotatePoint(p, c, theta);
                TvgRect qb = PolygonBounds(q);
                // The turned corners are fitted to the bounds B, as the work bitmap may have been
                // rounded or reduced. A zero extent keeps the scale 1 instead of dividing by it.
                ScalePolygon(q, qb.width() != 0 ? B.width() / qb.width() : 1, qb.height() != 0 ? B.height() / qb.height() : 1);
                qb = PolygonBounds(q);
                OffsetPolygon(q, B.left - qb.left, B.top - qb.top);
                const plat::gfx::Bitmap turned = rotatedBitmap(work, theta);
                if (!turned.empty())
                    ACanvas.drawBitmap(turned, wholeBitmap(turned), B, 1.0f, plat::gfx::Sampling::Fast);
                Corners = q;
            } else {
                ACanvas.drawBitmap(work, wholeBitmap(work), B, 1.0f, plat::gfx::Sampling::Fast);
            }
        }
    }
    LoadPicture(false);
}

void TCustomDrawObject_Image::Assign(const std::string& AFilename, const TvgRect& ARect)
{
    std::error_code ec;
    // A missing file leaves the object with its old name and corners.
    if (AFilename.empty() || !fs::exists(AFilename, ec))
        return;
    FFilename = AFilename;
    // Clockwise from the top left; DrawPicture relies on the first two being the top edge.
    FRect = {{ARect.left, ARect.top}, {ARect.right, ARect.top}, {ARect.right, ARect.bottom}, {ARect.left, ARect.bottom}};
}

TvgRect TCustomDrawObject_Image::BoundRect() const
{
    return PolygonBounds(FRect);
}

void TCustomDrawObject_Image::setScale(TvgPoint Value)
{
    // Scales about the origin, so the place changes with the size: a factor of 2 takes a corner at
    // (10,20) to (20,40).
    ScalePolygon(FRect, Value.x, Value.y);
}

bool TCustomDrawObject_Image::ptIn(TvgPoint p)
{
    // Tests the upright bounds, so for a turned picture the empty triangles at its corners count
    // as hits too.
    return plat::scene::rectContains(BoundRect(), p);
}

bool TCustomDrawObject_Image::RectIn(const TvgRect& r)
{
    return plat::scene::rectsOverlap(r, BoundRect());
}

void TCustomDrawObject_Image::Offset(float AX, float AY)
{
    OffsetPolygon(FRect, AX, AY);
}

void TCustomDrawObject_Image::setRotate(TvgPoint CenterPoint, float Angle)
{
    // FRotate only keeps the running total. The corners are turned by the new part alone, and
    // drawing reads the angle from them.
    FRotate = plat::scene::normalizeAngle(FRotate + Angle);
    for (TvgPoint& p : FRect)
        p = RotatePoint(p, CenterPoint, Angle);
}

void TCustomDrawObject_Image::Drawing(TvgCanvas& ACanvas, float AWidth, float AHeight)
{
    DrawPicture(FRect, ACanvas, AWidth, AHeight);
}

void TCustomDrawObject_Image::ScaleDrawing(TvgCanvas& ACanvas, float AWidth, float AHeight, TvgPoint AOffset,
                                           TvgPoint AScale)
{
    TvgPolygon corners = offsetScaled(FRect, AOffset, AScale);
    DrawPicture(corners, ACanvas, AWidth, AHeight);
}

void TCustomDrawObject_Image::WriteFields(TMemoryStream& s) const
{
    // ReadImageFields must read these fields in the same order.
    WriteHeader(s);
    s.WriteString16(plat::gfx::toUtf16(FFilename));
    writePoints(s, FRect);
}

TCustomDrawObject_Image::Fields TCustomDrawObject_Image::ReadImageFields(TMemoryStream& s) const
{
    // Everything goes into a separate record first, so a read that throws halfway leaves the
    // object as it was; CommitFields then takes it over in one go.
    Fields f;
    f.header = ReadHeader(s);
    f.name = plat::gfx::toUtf8(s.ReadString16());
    f.corners = readPoints(s);
    return f;
}

void TCustomDrawObject_Image::CommitFields(const Fields& f)
{
    CommitHeader(f.header);
    FFilename = f.name;
    FRect = f.corners;
}

void TCustomDrawObject_Image::SaveToStream(TMemoryStream& AStream)
{
    std::vector<uint8_t> bytes;
    // The file is read before anything is written, so a file that cannot be read leaves the stream
    // untouched. An object without a name is stored with a size of 0.
    if (!FFilename.empty()) {
        std::ifstream in(FFilename, std::ios::binary);
        if (!in)
            throw EFileError("Cannot open file \"" + FFilename + "\"");
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            throw EFileError("Cannot read file \"" + FFilename + "\"");
    }
    WriteFields(AStream);
    AStream.WriteInt64(int64_t(bytes.size()));
    AStream.Write(bytes.data(), bytes.size());
}

void TCustomDrawObject_Image::LoadFromStream(TMemoryStream& AStream)
{
    Fields f = ReadImageFields(AStream);
    const int64_t size = AStream.ReadInt64();
    // Checked before the allocation, so a damaged size cannot ask for more memory than the stream
    // has bytes.
    if (size < 0 || size > AStream.Remaining())
        throw EReadError("Stream read error: picture size");
    // The bytes are read even if the picture is then left out, so that the stream stands at the
    // end of this object.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    AStream.Read(bytes.data(), bytes.size());
    // A picture is decoded at every paint: one that would decode to more than a board picture
    // may hold (a few bytes can claim a huge size) is left out; the object stays, empty.
    int w = 0, h = 0;
    if (!f.name.empty() && TooLarge(bytes, w, h)) {
        plat::core::debugLog("Board stream: a picture of " + std::to_string(w) + " x " + std::to_string(h) +
                             " is larger than a board picture may be; it is left out");
        f.name.clear();
    }
    // The restored file may get another name than the stored one, so its path replaces the name.
    // If the file cannot be written this throws before the commit, and the object keeps its old
    // state.
    if (!f.name.empty())
        f.name = restorePictureFile(f.name, bytes);
    CommitFields(f);
}


// ---- video kind ------------------------------------------------------------------------------

namespace {
constexpr int64_t kMovieStartFrame = 2;
constexpr int32_t kFramePeriodMs = 100;
constexpr int32_t kTimerSleepMs = 10;
} // namespace

TCustomDrawObject_Movie::TCustomDrawObject_Movie()
    : FPlayer(std::make_unique<plat::media::VideoFilePlayer>()),
      FTmrFrame(std::make_unique<TCustomTimerThread>(kFramePeriodMs, true, kTimerSleepMs))
{
    FTag = tagMovie;
    // The callbacks hold this object's address, so the destructor must clear them. The timer is
    // disabled before it is resumed, so no tick is wanted until a video has been assigned or
    // loaded.
    FPlayer->setFrameSink([this](const plat::media::DecodedFrame& f) { FrameCaptured(f); });
    FPlayer->setStateSink([this](plat::media::PlayState o, plat::media::PlayState n) { PlayerStateChanged(o, n); });
    FTmrFrame->OnTimer = [this] { FrameTick(); };
    FTmrFrame->setEnabled(false);
    FTmrFrame->Resume();
}

TCustomDrawObject_Movie::~TCustomDrawObject_Movie()
{
    // The timer goes before the player because its tick asks the player for its state. The sinks
    // are cleared before the player is destroyed, since a state change reported during that would
    // call back into FPlayer.
    FOnDraw = nullptr;
    FTmrFrame.reset();   // stops firing, drops a queued tick, joins
    FPlayer->setStateSink({});
    FPlayer->setFrameSink({});
    FPlayer.reset();     // stops decoding, drops queued frames, joins
}

int TCustomDrawObject_Movie::VideoWidth() const { return FPlayer->videoWidth(); }
int TCustomDrawObject_Movie::VideoHeight() const { return FPlayer->videoHeight(); }
bool TCustomDrawObject_Movie::isPlay() const { return FPlayer->state() == plat::media::PlayState::Playing; }
void TCustomDrawObject_Movie::Play() { FPlayer->play(); }
void TCustomDrawObject_Movie::Resume() { FPlayer->play(); }
void TCustomDrawObject_Movie::Pause() { FPlayer->pause(); }
void TCustomDrawObject_Movie::Stop() { FPlayer->stop(); }

void TCustomDrawObject_Movie::setVisible(bool Value)
{
    FVisible = Value;
    // Showing stops the video as well as hiding; a reported stop then takes it back to the
    // beginning, paused.
    Stop();
}

// The bitmap of a video is filled by FrameCaptured, so there is no picture to decode here and FBmp
// keeps the last frame.
void TCustomDrawObject_Movie::LoadPicture(bool) {}

void TCustomDrawObject_Movie::DrawPicture(TvgPolygon& Corners, TvgCanvas& ACanvas, float AWidth, float AHeight)
{
    // FIsUpdate is shared with FrameCaptured: a paint that finds it set is skipped, and a frame
    // that finds it set is dropped and clears it.
    if (FIsUpdate)
        return;
    FIsUpdate = true;
    TCustomDrawObject_Image::DrawPicture(Corners, ACanvas, AWidth, AHeight);
    FIsUpdate = false;
}

void TCustomDrawObject_Movie::OpenPlayer(const std::string& AFilename)
{
    FPlayer->open(AFilename, kMovieStartFrame);   // local files only; a failure leaves it closed
}

void TCustomDrawObject_Movie::Assign(const std::string& AFilename, const TvgRect& ARect)
{
    // Opened first, because the refit below needs the size the player reports. Without a size the
    // rectangle is used as given.
    OpenPlayer(AFilename);
    TvgRect r = ARect;
    if (VideoWidth() > 0) {   // refit to the video's aspect, centred vertically
        // A 1920 x 1080 video in a 400 x 400 rectangle gets a height of 225 and starts 87.5 below
        // the old top; the width stays.
        const float h = float(VideoHeight()) * ARect.width() / float(VideoWidth());
        r.top = ARect.top + (ARect.height() - h) / 2;
        r.bottom = r.top + h;
    }
    // The player opens paused on its start frame: what a play followed at once by a pause shows,
    // without the frames a worker could decode in between.
    FTmrFrame->setEnabled(true);
    TCustomDrawObject_Image::Assign(AFilename, r);
}

void TCustomDrawObject_Movie::SaveToStream(TMemoryStream& AStream)
{
    // Only the name and corners are stored, unlike a picture, so the video file must still be at
    // its path when the object is loaded.
    WriteFields(AStream);
}

void TCustomDrawObject_Movie::LoadFromStream(TMemoryStream& AStream)
{
    CommitFields(ReadImageFields(AStream));
    OpenPlayer(FFilename);
    // A small black bitmap gives the paint something to stretch over the corners until a frame
    // arrives.
    FBmp.setSize(10, 10);
    FBmp.clear(plat::gfx::kBlack);
    FTmrFrame->setEnabled(true);   // opened paused on its start frame, as after Assign
}

void TCustomDrawObject_Movie::fromStream(TMemoryStream& AStream)
{
    AStream.SetPosition(0);
    const Fields f = ReadImageFields(AStream);
    // The player is reopened only for another file, so taking over new corners alone does not
    // interrupt a running video.
    const bool reopen = f.name != FFilename;
    CommitFields(f);
    if (reopen) {
        OpenPlayer(FFilename);
        Pause();
    }
}

void TCustomDrawObject_Movie::FrameCaptured(const plat::media::DecodedFrame& frame)
{
    if (FIsUpdate) {
        FIsUpdate = false;
        return;
    }
    FIsUpdate = true;
    try {
        // The frame must hold 4 bytes a pixel before it is copied, 8294400 for 1920 x 1080. The
        // copy is swapped in only when complete, so a failed allocation keeps the last frame.
        if (frame.width > 0 && frame.height > 0 &&
            frame.pixels.size() >= size_t(frame.width) * size_t(frame.height) * 4) {
            plat::gfx::Bitmap copy(frame.width, frame.height);
            std::memcpy(copy.bits(), frame.pixels.data(), copy.byteCount());
            FBmp.swap(copy);
        }
    } catch (...) {
        return;   // FIsUpdate stays set: the next frame clears it
    }
    FIsUpdate = false;
}

void TCustomDrawObject_Movie::PlayerStateChanged(plat::media::PlayState, plat::media::PlayState newState)
{
    if (newState == plat::media::PlayState::Stopped) {   // the end of the file, or a stop
        // Rewinding and pausing let the next Play start from the beginning.
        FPlayer->setPositionMs(0);
        FPlayer->pause();
    }
}

void TCustomDrawObject_Movie::FrameTick()
{
    // Only asks the owner to redraw; the frame itself has been put in FBmp by FrameCaptured.
    if (isPlay() && Visible() && FOnDraw)
        FOnDraw(this);
}

// ---- accent ----------------------------------------------------------------------------------

namespace {
constexpr int32_t kPulsePeriodMs = 50;
} // namespace

TCustomDrawObject_Accent::TCustomDrawObject_Accent()
    : FTimer(std::make_unique<TCustomTimerThread>(kPulsePeriodMs, true, kTimerSleepMs))
{
    // The timer thread is not resumed here but in Assign, so an accent without an outline does not
    // pulse.
    FTimer->OnTimer = [this] { Pulse(); };
    FTimer->setEnabled(false);
}

TCustomDrawObject_Accent::~TCustomDrawObject_Accent()
{
    // Pulse uses this object, so its timer is disabled, terminated and destroyed before the other
    // members go.
    FTimer->setEnabled(false);
    FTimer->Terminate();
    FTimer.reset();
}

void TCustomDrawObject_Accent::Assign(const TvgPolygon& Value)
{
    FPolygon = Value;
    if (!Value.empty()) {
        const TvgRect B = PolygonBounds(Value);
        TvgPolygon moved;
        // The stroke reaches half its thickness beyond the outline, so the points are moved in by
        // that much and the bitmap is larger by a full thickness: bounds of 100 x 40 with
        // thickness 6 need 106 x 46, starting at (3,3).
        OffsetPolygonCopy(Value, moved, FThickness / 2 - B.left, FThickness / 2 - B.top);
        FBitmap.setSize(roundToInt(B.width() + FThickness), roundToInt(B.height() + FThickness));
        if (!FBitmap.empty()) {
            TvgCanvas& c = FBitmap.canvas();
            c.resetState();
            c.setStrokeColor(plat::gfx::fromClassColor(FColor));
            c.setCap(LineCap::Round);
            c.setJoin(LineJoin::Round);
            c.setThickness(FThickness);
            c.setDash(plat::gfx::DashStyle::Solid);
            // Drawn at full opacity; the changing FOpacity is applied when the bitmap is painted,
            // so a pulse needs no new rendering.
            c.drawPolygon(moved, 1.0f);
        }
    } else {
        FBitmap.setSize(0, 0);
    }
    FTimer->setEnabled(true);
    FTimer->Resume();
}

void TCustomDrawObject_Accent::DrawBitmapInto(TvgCanvas& ACanvas, const TvgRect& r)
{
    if (FBitmap.empty())
        return;
    ACanvas.saveState();
    ACanvas.drawBitmap(FBitmap, wholeBitmap(FBitmap), r, FOpacity, plat::gfx::Sampling::Smooth);
    ACanvas.restoreState();
}

void TCustomDrawObject_Accent::Drawing(TvgCanvas& ACanvas, float, float)
{
    // Grown by the same half thickness as in Assign, so the bitmap lands on the outline at its own
    // size, but for rounding.
    DrawBitmapInto(ACanvas, plat::scene::inflateRect(PolygonBounds(FPolygon), FThickness / 2, FThickness / 2));
}

void TCustomDrawObject_Accent::ScaleDrawing(TvgCanvas& ACanvas, float, float, TvgPoint AOffset, TvgPoint AScale)
{
    // The margin follows the smaller of the two scales: thickness 6 at scales 2 and 3 gives 6 x 2
    // / 2 = 6 on each side.
    const float half = FThickness * std::min(AScale.x, AScale.y) / 2;
    DrawBitmapInto(ACanvas, plat::scene::inflateRect(PolygonBounds(offsetScaled(FPolygon, AOffset, AScale)), half, half));
}

void TCustomDrawObject_Accent::Pulse()
{
    // Moves the opacity one step and turns round once it has reached or passed 0 or 1. With steps
    // of 0.1 every 50 ms, one sweep takes about ten ticks, or half a second.
    FOpacity = FOpacity + FStep;
    if (FOpacity <= 0)
        FStep = 0.1f;
    if (FOpacity >= 1)
        FStep = -0.1f;
    if (FOnFlush) {
        // A failing redraw is logged and goes no further, so it does not reach the timer that made
        // the call, and the next tick tries again.
        try {
            FOnFlush(this);
        } catch (...) {
            plat::core::debugLog("Accent flush error");
        }
    }
}


} // namespace lumi::board
