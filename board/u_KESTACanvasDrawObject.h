#pragma once
// The objects that stay on the drawing board: freehand pen, marker and brush strokes, lines,
// rectangles, ellipses, vector shapes, pictures, videos and the pulsing accent stroke. Each paints
// itself on a canvas, answers hit tests, moves, rotates and scales, and writes and reads its
// object stream and its snapshot.
//
// Streams are outside input: a stream that is cut short or holds a count or size that the rest
// of the stream cannot hold makes the read throw EReadError, and the object keeps its state as it
// was before the read.
#include "board/u_CustomTimer.h"
#include "board/u_GraphicsPrimitivesLibrary.h"
#include "board/u_KESTACanvasCommon.h"
#include "board/u_KESTACanvasDrawLib.h"

#include "platform/gfx/bitmap.h"

#include <functional>
#include <memory>
#include <string>

namespace plat::media {
class VideoFilePlayer;
struct DecodedFrame;
enum class PlayState;
} // namespace plat::media

namespace lumi::board {

class TCustomDrawObject;
using TNotifyEvent = std::function<void(TCustomDrawObject* Sender)>;

// Tags of the object kinds (the value of ObjectType, written into every stream).
enum : int32_t {
    tagPen = 1, tagMarker = 2, tagBrush = 3, tagLine = 4, tagRectangle = 5, tagEllipse = 6,
    tagVector = 7, tagImage = 8, tagMovie = 9
};

// Settings the board gives every draw object: the screen size that limits a picture's work
// bitmap, and the folder where pictures restored from a stream are written.
struct TDrawObjectEnvironment {
    int ScreenWidth = 1920;
    int ScreenHeight = 1080;
    std::string RestoreFolder;   // empty: a private folder of this run, removed at its end
};
TDrawObjectEnvironment& DrawObjectEnvironment();

// Where the board's pictures come from by name (its cursors "CURSOR_PEN" ... "CURSOR_MOVE" and the
// selection frame's buttons): the program installs a loader over its picture store before it
// makes the board; false when the picture is missing.
using TBoardPictureLoader = std::function<bool(const std::string& Name, plat::gfx::Bitmap& Picture)>;
TBoardPictureLoader& BoardPictureLoader();

// A new object identifier: the tick count followed by a process-wide counter, as decimal digits,
// of which the low 32 bits are kept.
int64_t NewObjectID();

class TCustomDrawObject {
public:
    TCustomDrawObject();
    virtual ~TCustomDrawObject();
    TCustomDrawObject(const TCustomDrawObject&) = delete;
    TCustomDrawObject& operator=(const TCustomDrawObject&) = delete;

    int32_t ObjectType() const { return FTag; }
    bool Selected() const { return FSelected; }
    virtual void setSelected(bool Value) { FSelected = Value; }
    bool Visible() const { return FVisible; }
    virtual void setVisible(bool Value) { FVisible = Value; }
    bool Changed() const { return FChanged; }
    void setChanged(bool Value) { FChanged = Value; }
    const TNotifyEvent& OnDraw() const { return FOnDraw; }
    void setOnDraw(TNotifyEvent Value) { FOnDraw = std::move(Value); }
    int64_t ObjectID() const { return FObjectID; }

    virtual TvgRect BoundRect() const = 0;
    virtual void setScale(TvgPoint Value) = 0;
    virtual bool ptIn(TvgPoint p) = 0;
    virtual bool RectIn(const TvgRect& r) = 0;
    virtual void Offset(float AX, float AY) = 0;
    virtual void setRotate(TvgPoint CenterPoint, float Angle) = 0;
    virtual void Drawing(TvgCanvas& ACanvas, float AWidth, float AHeight) = 0;
    virtual void ScaleDrawing(TvgCanvas& ACanvas, float AWidth, float AHeight, TvgPoint AOffset, TvgPoint AScale) = 0;

