#pragma once
// The five functions of the image recognition library. Paths are NUL-terminated narrow (UTF-8)
// strings with "/" separators; every result is a signed 32-bit code (see the result codes below).
#include <cstdint>

#if defined(MIRAK_BUILD)
#define MIRAK_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define MIRAK_EXPORT extern "C"
#endif

// Pictures and databases are read only from regular files, and written only to a regular file or a
// new name (a named pipe, a device or a folder answers at once). Pictures are PNG, JPEG, BMP, TIFF,
// WebP, PBM/PGM/PPM or Sun raster files, refused by the size their header announces before they are
// decoded. -6 in any picture export: the picture is beyond what the library works on within 1 GB of
// memory and a few seconds: more than 16384 pixels a side, more than 67 megapixels (registration
// and search) or 16.7 megapixels (extraction and straightening), a JPEG picture of more than 100
// scans; for registration and search also a working picture, at most 320 wide, of height 0 or
// above 2560.
//
// 0 registered; -1 the picture cannot be loaded; -2 the id is already registered; -3 the picture
// yields 10 or fewer keypoints; -4 the database file is damaged, cannot be read or cannot be
// written (nothing changed); -5 the id is below 0 (it could not be told from a search's result
// codes); -6 as above.
MIRAK_EXPORT int32_t svImageRegister(const char* data, const char* img, int32_t id);
// The id of the recognised image; -1 the picture cannot be loaded; -2 the database file is missing,
// unreadable, damaged or empty; -4 no registered image is recognised; -6 as above.
MIRAK_EXPORT int32_t svImageSearch(const char* data, const char* img);
// 0 deleted; -1 the database file is missing, unreadable or damaged; -2 the id is not registered
// (also in an empty database); -3 the database file cannot be rewritten or (for the last image)
// deleted.
MIRAK_EXPORT int32_t svImageDelete(const char* data, int32_t id);
// 0 done; -1 the source cannot be loaded; -5 the output picture cannot be created or written;
// -6 as above.
MIRAK_EXPORT int32_t svImageExtraction(const char* src, const char* dest);
// 0 done; -1 the source cannot be loaded; -3 no straight line was found; -5 the output picture
// cannot be written; -6 as above.
MIRAK_EXPORT int32_t svImageTwist(const char* src, const char* dest);
