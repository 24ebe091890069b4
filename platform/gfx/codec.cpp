/*
 * Turns picture bytes and files into bitmaps and bitmaps back into files. Decoding meets in
 * decodeBytes(), which sends JPEG data to decodeJpegPicture() and other data through Qt's reader;
 * the caller's bitmap is replaced only once a picture has been decoded. Thumbnails first try the
 * small picture inside a JPEG's Exif block and then fall back to reducing the full one. Encoding
 * uses giflib for GIF and QImageWriter for the rest. Reading a file as a picture or thumbnail
 * needs a known extension, but the content decides how it is decoded.
 */
#include "platform/gfx/codec.h"

#include "platform/gfx/qimage_view.h"

#include "platform/core/file_read.h"
#include "platform/core/file_write.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include <gif_lib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <unordered_map>

namespace plat::gfx {

namespace {

// --- GIF writing (Qt has no GIF writer) -----------------------------------------------------------

struct GifSink {
    std::vector<uint8_t>* out;
};

// Output callback for giflib: UserData is the sink given to EGifOpen(), and returning len reports
// that everything was taken.
int gifWrite(GifFileType* gif, const GifByteType* data, int len) {
    auto* sink = static_cast<GifSink*>(gif->UserData);
    sink->out->insert(sink->out->end(), data, data + len);
    return len;
}

// Palette of at most 256 entries; index 0 is transparent when the picture has transparent pixels
// (alpha < 128). Pictures of up to 255 colours keep them exactly; others are reduced by Qt's
// indexed conversion with error diffusion.
bool encodeGif(const Bitmap& bmp, std::vector<uint8_t>& out) {
    const int w = bmp.width(), h = bmp.height();
    bool transparent = false;
    std::unordered_map<uint32_t, int> index;
    std::vector<uint32_t> palette;
    for (int y = 0; y < h && palette.size() <= 256; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = bmp.row(y)[x];
            if (alphaOf(c) < 128) {
                transparent = true;
                continue;
            }
            const uint32_t rgb = c & 0xFFFFFFu;
            // The 0 is a placeholder; the final numbers are given below, once it is known whether
            // they start at 0 or 1. Alpha is already stripped, so pixels differing only in alpha
            // share one entry.
            if (index.emplace(rgb, 0).second) palette.push_back(rgb);
        }
    const int first = transparent ? 1 : 0;
    std::vector<uint8_t> pixels(size_t(w) * size_t(h));
    std::vector<uint32_t> colors;
    // With an entry reserved for transparency, 255 colours still fit exactly while 256 go to the
    // reduction below; without one, 256 fit.
    if (palette.size() + size_t(first) <= 256) {
        colors.assign(size_t(first), 0);
        for (size_t i = 0; i < palette.size(); ++i) {
            index[palette[i]] = int(i) + first;
            colors.push_back(palette[i]);
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t c = bmp.row(y)[x];
                pixels[size_t(y) * w + x] = alphaOf(c) < 128 ? 0 : uint8_t(index[c & 0xFFFFFFu]);
            }
    } else {
        // Dropping the alpha first keeps it from influencing Qt's choice of colours.
        QImage rgb = qimageView(bmp).convertToFormat(QImage::Format_RGB32);
        QImage ind = rgb.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither | Qt::PreferDither);
        const QList<QRgb> table = ind.colorTable();
        // With first = 1 only 255 of Qt's colours fit. A pixel using the 256th, number 255, is
        // then held to 254 and stored as 255, which still fits a byte.
        const int n = std::min<int>(int(table.size()), 256 - first);
        colors.assign(size_t(first), 0);
        for (int i = 0; i < n; ++i) colors.push_back(table[i] & 0xFFFFFFu);
        for (int y = 0; y < h; ++y) {
            const uchar* s = ind.constScanLine(y);
            for (int x = 0; x < w; ++x) {
                const uint32_t c = bmp.row(y)[x];
                pixels[size_t(y) * w + x] = alphaOf(c) < 128 ? 0 : uint8_t(std::min<int>(s[x], n - 1) + first);
            }
        }
    }
    // The colour map size must be a power of two, at least 2.
    int mapSize = 2;
    while (mapSize < int(colors.size())) mapSize *= 2;
    // Unused entries are filled with black: 5 colours make a map of 8.
    colors.resize(size_t(mapSize), 0);
    std::vector<GifColorType> entries(static_cast<size_t>(mapSize));
    for (int i = 0; i < mapSize; ++i)
        entries[size_t(i)] = {GifByteType(colors[size_t(i)] >> 16), GifByteType(colors[size_t(i)] >> 8),
                              GifByteType(colors[size_t(i)])};