    // The object stream (all fields of the kind; a picture also its file bytes).
    virtual void SaveToStream(TMemoryStream& AStream) { WriteFields(AStream); }
    virtual void LoadFromStream(TMemoryStream& AStream) { ReadFields(AStream); }
    // A snapshot of the object's state (never file bytes); fromStream restores it from position 0.
    virtual std::unique_ptr<TMemoryStream> ToStream();
    virtual void fromStream(TMemoryStream& AStream);

protected:
    // The kind's fields in the snapshot layout: written, or read and then taken over all at once.
    virtual void WriteFields(TMemoryStream& s) const = 0;
    virtual void ReadFields(TMemoryStream& s) = 0;

    struct Header {
        int64_t id = 0;
        int32_t tag = 0;
        bool visible = true;
    };
    void WriteHeader(TMemoryStream& s) const;
    // Reads identifier, tag and visibility; a tag of another kind is a read error.
    Header ReadHeader(TMemoryStream& s) const;
    void CommitHeader(const Header& h);

    int32_t FTag = 0;
    bool FSelected = false;
    bool FVisible = true;
    bool FChanged = true;
    TNotifyEvent FOnDraw;
    int64_t FObjectID = 0;
};

// Kinds whose geometry is a list of points.
class TCustomDrawPolygonObject : public TCustomDrawObject {
public:
    const TvgPolygon& Polygon() const { return FPolygon; }
    TColor Color() const { return FColor; }
    void setColor(TColor Value) { FColor = Value; }
    float Thickness() const { return FThickness; }
    void setThickness(float Value) { FThickness = Value; }

    virtual void Assign(const TvgPolygon& Value);

    TvgRect BoundRect() const override;
    void setScale(TvgPoint Value) override;
    bool ptIn(TvgPoint p) override;
    bool RectIn(const TvgRect& r) override;
    void Offset(float AX, float AY) override;
    void setRotate(TvgPoint CenterPoint, float Angle) override;
    void Drawing(TvgCanvas& ACanvas, float AWidth, float AHeight) override;
    void ScaleDrawing(TvgCanvas& ACanvas, float AWidth, float AHeight, TvgPoint AOffset, TvgPoint AScale) override;

protected:
    // Paints the given points with the given thickness through a plotter with the board set-up;
    // scaled is true for the navigation picture.
    virtual void PaintPoints(TvgCanvas& ACanvas, float AWidth, float AHeight, const TvgPolygon& pts,
                             float thickness, bool scaled);
    void WriteFields(TMemoryStream& s) const override;
    void ReadFields(TMemoryStream& s) override;

    TvgPolygon FPolygon;
    TColor FColor = 0;
    float FThickness = 1;
};

class TCustomDrawObject_Pen : public TCustomDrawPolygonObject {
public:
    TCustomDrawObject_Pen();
};

class TCustomDrawObject_Marker : public TCustomDrawPolygonObject {
public:
    TCustomDrawObject_Marker();
    float Rotate() const { return FRotate; }
    void setRotate(TvgPoint CenterPoint, float Angle) override;

protected:
    void PaintPoints(TvgCanvas& ACanvas, float AWidth, float AHeight, const TvgPolygon& pts, float thickness,
                     bool scaled) override;
    float FRotate = 0;
};

class TCustomDrawObject_Brush : public TCustomDrawPolygonObject {
public:
    TCustomDrawObject_Brush();

protected:
    void PaintPoints(TvgCanvas& ACanvas, float AWidth, float AHeight, const TvgPolygon& pts, float thickness,
                     bool scaled) override;
};

class TCustomDrawObject_Line : public TCustomDrawObject_Pen {
public:
    TCustomDrawObject_Line();
    bool RectIn(const TvgRect& r) override;
};

class TCustomDrawObject_Rectangle : public TCustomDrawObject_Pen {
public:
    TCustomDrawObject_Rectangle();
    // Value[0] is the top-left, Value[1] the bottom-right corner; five points are stored.
    void Assign(const TvgPolygon& Value) override;
};

class TCustomDrawObject_Ellipse : public TCustomDrawPolygonObject {
public:
    TCustomDrawObject_Ellipse();
    // The 13 points of the ellipse in the rectangle Value[0]-Value[1].
    void Assign(const TvgPolygon& Value) override;

protected:
    void PaintPoints(TvgCanvas& ACanvas, float AWidth, float AHeight, const TvgPolygon& pts, float thickness,
                     bool scaled) override;
};

class TCustomDrawObject_Vector : public TCustomDrawObject {
public:
    TCustomDrawObject_Vector();

