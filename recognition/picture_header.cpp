#include "recognition/picture_header.h"

#include <cstdint>

namespace mirak {

namespace {

// Unsigned integers of 1 to 8 bytes at a position, in either byte order; empty past the end.
struct Bytes {
    std::string_view b;

    bool has(uint64_t at, uint64_t n) const { return at <= b.size() && n <= b.size() - at; }
    std::optional<uint64_t> big(uint64_t at, int n) const
    {
        if (!has(at, uint64_t(n)))
            return std::nullopt;
        uint64_t v = 0;
        for (int k = 0; k < n; ++k)
            v = (v << 8) | uint8_t(b[size_t(at) + size_t(k)]);
        return v;
    }
    std::optional<uint64_t> little(uint64_t at, int n) const
    {
        if (!has(at, uint64_t(n)))
            return std::nullopt;
        uint64_t v = 0;
        for (int k = n - 1; k >= 0; --k)
            v = (v << 8) | uint8_t(b[size_t(at) + size_t(k)]);
        return v;
    }
    std::optional<uint64_t> read(uint64_t at, int n, bool littleEndian) const
    {
        return littleEndian ? little(at, n) : big(at, n);
    }
    bool startsWith(std::string_view s, size_t at = 0) const { return has(at, s.size()) && b.substr(at, s.size()) == s; }
};

std::optional<cv::Size> Positive(int64_t w, int64_t h)
{
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX)
        return std::nullopt;
    return cv::Size(int(w), int(h));
}

std::optional<cv::Size> Positive(std::optional<uint64_t> w, std::optional<uint64_t> h)
{
    if (!w || !h || *w > uint64_t(INT32_MAX) || *h > uint64_t(INT32_MAX))
        return std::nullopt;
    return Positive(int64_t(*w), int64_t(*h));
}

std::optional<cv::Size> PngSize(const Bytes& in)
{
    if (!in.startsWith("IHDR", 12))
        return std::nullopt;
    return Positive(in.big(16, 4), in.big(20, 4));
}

std::optional<cv::Size> JpegSize(const Bytes& in)
{
    uint64_t at = 2;
    while (in.has(at, 4)) {
        if (uint8_t(in.b[at]) != 0xFF) {   // stray bytes between segments, which decoders skip
            ++at;
            continue;
        }
        const uint8_t marker = uint8_t(in.b[at + 1]);
        if (marker == 0xFF) {   // fill byte
            ++at;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {   // no segment behind these
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)   // the scan or the end before any frame header
            return std::nullopt;
        const uint64_t length = *in.big(at + 2, 2);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
            return Positive(in.big(at + 7, 2), in.big(at + 5, 2));
        if (length < 2)
            return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<cv::Size> BmpSize(const Bytes& in)
{
    const std::optional<uint64_t> header = in.little(14, 4);
    if (!header)
        return std::nullopt;
    if (*header == 12)   // the old core header: 16-bit sizes
        return Positive(in.little(18, 2), in.little(20, 2));
    const std::optional<uint64_t> w = in.little(18, 4), h = in.little(22, 4);
    if (!w || !h)
        return std::nullopt;
    const int64_t height = int32_t(uint32_t(*h));   // negative for rows stored top-down
    return Positive(int32_t(uint32_t(*w)), height < 0 ? -height : height);
}

// The first directory of a TIFF or BigTIFF file, the one the decoder reads: image width and length,
// and the tile size where the picture is stored in tiles. A field that appears twice, has another
// count than one or a type that holds no whole number leaves the size unknown.
std::optional<cv::Size> TiffSize(const Bytes& in)
{
    const bool le = in.b[0] == 'I';
    const std::optional<uint64_t> version = in.read(2, 2, le);
    if (!version || (*version != 42 && *version != 43))
        return std::nullopt;
    const bool big = *version == 43;
    const int offsetBytes = big ? 8 : 4, countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
    if (big && (in.read(4, 2, le) != uint64_t(8) || in.read(6, 2, le) != uint64_t(0)))
        return std::nullopt;
    const std::optional<uint64_t> directory = in.read(big ? 8 : 4, offsetBytes, le);
    if (!directory)
        return std::nullopt;
    const std::optional<uint64_t> entries = in.read(*directory, countBytes, le);
    // (The count was read, so the directory's start lies inside the file.)
    if (!entries || *entries > in.b.size() / uint64_t(entryBytes) ||
        !in.has(*directory + uint64_t(countBytes), *entries * uint64_t(entryBytes)))
        return std::nullopt;

    enum { Width, Length, TileWidth, TileLength, Fields };
    std::optional<uint64_t> field[Fields];
    for (uint64_t e = 0; e < *entries; ++e) {
        const uint64_t at = *directory + uint64_t(countBytes) + e * uint64_t(entryBytes);
        const uint64_t tag = *in.read(at, 2, le);
        const int which = tag == 256 ? Width : tag == 257 ? Length : tag == 322 ? TileWidth : tag == 323 ? TileLength : -1;
        if (which < 0)
            continue;
        if (field[which] || *in.read(at + 4, offsetBytes, le) != 1)
            return std::nullopt;
        // Whole numbers of one, two, four or eight bytes (the signed ones must not be negative);
        // the value stands left-justified in the entry's value field.
        const uint64_t type = *in.read(at + 2, 2, le);
        const int size = (type == 1 || type == 6) ? 1 : (type == 3 || type == 8) ? 2 : (type == 4 || type == 9) ? 4
                       : (big && (type == 16 || type == 17)) ? 8 : 0;
        if (size == 0)
            return std::nullopt;
        const uint64_t value = *in.read(at + 4 + uint64_t(offsetBytes), size, le);
        const bool isSigned = type == 6 || type == 8 || type == 9 || type == 17;
        if (isSigned && (value >> (8 * size - 1)) != 0)
            return std::nullopt;
        field[which] = value;
    }
    if (!field[Width] || !field[Length])
        return std::nullopt;
    uint64_t w = *field[Width], h = *field[Length];
    if (field[TileWidth] || field[TileLength]) {
        if (!field[TileWidth] || !field[TileLength])
            return std::nullopt;
        w = std::max(w, *field[TileWidth]);
        h = std::max(h, *field[TileLength]);
    }
    return Positive(w, h);
}

std::optional<cv::Size> WebpSize(const Bytes& in)
{
    if (in.startsWith("VP8X", 12)) {   // the extended format: the canvas size
        const std::optional<uint64_t> w = in.little(24, 3), h = in.little(27, 3);
        if (!w || !h)
            return std::nullopt;
        return Positive(int64_t(*w) + 1, int64_t(*h) + 1);
    }
    if (in.startsWith("VP8L", 12)) {   // lossless: 14 bits each of width - 1 and height - 1
        const std::optional<uint64_t> bits = in.little(21, 4);
        if (!bits || uint8_t(in.b[20]) != 0x2F)
            return std::nullopt;
        return Positive(int64_t(*bits & 0x3FFF) + 1, int64_t((*bits >> 14) & 0x3FFF) + 1);
    }
    if (in.startsWith("VP8 ", 12)) {   // lossy: behind the frame tag and the start code
        const std::optional<uint64_t> w = in.little(26, 2), h = in.little(28, 2);
        if (!w || !h || !in.startsWith("\x9d\x01\x2a", 23))
            return std::nullopt;
        return Positive(int64_t(*w & 0x3FFF), int64_t(*h & 0x3FFF));
    }
    return std::nullopt;
}

// PBM, PGM and PPM: after the two-byte magic, decimal numbers separated by white space, where a
// "#" starts a comment up to the end of its line (the rules the decoder reads them by).
std::optional<cv::Size> AnymapSize(const Bytes& in)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    size_t at = 2;
    auto number = [&]() -> std::optional<int64_t> {
        for (;;) {
            if (at >= in.b.size())
                return std::nullopt;
            const char c = in.b[at];
            if (c >= '0' && c <= '9')
                break;
            if (c == '#') {
                while (at < in.b.size() && in.b[at] != '\n' && in.b[at] != '\r')
                    ++at;
            } else if (space(c)) {
                ++at;
            } else {
                return std::nullopt;
            }
        }
        int64_t v = 0;
        while (at < in.b.size() && in.b[at] >= '0' && in.b[at] <= '9') {
            v = v * 10 + (in.b[at++] - '0');
            if (v > INT32_MAX)
                return std::nullopt;
        }
        if (at >= in.b.size())   // the number may go on beyond what was read
            return std::nullopt;
        return v;
    };
    if (!in.has(0, 3) || !space(in.b[2]))
        return std::nullopt;
    const std::optional<int64_t> w = number();
    const std::optional<int64_t> h = w ? number() : std::nullopt;
    if (!w || !h)
        return std::nullopt;
    return Positive(*w, *h);
}

} // namespace

std::optional<cv::Size> PeekPictureSize(std::string_view b)
{
    const Bytes in{b};
    if (in.startsWith(std::string_view("\x89PNG\r\n\x1a\n", 8)))
        return PngSize(in);
    if (in.startsWith("\xff\xd8"))
        return JpegSize(in);
    if (in.startsWith("BM"))
        return BmpSize(in);
    if (in.startsWith(std::string_view("II*\0", 4)) || in.startsWith(std::string_view("MM\0*", 4)) ||
        in.startsWith(std::string_view("II+\0", 4)) || in.startsWith(std::string_view("MM\0+", 4)))
        return TiffSize(in);
    if (in.startsWith("RIFF") && in.startsWith("WEBP", 8))
        return WebpSize(in);
    if (in.startsWith("GIF87a") || in.startsWith("GIF89a"))
        return Positive(in.little(6, 2), in.little(8, 2));
    if (in.has(0, 2) && b[0] == 'P' && b[1] >= '1' && b[1] <= '6')
        return AnymapSize(in);
    if (in.startsWith("\x59\xa6\x6a\x95"))   // Sun raster
        return Positive(in.big(4, 4), in.big(8, 4));
    return std::nullopt;
}

} // namespace mirak