    // The file is built apart from out, so a failure leaves out as it was.
    std::vector<uint8_t> buf;
    GifSink sink{&buf};
    int err = 0;
    GifFileType* gif = EGifOpen(&sink, gifWrite, &err);
    if (!gif) return false;
    ColorMapObject* map = GifMakeMapObject(mapSize, entries.data());
    bool ok = map != nullptr;
    if (ok) {
        // Selects GIF89a, the version that has the control extension used for transparency.
        EGifSetGifVersion(gif, true);
        ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
    }
    // The control block applies to the image that follows it, so it must be written before the
    // image descriptor.
    if (ok && transparent) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.UserInputFlag = false;
        gcb.DelayTime = 0;
        gcb.TransparentColor = 0;
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext) == GIF_OK;
    }
    // A null map here makes the image use the palette from the screen descriptor.
    if (ok) ok = EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < h; ++y) ok = EGifPutLine(gif, pixels.data() + size_t(y) * w, w) == GIF_OK;
    if (map) GifFreeMapObject(map);
    // Runs after a failed step as well, because it also releases gif. It writes the end of the
    // file, so its own failure spoils the result too.
    if (EGifCloseFile(gif, &err) != GIF_OK) ok = false;
    if (!ok) return false;
    out.swap(buf);
    return true;
}

const char* qtFormat(PictureFormat f) {
    switch (f) {
    case PictureFormat::Jpeg: return "jpeg";
    case PictureFormat::Bmp: return "bmp";
    case PictureFormat::Png: return "png";
    case PictureFormat::Tiff: return "tiff";
    case PictureFormat::Gif: return "gif";
    case PictureFormat::Unknown: break;
    }
    return nullptr;
}

// The toolkit's readers refuse a picture that takes more memory than their limit; a picture of the
// largest size at 16 bits a channel (8 bytes a pixel) is within it.
constexpr int kReaderAllocationMegabytes = int((kMaxPicturePixels * 8) >> 20) + 64;

// Files larger than this are not read.
constexpr size_t kMaxPictureFileBytes = size_t(256) << 20;

// The picture into out, keeping out's draw mode and master alpha.
void adopt(Bitmap& picture, Bitmap& out) {
    // swap() exchanges these settings along with the pixels, so they are saved first and put back
    // afterwards.
    const DrawMode mode = out.drawMode();
    const uint8_t alpha = out.masterAlpha();
    out.swap(picture);
    out.setDrawMode(mode);
    out.setMasterAlpha(alpha);
}

// A box with a side of 0 or less means that no limit was asked for.
bool needsReduction(const Bitmap& b, int maxWidth, int maxHeight) {
    return maxWidth > 0 && maxHeight > 0 && (b.width() > maxWidth || b.height() > maxHeight);
}