    const TvgPathData& PathData() const { return *FPathData; }
    TColor Color() const { return FColor; }
    void setColor(TColor Value) { FColor = Value; }
    float Thickness() const { return FThickness; }
    void setThickness(float Value) { FThickness = Value; }
    bool Fill() const { return FFill; }
    void setFill(bool Value) { FFill = Value; }

    void Assign(const TvgPathData& Value);
    // The path stretched so that its bounds fill ARect (a side without extent is only moved).
    void Assign(const TvgPathData& Value, const TvgRect& ARect);

    TvgRect BoundRect() const override;
    void setScale(TvgPoint Value) override;
    bool ptIn(TvgPoint p) override;
    bool RectIn(const TvgRect& r) override;
    void Offset(float AX, float AY) override;
    void setRotate(TvgPoint CenterPoint, float Angle) override;
    void Drawing(TvgCanvas& ACanvas, float AWidth, float AHeight) override;
    void ScaleDrawing(TvgCanvas& ACanvas, float AWidth, float AHeight, TvgPoint AOffset, TvgPoint AScale) override;

protected:
    void WriteFields(TMemoryStream& s) const override;
    void ReadFields(TMemoryStream& s) override;

private:
    void PaintPath(TvgCanvas& ACanvas, float AWidth, float AHeight, const TvgPathData& path, float thickness);

    std::unique_ptr<TvgPathData> FPathData;
    TColor FColor = 0;
    float FThickness = 1;
    bool FFill = false;
};

// A picture file placed inside four corners (top-left, top-right, bottom-right, bottom-left),
// reloaded from its file at every paint.
class TCustomDrawObject_Image : public TCustomDrawObject {
public:
    // The most pixels a picture read from a stream may have: about twice a UHD frame (the
    // camera's largest picture fits well within it).
    static constexpr int64_t kMaxPicturePixels = int64_t(4096) * 4096;
    // Whether the encoded picture announces more pixels than that (false when its size cannot be
    // read: the decoder then says whether it is a picture at all); w and h get the announced size.
    static bool TooLarge(const std::vector<uint8_t>& ABytes, int& w, int& h);

    TCustomDrawObject_Image();

    plat::gfx::Bitmap& Bitmap() { return FBmp; }
    const TvgPolygon& Corners() const { return FRect; }
    const std::string& Filename() const { return FFilename; }
    float RotateAngle() const { return FRotate; }

    virtual void LoadPicture(bool Load);
    virtual void DrawPicture(TvgPolygon& Corners, TvgCanvas& ACanvas, float AWidth, float AHeight);
    virtual void Assign(const std::string& AFilename, const TvgRect& ARect);

    TvgRect BoundRect() const override;
    void setScale(TvgPoint Value) override;
    bool ptIn(TvgPoint p) override;
    bool RectIn(const TvgRect& r) override;
    void Offset(float AX, float AY) override;
    void setRotate(TvgPoint CenterPoint, float Angle) override;
    void Drawing(TvgCanvas& ACanvas, float AWidth, float AHeight) override;
    void ScaleDrawing(TvgCanvas& ACanvas, float AWidth, float AHeight, TvgPoint AOffset, TvgPoint AScale) override;

    void SaveToStream(TMemoryStream& AStream) override;
    void LoadFromStream(TMemoryStream& AStream) override;

protected:
    struct Fields {
        Header header;
        std::string name;
        TvgPolygon corners;
    };
    void WriteFields(TMemoryStream& s) const override;
    void ReadFields(TMemoryStream& s) override { CommitFields(ReadImageFields(s)); }
    Fields ReadImageFields(TMemoryStream& s) const;
    void CommitFields(const Fields& f);

