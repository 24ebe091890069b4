/*
 * Keeps a block of bytes with one position, at which numbers, counts and strings are written and
 * read back. Nothing stored marks a field's type, so a reader must ask for the fields in the order
 * they were written. Read checks the length before it copies, so a short stream leaves the
 * position where it was.
 */
#include "board/u_KESTACanvasCommon.h"

namespace lumi::board {

// The stream layout is little-endian, as is every machine the program runs on.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the stream layout assumes a little-endian machine");

void TMemoryStream::Write(const void* buf, size_t n)
{
    if (n == 0)
        return;
    const size_t end = size_t(pos) + n;
    if (end > data.size())
        data.resize(end);
    std::memcpy(data.data() + pos, buf, n);
    pos = int64_t(end);
}

void TMemoryStream::Read(void* buf, size_t n)
{
    if (n > size_t(Remaining()))
        throw EReadError("Stream read error");
    if (n > 0)
        std::memcpy(buf, data.data() + pos, n);
    pos += int64_t(n);
}

float TMemoryStream::ReadValue()
{
    const float v = ReadSingle();
    if (!(v >= -kValueLimit && v <= kValueLimit))   // also not a number
        throw EReadError("Stream read error: a value out of range");
    return v;
}

size_t TMemoryStream::ReadCount(size_t itemSize)
{
    const int32_t n = ReadInt32();
    // Dividing the bytes left avoids an overflowing product and bounds the count before a caller
    // allocates: with 10 bytes left and items of 4, a count of 2 passes and 3 throws.
    if (n < 0 || (itemSize > 0 && uint64_t(n) > uint64_t(Remaining()) / itemSize))
        throw EReadError("Stream read error");
    return size_t(n);
}

void TMemoryStream::WriteString16(const std::u16string& s)
{
    WriteInt32(int32_t(s.size()));
    for (char16_t c : s) {
        const uint16_t u = uint16_t(c);
        Write(&u, 2);
    }
}

std::u16string TMemoryStream::ReadString16()
{
    const size_t n = ReadCount(2);
    std::u16string s(n, u'\0');
    for (size_t i = 0; i < n; ++i) {
        uint16_t u;
        Read(&u, 2);
        s[i] = char16_t(u);
    }
    return s;
}

} // namespace lumi::board