// Writes to out only in the last step, so every failure before that leaves it alone.
bool decodeWith(QImageReader& reader, int maxWidth, int maxHeight, Bitmap& out) {
    if (!reader.canRead()) return false;
    // Comes from the header, so an oversized picture is turned away before its pixels are decoded.
    const QSize size = reader.size();
    if (size.isValid() && !pictureSizeAllowed(size.width(), size.height())) return false;   // too large
    // The limit holds for the whole process, so a higher one already in place is kept.
    if (QImageReader::allocationLimit() < kReaderAllocationMegabytes)
        QImageReader::setAllocationLimit(kReaderAllocationMegabytes);
    if (maxWidth > 0 && maxHeight > 0) {
        if (size.isValid()) {
            int tw = 0, th = 0;
            fitSize(size.width(), size.height(), maxWidth, maxHeight, tw, th);
            // Lets the reader deliver the reduced size directly instead of handing over the full
            // picture first.
            if (tw != size.width() || th != size.height()) reader.setScaledSize(QSize(tw, th));
        }
    }
    QImage img;
    if (!reader.read(&img) || img.isNull()) return false;
    // Catches pictures whose size was not known before reading and which therefore arrive
    // unscaled.
    if (maxWidth > 0 && maxHeight > 0 && (img.width() > maxWidth || img.height() > maxHeight)) {
        int tw = 0, th = 0;
        fitSize(img.width(), img.height(), maxWidth, maxHeight, tw, th);
        img = img.scaled(tw, th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    fromQImage(img, out);
    return true;
}

// Runs use with a reader over the bytes (not copied); false when there are none, or when they
// are not a picture of the program's formats (the toolkit's plugins read many more, animations
// among them, whose decoders take time and memory the program never budgeted for).
template <class Use>
bool withReader(const void* data, size_t size, Use&& use) {
    if (!data || size == 0) return false;
    // data must stay valid until use returns, since the reader works straight on it.
    QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data), qsizetype(size));
    QBuffer buf(&bytes);
    if (!buf.open(QIODevice::ReadOnly)) return false;
    QImageReader reader(&buf);
    // Rows are delivered as stored; an orientation noted in the picture is not applied.
    reader.setAutoTransform(false);
    const QByteArray format = reader.format();   // told by the content
    if (format != "png" && format != "bmp" && format != "gif" && format != "tiff" && format != "jpeg") return false;
    return use(reader);
}

} // namespace

// decodeJpeg() asks for its target through rows, which sizes a local bitmap and hands out its
// memory. Only a whole picture reaches out. The move also resets out's draw mode and master alpha
// to the defaults, so decodeBytes() decodes into a bitmap of its own and uses adopt().
PictureData decodeJpegPicture(const uint8_t* data, size_t size, int boxWidth, int boxHeight, Bitmap& out) {
    Bitmap picture;
    const JpegRows rows = [&picture](int w, int h, size_t& stride) -> uint8_t* {
        try {
            picture.setSize(w, h);
        } catch (const std::bad_alloc&) {
            // Reports the lack of memory as null instead of letting the exception pass through the
            // decoder.
            return nullptr;
        }
        stride = size_t(picture.strideBytes());
        return reinterpret_cast<uint8_t*>(picture.bits());
    };
    const PictureData result = decodeJpeg(data, size, JpegPixels::Bgra, boxWidth, boxHeight, rows);
    if (result == PictureData::Whole) out = std::move(picture);
    return result;
}

