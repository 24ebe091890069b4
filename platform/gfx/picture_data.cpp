// Whether a picture's data reaches as far as the picture it describes, and the JPEG decoder. Common
// readers of BMP and GIF stop quietly where the data stops and hand back the rest blank; PNG
// readers pass a file whose last chunk is cut; JPEG readers that only log the decoder's warnings
// show a missing part grey, while readers that take every warning as damage refuse whole pictures.
#include "platform/gfx/picture_data.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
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

// Every chunk whole up to the end chunk, and every critical chunk with the check sum it carries
// (a reader leaves out an optional chunk whose check sum is wrong, and the picture stays whole).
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
        const bool critical = (type[0] & 0x20) == 0;
        const uLong sum = crc32(crc32(0L, Z_NULL, 0), type, uInt(length) + 4);
        if (critical && sum != be32(type + 4 + length))
            return false;
        if (std::memcmp(type, "IEND", 4) == 0)
            return true;
        at += size_t(length) + 12;
    }
}

} // namespace

void fitSize(int w, int h, int maxWidth, int maxHeight, int& outW, int& outH)
{
    outW = w;
    outH = h;
    if (w <= 0 || h <= 0 || maxWidth <= 0 || maxHeight <= 0)
        return;
    if (w <= maxWidth && h <= maxHeight)
        return;
    if (int64_t(w) * maxHeight >= int64_t(h) * maxWidth) {
        outW = maxWidth;
        outH = std::max(1, int((int64_t(h) * maxWidth + w / 2) / w));
    } else {
        outH = maxHeight;
        outW = std::max(1, int((int64_t(w) * maxHeight + h / 2) / h));
    }
}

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


int64_t jpegScanCount(std::string_view b)
{
    const auto* d = reinterpret_cast<const uint8_t*>(b.data());
    const size_t size = b.size();
    if (size < 2 || d[0] != 0xFF || d[1] != 0xD8)
        return 0;
    int64_t scans = 0;
    size_t at = 2;
    // Segments are skipped by their length; the coded data behind a scan's header is walked up to
    // the next marker (a 0xFF there is followed by 0 or is a restart marker).
    while (at + 2 <= size) {
        if (d[at] != 0xFF) {
            ++at;
            continue;
        }
        const uint8_t marker = d[at + 1];
        if (marker == 0xD9)
            break;
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (at + 4 > size)
            break;
        const size_t length = (size_t(d[at + 2]) << 8) | d[at + 3];
        if (length < 2)
            break;
        if (marker == 0xDA)
            ++scans;
        at += 2 + length;
    }
    return scans;
}

namespace {

// The error handling the decoder gives libjpeg: errors and warnings that mean damage end the
// decode by a jump, nothing is printed, and a progressive picture of more than kMaxJpegScans scans
// ends it as too large.
struct JpegGuard {
    jpeg_error_mgr pub;
    jpeg_progress_mgr monitor;
    std::jmp_buf jump;
    PictureData failure = PictureData::Damaged;
    bool endMissing = false;     // the data stopped before the end-of-image marker
    uint32_t components = 0;     // the components some scan has carried, one bit each
};

JpegGuard& guardOf(j_common_ptr c) { return *reinterpret_cast<JpegGuard*>(c->err); }

[[noreturn]] void fail(j_common_ptr c, PictureData why)
{
    guardOf(c).failure = why;
    std::longjmp(guardOf(c).jump, 1);
}

[[noreturn]] void failed(j_common_ptr c)
{
    switch (c->err->msg_code) {
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
        fail(c, PictureData::TooLarge);   // more room than the picture may take
    default:
        fail(c, PictureData::Damaged);
    }
}

// Warnings about what lies around the picture's data leave it whole; a missing end is looked at
// when the decode is over; every other warning means data missing or coded wrongly.
void message(j_common_ptr c, int level)
{
    if (level >= 0)
        return;   // trace messages
    switch (c->err->msg_code) {
    case JWRN_JFIF_MAJOR:       // a newer JFIF version
    case JWRN_ADOBE_XFORM:      // an unknown colour transform code
    case JWRN_EXTRANEOUS_DATA:  // stray bytes between segments, which the decoder skips
    case JWRN_BOGUS_ICC:        // a colour profile the decoder is not asked for
        return;
    case JWRN_JPEG_EOF:
        guardOf(c).endMissing = true;
        return;
    default:
        fail(c, PictureData::Damaged);
    }
}

void outputNothing(j_common_ptr) {}

// Called between the steps of reading: a progressive picture may hold any number of scans, each of
// which walks the whole picture (a small file of many empty scans would take minutes); and the
// components of the scan being read are noted.
void progress(j_common_ptr c)
{
    if (!c->is_decompressor)
        return;
    const auto* info = reinterpret_cast<j_decompress_ptr>(c);
    if (info->input_scan_number > kMaxJpegScans)
        fail(c, PictureData::TooLarge);
    for (int i = 0; i < info->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i)
        if (info->cur_comp_info[i])
            guardOf(c).components |= 1u << (unsigned(info->cur_comp_info[i]->component_index) & 31u);
}

// Data that stopped before its end marker is whole when nothing of the picture was missing: no scan
// was cut (the decoder warned of that already), every component came in some scan, and a
// progressive picture's scans brought every coefficient to full precision. Arithmetic-coded data
// is never taken so: its decoder fills a cut scan without a warning.
bool wholeWithoutEnd(const jpeg_decompress_struct& info, const JpegGuard& g)
{
    if (info.arith_code)
        return false;
    const uint32_t all = info.num_components >= 32 ? ~0u : (1u << unsigned(info.num_components)) - 1u;
    if ((g.components & all) != all)
        return false;
    if (info.progressive_mode) {
        if (!info.coef_bits)
            return false;
        for (int c = 0; c < info.num_components; ++c)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (info.coef_bits[c][k] != 0)
                    return false;
    }
    return true;
}

// The most memory the decoder's own buffers may take: the whole-picture coefficients of a
// progressive four-component picture of the largest size, with room to spare.
constexpr long kMaxDecoderMemory = long(kMaxPicturePixels) * 4 * 2 + (long(64) << 20);

// The decompressor, ended with its owner. Kept on the heap, so that nothing the jump skips over
// changes under it.
struct Decoder {
    jpeg_decompress_struct info{};
    JpegGuard guard{};
    bool created = false;
    std::vector<JSAMPLE> cmykRow;

