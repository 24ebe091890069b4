#pragma once
// Types shared by the drawing board's units: the pen tools, the kinds of queued pointer events,
// and the little-endian memory stream in which objects, snapshots and the history are stored.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumi::board {

enum TCustomPenTool : uint8_t {
    cptNone, cptPen, cptBrush, cptMarker, cptLine, cptRectangle, cptEllipse, cptVector, cptEraser,
    cptEraserRect, cptSelect, cptArea, cptMove, cptAccent, cptZoomRect
};

enum TCustomDrawType : uint8_t { cdtDown, cdtMove, cdtUp };

// A read past the end of a stream, or a stored count or size that the rest of the stream cannot hold.
class EReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be read or written.
class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A growable block of bytes with a position. Writes overwrite or extend at the position; reads
// throw EReadError when fewer bytes are left than asked for.
class TMemoryStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}

    int64_t Size() const { return int64_t(data.size()); }
    int64_t Position() const { return pos; }
    void SetPosition(int64_t p) { pos = p < 0 ? 0 : (p > Size() ? Size() : p); }
    int64_t Remaining() const { return Size() - pos; }
    const std::vector<uint8_t>& Bytes() const { return data; }
    void Clear() { data.clear(); pos = 0; }

    void Write(const void* buf, size_t n);
    void Read(void* buf, size_t n);

    void WriteInt8(uint8_t v) { Write(&v, 1); }
    void WriteInt32(int32_t v) { Write(&v, 4); }
    void WriteInt64(int64_t v) { Write(&v, 8); }
    void WriteSingle(float v) { Write(&v, 4); }
    void WriteBool(bool v) { WriteInt8(v ? 1 : 0); }
    uint8_t ReadInt8() { uint8_t v; Read(&v, 1); return v; }
    int32_t ReadInt32() { int32_t v; Read(&v, 4); return v; }
    int64_t ReadInt64() { int64_t v; Read(&v, 8); return v; }
    float ReadSingle() { float v; Read(&v, 4); return v; }
    bool ReadBool() { return ReadInt8() != 0; }

    // A count of items of itemSize bytes each that must fit in the rest of the stream.
    size_t ReadCount(size_t itemSize);
    // A coordinate or width of the board: a finite single within +-kValueLimit, else EReadError.
    static constexpr float kValueLimit = 1e6f;
    float ReadValue();
    // A UTF-16LE string preceded by its length in code units (4 bytes).
    void WriteString16(const std::u16string& s);
    std::u16string ReadString16();

private:
    std::vector<uint8_t> data;
    int64_t pos = 0;
};

static_assert(sizeof(float) == 4, "singles are 32-bit IEEE values");

} // namespace lumi::board