namespace {

// Recognised by content, so a picture with the wrong one of our extensions still reads.
bool decodeBytes(const void* data, size_t size, int maxWidth, int maxHeight, Bitmap& out) {
    const auto* d = static_cast<const uint8_t*>(data);
    if (!d || size == 0) return false;
    // FF D8 opens every JPEG. Such data never goes on to withReader() from here; pictureSize() is
    // what uses it for JPEG.
    if (size >= 2 && d[0] == 0xFF && d[1] == 0xD8) {
        Bitmap picture;
        if (decodeJpegPicture(d, size, maxWidth, maxHeight, picture) != PictureData::Whole) return false;
        // The decoder was given the box, but its result may still be larger and is then scaled the
        // rest of the way.
        if (needsReduction(picture, maxWidth, maxHeight)) {
            int tw = 0, th = 0;
            fitSize(picture.width(), picture.height(), maxWidth, maxHeight, tw, th);
            picture = fromQImage(qimageView(picture).scaled(tw, th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
        adopt(picture, out);
        return true;
    }
    if (!pictureDataWhole(d, size)) return false;
    return withReader(data, size, [&](QImageReader& reader) { return decodeWith(reader, maxWidth, maxHeight, out); });
}

// The bytes of a picture file with a known extension; only a regular file is read (a named pipe
// would hold the caller for good).
bool readPictureFile(const std::string& path, std::string& bytes) {
    // The extension is tested first, so a file with an unknown one is not even opened.
    return formatFromExtension(path) != PictureFormat::Unknown &&
           core::readFileBytes(path, bytes, kMaxPictureFileBytes) == core::FileRead::Ok;
}

} // namespace

PictureFormat formatFromExtension(std::string_view p) {
    const size_t slash = p.find_last_of('/');
    const size_t dot = p.find_last_of('.');
    // A dot before the last slash belongs to a directory: "/a.b/file" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return PictureFormat::Unknown;
    std::string ext(p.substr(dot));
    // The cast matters because tolower() is undefined for negative values, which bytes above 127
    // have where char is signed.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".jpg" || ext == ".jpeg") return PictureFormat::Jpeg;
    if (ext == ".bmp") return PictureFormat::Bmp;
    if (ext == ".png") return PictureFormat::Png;
    if (ext == ".tif" || ext == ".tiff") return PictureFormat::Tiff;
    if (ext == ".gif") return PictureFormat::Gif;
    return PictureFormat::Unknown;
}

bool decodePicture(const void* data, size_t size, Bitmap& out) {
    return decodeBytes(data, size, 0, 0, out);
}

// Asks the reader for the size without decoding pixels. width and height are set only when the
// result is true.
bool pictureSize(const void* data, size_t size, int& width, int& height) {
    return withReader(data, size, [&](QImageReader& reader) {
        const QSize s = reader.size();
        if (!s.isValid() || s.isEmpty()) return false;
        width = s.width();
        height = s.height();
        return true;
    });
}

bool decodeThumbnail(const void* data, size_t size, int maxWidth, int maxHeight, Bitmap& out, bool useEmbedded) {
    // Raised to at least 1 because decodeBytes() would take 0 as no limit and return the picture
    // at full size.
    maxWidth = std::max(1, maxWidth);
    maxHeight = std::max(1, maxHeight);
    const uint8_t* thumb = nullptr;
    size_t n = 0;
    // An embedded picture that is missing or does not decode is no error: out is still untouched,
    // and the full picture is tried next.
    if (useEmbedded && data && findEmbeddedThumbnail(static_cast<const uint8_t*>(data), size, thumb, n) &&
        decodeBytes(thumb, n, maxWidth, maxHeight, out))
        return true;
    return decodeBytes(data, size, maxWidth, maxHeight, out);
}

// On success thumb points into d and is valid only as long as those bytes are; nothing is copied.
bool findEmbeddedThumbnail(const uint8_t* d, size_t size, const uint8_t*& thumb, size_t& thumbSize) {
    if (!d || size < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
    size_t pos = 2;
    // Walk the marker segments before the picture data, looking for the Exif block.
    while (pos + 4 <= size) {
        if (d[pos] != 0xFF) return false;
        const uint8_t marker = d[pos + 1];
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 || marker == 0xFF) {
            // These markers carry no length field. An extra FF is only padding, so it is passed
            // one byte at a time.
            pos += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return false;   // picture data starts: no Exif block
        // The length is big-endian and counts its own two bytes but not the marker. For 00 10, len
        // is 16, the content is 14 bytes and the next marker lies 18 bytes on.
        const size_t len = (size_t(d[pos + 2]) << 8) | d[pos + 3];
        if (len < 2 || pos + 2 + len > size) return false;
        const uint8_t* seg = d + pos + 4;
        const size_t segLen = len - 2;
        // More than 14 bytes ensures that the 6-byte Exif mark and the 8-byte TIFF header can be
        // read. Other segments are skipped.
        if (marker == 0xE1 && segLen > 14 && std::memcmp(seg, "Exif\0\0", 6) == 0) {
            const uint8_t* t = seg + 6;   // the TIFF structure
            const size_t tl = segLen - 6;
            const bool le = t[0] == 'I' && t[1] == 'I';
            if (!le && !(t[0] == 'M' && t[1] == 'M')) return false;
            // Neither u16 nor u32 checks its offset, so each use needs a range check against tl
            // beforehand. Offsets count from the start of the TIFF structure, and its first two
            // letters tell the byte order.
            auto u16 = [&](size_t o) -> uint32_t {
                return le ? uint32_t(t[o] | (t[o + 1] << 8)) : uint32_t((t[o] << 8) | t[o + 1]);
            };
            auto u32 = [&](size_t o) -> uint32_t {
                return le ? (u16(o) | (u16(o + 2) << 16)) : ((u16(o) << 16) | u16(o + 2));
            };
            if (u16(2) != 42) return false;
            size_t ifd0 = u32(4);
            if (ifd0 + 2 > tl) return false;
            const size_t n0 = u16(ifd0);
            // A directory is a 2-byte count, 12 bytes per entry, and the 4-byte offset of the next
            // directory. With ifd0 = 8 and 10 entries, next is 130.
            const size_t next = ifd0 + 2 + n0 * 12;
            if (next + 4 > tl) return false;
            // The second directory describes the thumbnail; offset 0 means there is none.
            const size_t ifd1 = u32(next);
            if (ifd1 == 0 || ifd1 + 2 > tl) return false;
            const size_t n1 = u16(ifd1);
            if (ifd1 + 2 + n1 * 12 > tl) return false;
            uint32_t off = 0, length = 0;
            for (size_t i = 0; i < n1; ++i) {
                const size_t e = ifd1 + 2 + i * 12;
                const uint32_t tag = u16(e);
                // Tag 0x0201 holds where the thumbnail starts and 0x0202 its length in bytes; the
                // value sits 8 bytes into the entry.
                if (tag == 0x0201) off = u32(e + 8);
                if (tag == 0x0202) length = u32(e + 8);
            }
            // Subtracting after off has been checked avoids a sum that could wrap around.
            if (off == 0 || length == 0 || off > tl || length > tl - off) return false;
            thumb = t + off;
            thumbSize = length;
            return true;
        }
        pos += 2 + len;
    }
    return false;
}

// True for too many bytes, too many pixels or too many JPEG scans. A file that cannot be read
// gives false, so false does not mean that the picture will load.
bool pictureFileTooLarge(const std::string& path) {
    std::string bytes;
    switch (core::readFileBytes(path, bytes, kMaxPictureFileBytes)) {
    case core::FileRead::TooLarge: return true;
    case core::FileRead::Ok: break;
    default: return false;
    }
    int w = 0, h = 0;
    if (pictureSize(bytes.data(), bytes.size(), w, h) && !pictureSizeAllowed(w, h)) return true;
    return jpegScanCount(bytes) > kMaxJpegScans;
}

bool readPicture(const std::string& path, Bitmap& out) {
    std::string bytes;
    return readPictureFile(path, bytes) && decodePicture(bytes.data(), bytes.size(), out);
}

bool readThumbnail(const std::string& path, int maxWidth, int maxHeight, Bitmap& out, bool useEmbedded) {
    std::string bytes;
    return readPictureFile(path, bytes) &&
           decodeThumbnail(bytes.data(), bytes.size(), maxWidth, maxHeight, out, useEmbedded);
}

bool encodePicture(const Bitmap& bmp, PictureFormat format, std::vector<uint8_t>& out, int quality) {
    if (bmp.empty() || format == PictureFormat::Unknown) return false;
    if (format == PictureFormat::Gif) return encodeGif(bmp, out);
    // Only a view of the bitmap's memory, so bmp has to outlive its use here.
    QImage img = qimageView(bmp);
    // JPEG and BMP carry no alpha: write the colours as they are, opaque.
    if (format == PictureFormat::Jpeg || format == PictureFormat::Bmp) img = img.convertToFormat(QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buf(&bytes);
    if (!buf.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&buf, qtFormat(format));
    if (format == PictureFormat::Jpeg) writer.setQuality(std::clamp(quality, 0, 100));
    if (!writer.write(img)) return false;
    // Reached only after the writer has succeeded; until then out keeps its old content.
    out.assign(bytes.begin(), bytes.end());
    return true;
}

bool writePicture(const Bitmap& bmp, const std::string& path, int quality) {
    std::vector<uint8_t> bytes;
    // An unknown extension is refused by encodePicture(), so the target file is not touched.
    if (!encodePicture(bmp, formatFromExtension(path), bytes, quality)) return false;
    // Through a temporary file and a rename: a picture that cannot be written whole (a full disk)
    // leaves the file it was to replace as it was.
    return core::replaceFileContent(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace plat::gfx
