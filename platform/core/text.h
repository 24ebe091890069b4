#pragma once
// Text files and encodings. Text is held as UTF-8 in std::string. Files are read as UTF-8 with or
// without a byte-order mark, or as UTF-16 little- or big-endian with or without one (UTF-16 without
// a mark is told by its zero bytes, which UTF-8 text never holds); a file is written back in the
// encoding it was read in. Bytes that are not valid UTF-8 are kept as they are (nothing is lost on
// a round trip).
#include <cstddef>
#include <string>
#include <string_view>

namespace plat::core {

enum class TextEncoding { Utf8, Utf8Bom, Utf16LeBom, Utf16Le, Utf16BeBom, Utf16Be };

struct DecodedText {
    std::string text;                       // UTF-8, without byte-order mark
    TextEncoding encoding = TextEncoding::Utf8;
};

DecodedText decodeText(std::string_view bytes);
std::string encodeText(std::string_view utf8, TextEncoding encoding);

// Reads the whole file; false when it cannot be opened or read (text left empty).
bool readTextFile(const std::string& path, DecodedText& out);


// UTF-16 <-> UTF-8. Unpaired surrogates become U+FFFD; invalid UTF-8 bytes are read as U+FFFD.
std::string utf16ToUtf8(std::u16string_view s);
std::u16string utf8ToUtf16(std::string_view s);

// The first maxChars code points of s (never cuts a sequence in two).
std::string utf8Left(std::string_view s, size_t maxChars);

} // namespace plat::core