    Decoder()
    {
        info.err = jpeg_std_error(&guard.pub);
        guard.pub.error_exit = failed;
        guard.pub.emit_message = message;
        guard.pub.output_message = outputNothing;
    }
    ~Decoder()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

// Zero bytes behind data that has no end marker pad it (as cameras pad frames); the zero of a
// stuffed 0xFF byte is data.
size_t paddedLength(const uint8_t* data, size_t size)
{
    while (size > 2 && data[size - 1] == 0 && data[size - 2] != 0xFF)
        --size;
    return size;
}

// The CMYK row into the layout asked for. Stored inverted, as the programs that write CMYK JPEG
// pictures do.
void cmykToRow(const JSAMPLE* in, int width, JpegPixels pixels, uint8_t* out)
{
    for (int x = 0; x < width; ++x, in += 4) {
        const uint32_t k = in[3];
        const uint8_t r = uint8_t(k * in[0] / 255), g = uint8_t(k * in[1] / 255), b = uint8_t(k * in[2] / 255);
        if (pixels == JpegPixels::Bgra) {
            *out++ = b;
            *out++ = g;
            *out++ = r;
            *out++ = 0xFF;
        } else {
            *out++ = b;
            *out++ = g;
            *out++ = r;
        }
    }
}

// The decode under the guard; the jump of an error comes back here.
PictureData run(Decoder& d, const uint8_t* data, size_t size, JpegPixels pixels, int boxWidth, int boxHeight,
                const JpegRows& rows)
{
    jpeg_decompress_struct& info = d.info;
    if (setjmp(d.guard.jump))
        return d.guard.failure;
    jpeg_create_decompress(&info);
    d.created = true;
    d.guard.monitor.progress_monitor = progress;
    info.progress = &d.guard.monitor;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    info.mem->max_memory_to_use = kMaxDecoderMemory;
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return PictureData::Damaged;
    if (!pictureSizeAllowed(info.image_width, info.image_height))
        return PictureData::TooLarge;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : pixels == JpegPixels::Bgra ? JCS_EXT_BGRA : JCS_EXT_BGR;
    // The largest reduction the decoder makes (1/8, 1/4, 1/2) that keeps the picture at least as
    // large as the box (aspect kept).
    if (boxWidth > 0 && boxHeight > 0) {
        int tw = 0, th = 0;
        fitSize(int(info.image_width), int(info.image_height), boxWidth, boxHeight, tw, th);
        for (unsigned denom = 8; denom > 1; denom /= 2) {
            const uint64_t dw = (uint64_t(info.image_width) + denom - 1) / denom;
            const uint64_t dh = (uint64_t(info.image_height) + denom - 1) / denom;
            if (dw >= uint64_t(tw) && dh >= uint64_t(th)) {
                info.scale_num = 1;
                info.scale_denom = denom;
                break;
            }
        }
    }
    jpeg_calc_output_dimensions(&info);
    const int w = int(info.output_width), h = int(info.output_height);
    if (w <= 0 || h <= 0)
        return PictureData::Damaged;
    jpeg_start_decompress(&info);   // a progressive picture's scans are all read here
    size_t stride = 0;
    uint8_t* first = rows(w, h, stride);
    if (!first)
        return PictureData::TooLarge;
    if (cmyk)
        d.cmykRow.resize(size_t(w) * 4);
    while (info.output_scanline < info.output_height) {
        uint8_t* out = first + size_t(info.output_scanline) * stride;
        JSAMPROW row = cmyk ? d.cmykRow.data() : out;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return PictureData::Damaged;
        if (cmyk)
            cmykToRow(d.cmykRow.data(), w, pixels, out);
    }
    // Every scan has been read (the finish reads only up to the end marker); the decoder's
    // record of them goes with the finish.
    const bool whole = wholeWithoutEnd(info, d.guard);
    jpeg_finish_decompress(&info);   // reads up to the end of the picture
    if (d.guard.endMissing && !whole)
        return PictureData::Damaged;
    return PictureData::Whole;
}

} // namespace

PictureData decodeJpeg(const uint8_t* data, size_t size, JpegPixels pixels, int boxWidth, int boxHeight,
                       const JpegRows& rows)
{
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return PictureData::Damaged;
    auto d = std::make_unique<Decoder>();
    return run(*d, data, paddedLength(data, size), pixels, boxWidth, boxHeight, rows);
}

} // namespace plat::gfx
