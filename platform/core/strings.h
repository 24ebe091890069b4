#pragma once
// Small string helpers in the manner of the classic Pascal run-time library, on UTF-8 strings.
// Case rules are ASCII only (names and keys are ASCII); other characters compare as they are.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/clock.h"

namespace plat::core {

// Blanks and control characters (code <= 32) removed at both ends / the start / the end.
std::string trim(std::string_view s);
std::string trimLeft(std::string_view s);
std::string trimRight(std::string_view s);

std::string upperCase(std::string_view s);
std::string lowerCase(std::string_view s);
bool sameText(std::string_view a, std::string_view b);    // equal without regard to ASCII case
bool startsWithText(std::string_view s, std::string_view prefix);   // ASCII case ignored

// A whole 32-bit integer: optional sign and decimal digits, or "0x"/"0X" and 1 to 8 hexadecimal
// digits (read as 32 bits, so 0xFFFFFFFF is -1). Anything else, blanks included, gives nothing.
std::optional<int32_t> parseInt(std::string_view s);
int32_t strToIntDef(std::string_view s, int32_t def);

// Every occurrence of from replaced by to, left to right (an empty from changes nothing).
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);

// printf-style formatting into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Date and time by pattern: "yyyy", "yy", "mm", "dd", "hh", "nn", "ss", "zzz"; other characters
// are copied (the file-name stamp is "yymmdd_hhnnss").
std::string formatDateTime(std::string_view pattern, const LocalTime& t);

// Path pieces with "/" as separator.
std::string includeTrailingSlash(std::string_view path);
std::string excludeTrailingSlash(std::string_view path);
std::string extractFilePath(std::string_view path);   // up to and including the last "/"
std::string extractFileName(std::string_view path);   // after the last "/"

} // namespace plat::core
