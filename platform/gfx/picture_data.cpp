// Whether a picture's data reaches as far as the picture it describes. Common readers of BMP and
// GIF stop quietly where the data stops and hand back the rest blank; PNG readers pass a file whose
// last chunk is cut; JPEG readers that only log the decoder's warnings show a missing part grey.
#include "platform/gfx/picture_data.h"
#include "platform/gfx/jpeg_guard.h"

#include <cstring>
#include <memory>
#include <vector>

#include <jerror.h>
#include <zlib.h>

namespace plat::gfx {

namespace {

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | (le16(p + 2) << 16); }

// Run-length coded rows: the data must reach the end-of-picture code or fill every row.
bool rleWhole(const uint8_t* d, size_t size, size_t at, uint64_t rows, bool fourBits)
{
    uint64_t row = 0;
    while (row < rows) {
        if (at + 2 > size)
            return false;
        const uint8_t count = d[at], code = d[at + 1];
        at += 2;
        if (count != 0)
            continue;   // a run of one value
        if (code == 0) {
            ++row;   // end of row
        } else if (code == 1) {
            return true;   // end of picture
        } else if (code == 2) {
            if (at + 2 > size)
                return false;
            row += d[at + 1];   // a move right and down
            at += 2;
        } else {
            const size_t bytes = fourBits ? (size_t(code) + 1) / 2 : size_t(code);
            at += (bytes + 1) & ~size_t(1);   // literal values, padded to a whole word
            if (at > size)
                return false;
        }
    }
    return true;
}

bool bmpWhole(const uint8_t* d, size_t size)
{
    if (size < 26)
        return false;
    const uint64_t offset = le32(d + 10);
    const uint32_t header = le32(d + 14);
    int64_t width = 0, height = 0;
    uint32_t bits = 0, compression = 0;
    if (header == 12) {
        width = le16(d + 18);
        height = le16(d + 20);
        bits = le16(d + 24);
    } else {
        if (size < 34)
            return false;
        width = int32_t(le32(d + 18));
        height = int32_t(le32(d + 22));
        bits = le16(d + 28);
        compression = le32(d + 30);
    }
    if (height < 0)
        height = -height;
    if (width <= 0 || height <= 0)
        return true;   // no picture: the reader refuses it itself
    if (offset > size)
        return false;
    switch (compression) {
    case 0:    // plain rows
    case 3:    // plain rows with bit fields
    case 6: {
        const uint64_t stride = ((uint64_t(width) * bits + 31) / 32) * 4;
        return stride == 0 || uint64_t(height) <= (size - offset) / stride;
    }
    case 1: return rleWhole(d, size, size_t(offset), uint64_t(height), false);
    case 2: return rleWhole(d, size, size_t(offset), uint64_t(height), true);
    default: return true;   // kinds the reader does not decode
    }
}

// Sub-blocks up to their terminator; false when the data ends first.
bool skipBlocks(const uint8_t* d, size_t size, size_t& at)
{
    for (;;) {
        if (at >= size)
            return false;
        const size_t n = d[at];
        at += 1 + n;
        if (n == 0)
            return at <= size;
    }
}

// The first picture (the one the reader shows) must be whole: its descriptor, its colour table and
// its data up to the terminating block.
bool gifWhole(const uint8_t* d, size_t size)
{
    if (size < 13)
        return false;
    size_t at = 13;
    if (d[10] & 0x80)
        at += 3 * (size_t(2) << (d[10] & 7));
    for (;;) {
        if (at >= size)
            return false;
        const uint8_t kind = d[at];
        if (kind == 0x21) {   // an extension
            at += 2;
            if (!skipBlocks(d, size, at))
                return false;
        } else if (kind == 0x2C) {   // the picture
            if (at + 10 > size)
                return false;
            const uint8_t flags = d[at + 9];
            at += 10;
            if (flags & 0x80)
                at += 3 * (size_t(2) << (flags & 7));
            at += 1;   // the code size
            return skipBlocks(d, size, at);
        } else {
            return false;   // the trailer before any picture, or no block at all
        }
    }
}

uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// Every chunk whole, with the check sum it carries, up to the end chunk.
bool pngWhole(const uint8_t* d, size_t size)
{
    size_t at = 8;
    for (;;) {
        if (size - at < 12)
            return false;
        const uint32_t length = be32(d + at);
        if (length > size - at - 12)
            return false;
        const uint8_t* type = d + at + 4;
        const uLong sum = crc32(crc32(0L, Z_NULL, 0), type, uInt(length) + 4);
        if (sum != be32(type + 4 + length))
            return false;
        if (std::memcmp(type, "IEND", 4) == 0)
            return true;
        at += size_t(length) + 12;
    }
}

} // namespace

bool pictureDataWhole(const uint8_t* d, size_t size)
{
    if (!d || size < 2)
        return true;
    if (d[0] == 'B' && d[1] == 'M')
        return bmpWhole(d, size);
    if (size >= 6 && d[0] == 'G' && d[1] == 'I' && d[2] == 'F')
        return gifWhole(d, size);
    if (size >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0)
        return pngWhole(d, size);
    return true;
}


namespace {

[[noreturn]] void failed(j_common_ptr c)
{
    std::longjmp(reinterpret_cast<JpegGuard*>(c->err)->jump, 1);
}

// Warnings that say nothing about the picture's data (a newer JFIF version, an unknown colour
// transform code); every other warning means missing or damaged data.
void message(j_common_ptr c, int level)
{
    if (level >= 0)
        return;   // trace messages
    const int code = c->err->msg_code;
    if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM)
        return;
    failed(c);
}

void outputNothing(j_common_ptr) {}

// A progressive picture may hold any number of scans, each of which walks the whole picture: a
// small file of many empty scans would take minutes. Called between the steps of reading them.
void progress(j_common_ptr c)
{
    if (c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > kMaxJpegScans)
        failed(c);
}

// The check's decoder and the row it reads into.
struct Check : GuardedJpeg {
    std::vector<JSAMPLE> row;
};

bool readThrough(Check& c, const uint8_t* data, size_t size)
{
    jpeg_decompress_struct& info = c.info;
    if (setjmp(c.guard.jump))
        return false;
    c.start(data, size);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    // Every coefficient is still read; only the pictures made of them are small.
    info.scale_num = 1;
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    c.row.resize(size_t(info.output_width) * size_t(info.output_components));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = c.row.data();
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress(&info);   // reads up to the end of the picture: a missing end is reported
    return true;
}

} // namespace

GuardedJpeg::GuardedJpeg()
{
    info.err = jpeg_std_error(&guard.pub);
    guard.pub.error_exit = failed;
    guard.pub.emit_message = message;
    guard.pub.output_message = outputNothing;
}

GuardedJpeg::~GuardedJpeg()
{
    if (created_)
        jpeg_destroy_decompress(&info);
}

void GuardedJpeg::start(const unsigned char* data, size_t size)
{
    jpeg_create_decompress(&info);
    created_ = true;
    guard.monitor.progress_monitor = progress;
    info.progress = &guard.monitor;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
}

bool jpegDataWhole(const uint8_t* data, size_t size)
{
    if (!data || size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF)
        return true;
    auto c = std::make_unique<Check>();
    return readThrough(*c, data, size);
}

} // namespace plat::gfx
