#pragma once
// The recognition database: a text file of colour profiles and keypoints per registered image, and
// the process-wide state that holds what was read from it last.
//
// Layout: image count, profile record count, the profile records (count, offset, value, id, each
// followed by one space), the keypoint record count, then one line per keypoint (scale, two spaces,
// x, y, orientation, laplacian, id and 64 descriptor values, each followed by one space, "\n").
// Floats are written as printf "%g" with 6 digits and an exponent of at least three digits; every
// number is written and read without regard to the process locale, which is never changed.
#include "recognition/files.h"
#include "recognition/image_point.h"

#include <string>
#include <string_view>

namespace mirak {

// What the last read of a database left (the lists are those of the last file read).
struct Database {
    PointList profiles;              // 960 records per image, in file order
    PointList keypoints;             // all keypoint records, in file order
    std::vector<int32_t> ids;        // one id per image, in file order
    void clear();
};
Database& App();                     // the library's one state object

// LoadDatabase results besides a positive image count.
constexpr int kDbMissing = 0;        // there is no file at the path
constexpr int kDbEmpty = -1;         // an empty database: no text, or zero images, records and keypoints
constexpr int kDbDamaged = -2;       // counts disagree with the content, or it is no database text
constexpr int kDbUnreadable = -3;    // something is there but cannot be read (no regular file,
                                     // no permission, too many open files, an I/O error)

int LoadDatabase(Database& db, const std::string& path);
// The reading of a database text: the image count or kDbEmpty / kDbDamaged; the lists are empty
// unless the text was read whole.
int ParseDatabase(Database& db, std::string_view text);

// 1 written; -1 the id is already registered (nothing written); 0 the file cannot be written;
// kDbDamaged / kDbUnreadable the existing file is damaged or cannot be read (left as it is).
int AppendToDatabase(Database& db, const PointList& keypoints, const PointList& profile,
                     const std::string& path, int32_t id);

// Removes the image whose keypoints are [offset, offset + count) and whose profile records start at
// firstProfile; with n == 1 the file is deleted (the file a symbolic link leads to; the link stays). 1 done, 0 the file cannot be written or deleted.
int RewriteDatabase(const Database& db, int n, const std::string& path, int offset, int count,
                    int firstProfile);

// Number formats of the file.
void AppendFloat(std::string& out, float v);      // "%g", 6 digits, exponent of 3 or more digits
void AppendInt(std::string& out, long long v);

} // namespace mirak