    plat::gfx::Bitmap FBmp;
    TvgPolygon FRect;
    std::string FFilename;   // UTF-8
    float FRotate = 0;
    bool FDisableInterpolation = true;
};

// A video file placed like a picture; a hidden file player decodes it and every decoded frame
// becomes the picture. While it plays, a 100 ms timer asks the board to repaint (OnDraw).
class TCustomDrawObject_Movie : public TCustomDrawObject_Image {
public:
    TCustomDrawObject_Movie();
    ~TCustomDrawObject_Movie() override;

    int VideoWidth() const;
    int VideoHeight() const;
    bool isPlay() const;
    void Play();
    void Stop();
    void Resume();
    void Pause();

    const TNotifyEvent& OnPlayState() const { return FOnPlayState; }
    void setOnPlayState(TNotifyEvent Value) { FOnPlayState = std::move(Value); }

    void setVisible(bool Value) override;
    void LoadPicture(bool Load) override;
    void DrawPicture(TvgPolygon& Corners, TvgCanvas& ACanvas, float AWidth, float AHeight) override;
    void Assign(const std::string& AFilename, const TvgRect& ARect) override;

    void SaveToStream(TMemoryStream& AStream) override;
    void LoadFromStream(TMemoryStream& AStream) override;
    void fromStream(TMemoryStream& AStream) override;

    TCustomTimerThread& FrameTimer() { return *FTmrFrame; }
    plat::media::VideoFilePlayer& Player() { return *FPlayer; }

private:
    void OpenPlayer(const std::string& AFilename);
    void FrameCaptured(const plat::media::DecodedFrame& frame);
    void PlayerStateChanged(plat::media::PlayState oldState, plat::media::PlayState newState);
    void FrameTick();

    std::unique_ptr<plat::media::VideoFilePlayer> FPlayer;
    bool FIsUpdate = false;
    std::unique_ptr<TCustomTimerThread> FTmrFrame;
    TNotifyEvent FOnPlayState;
};

// A temporary highlight stroke, rendered once into a bitmap and drawn with an opacity that pulses
// between 0 and 1 every 50 ms. It is never stored.
class TCustomDrawObject_Accent : public TCustomDrawObject_Pen {
public:
    TCustomDrawObject_Accent();
    ~TCustomDrawObject_Accent() override;

    const TNotifyEvent& OnFlush() const { return FOnFlush; }
    void setOnFlush(TNotifyEvent Value) { FOnFlush = std::move(Value); }
    float Opacity() const { return FOpacity; }
    float Step() const { return FStep; }
    const plat::gfx::Bitmap& Bitmap() const { return FBitmap; }
    TCustomTimerThread& Timer() { return *FTimer; }

    void Assign(const TvgPolygon& Value) override;
    void Drawing(TvgCanvas& ACanvas, float AWidth, float AHeight) override;
    void ScaleDrawing(TvgCanvas& ACanvas, float AWidth, float AHeight, TvgPoint AOffset, TvgPoint AScale) override;
    void SaveToStream(TMemoryStream& AStream) override {}
    void LoadFromStream(TMemoryStream& AStream) override {}

    // One step of the pulse (the timer's call).
    void Pulse();

private:
    void DrawBitmapInto(TvgCanvas& ACanvas, const TvgRect& r);

    plat::gfx::Bitmap FBitmap;
    TNotifyEvent FOnFlush;
    std::unique_ptr<TCustomTimerThread> FTimer;
    float FOpacity = 1.0f;
    float FStep = -0.1f;
};

// A new, empty object of the kind that tag names (nullptr for an unknown tag).
std::unique_ptr<TCustomDrawObject> NewDrawObjectOfTag(int32_t tag);

} // namespace lumi::board
