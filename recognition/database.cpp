/*
 * Turns the text database into lists in memory and back. Loading reads the file's bytes, splits
 * them into tokens and checks each count and offset against the others, leaving the lists empty
 * when anything disagrees. Adding an image loads first, then builds the complete new text in one
 * string and hands it over for a single replacement of the file; removing one works from lists the
 * caller has already loaded. The lists are not updated after a write, so they show the file as it
 * was before, until the next load.
 */
#include "recognition/database.h"

#include "recognition/files.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace mirak {

// The three lists describe one file and are emptied together. Pointers and references into them
// are invalid afterwards, and loading calls this first.
void Database::clear()
{
    profiles.clear();
    keypoints.clear();
    ids.clear();
}

Database& App()
{
    // Built on the first call and shared from then on, so a load through one caller replaces the
    // lists another one read earlier.
    static Database db;
    return db;
}

// ---- number formats ----

void AppendFloat(std::string& out, float v)
{
    // Six significant digits, a sign, a point and an exponent fit easily; to_chars writes no
    // terminating NUL, so the length comes from res.ptr.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
    const size_t e = s.find('e');
    if (e == std::string_view::npos) {
        out.append(s);
        return;
    }
    // "e-05" becomes "e-005": the exponent has at least three digits.
    out.append(s.substr(0, e + 2));                 // mantissa, 'e' and the sign
    const std::string_view digits = s.substr(e + 2);
    // For 0.00001 to_chars gives "1e-05": the digits "05" get one zero in front and the result is
    // "1e-005". An exponent that already has three digits would get none.
    for (size_t n = digits.size(); n < 3; ++n)
        out.push_back('0');
    out.append(digits);
}

void AppendInt(std::string& out, long long v)
{
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// ---- reading ----

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Whitespace-separated tokens of a text, parsed strictly: a token that is not wholly a number of
// the asked type fails the read.
class Tokens {
public:
    explicit Tokens(std::string_view t) : text(t) {}

    bool atEnd()
    {
        skip();
        return pos >= text.size();
    }
    // Parses into a long long and compares with lo and hi before narrowing, so a number too large
    // for T is refused instead of wrapping. v is assigned only on success.
    template <class T>
    bool integer(T& v, T lo, T hi)
    {
        std::string_view t = next();
        // from_chars does not accept a leading plus sign, so it is dropped here.
        if (!t.empty() && t.front() == '+')
            t.remove_prefix(1);
        long long x = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
        if (t.empty() || ec != std::errc() || p != t.data() + t.size() || x < lo || x > hi)
            return false;
        v = static_cast<T>(x);
        return true;
    }
    bool real(float& v)
    {
        std::string_view t = next();
        if (!t.empty() && t.front() == '+')
            t.remove_prefix(1);
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        // Out-of-range and non-finite values are refused like any other damage.
        return !t.empty() && ec == std::errc() && p == t.data() + t.size() && std::isfinite(v);
    }

private:
    void skip()
    {
        while (pos < text.size() && IsSpace(text[pos]))
            ++pos;
    }
    // Returns an empty view at the end of the text, which both number readers treat as a failure;
    // a text cut short therefore fails at the first absent number. The view points into the
    // caller's text, which must outlive it.
    std::string_view next()
    {
        skip();
        const size_t start = pos;
        while (pos < text.size() && !IsSpace(text[pos]))
            ++pos;
        return text.substr(start, pos - start);
    }
    std::string_view text;
    size_t pos = 0;
};

// Smallest text a record can take: "0 0 0 0 " for a profile record, 70 one-digit numbers for a
// keypoint line. Counts that announce more records than the text can hold are refused before
// anything is allocated for them.
constexpr size_t kMinProfileText = 8;
// Works out at 140 bytes: 70 numbers, each one digit and one separator.
constexpr size_t kMinKeypointText = 2 * (6 + kDescriptorLength);

// An empty database: no text at all, or nothing but the counts of zero images, zero profile
// records and zero keypoints. It holds nothing to lose.
bool IsEmptyDatabase(std::string_view text)
{
    Tokens in(text);
    // Stops early when the text ends, so "0" and "0 0" count as empty just like "0 0 0". A nonzero
    // number or a fourth token makes the answer false.
    for (int k = 0; k < 3 && !in.atEnd(); ++k) {
        uint32_t zero = 0;
        if (!in.integer(zero, uint32_t(0), uint32_t(0)))
            return false;
    }
    return in.atEnd();
}

int ParseText(Database& db, std::string_view text)
{
    if (IsEmptyDatabase(text))
        return kDbEmpty;
    Tokens in(text);
    int32_t n = 0;
    uint32_t profileCount = 0;
    if (!in.integer(n, int32_t(INT32_MIN), int32_t(INT32_MAX)) ||
        !in.integer(profileCount, uint32_t(0), uint32_t(UINT32_MAX)))
        return kDbDamaged;
    // Zero images get here only with other content beside them, so they are damage. The products
    // are taken in 64 bits because n * 960 can exceed 32 bits; two images, for example, must
    // announce exactly 1920 records.
    if (n <= 0 || profileCount != uint64_t(n) * kProfileLength ||
        uint64_t(profileCount) * kMinProfileText > text.size())
        return kDbDamaged;

    db.profiles.reserve(profileCount);
    // Sum of the keypoint counts of the blocks read so far, in 64 bits so that it can pass
    // INT32_MAX and be caught. Images with 12 and 30 keypoints must have offsets 0 and 12, and the
    // keypoint count further down must then be 42.
    int64_t expectedOffset = 0;
    for (uint32_t i = 0; i < profileCount; ++i) {
        ImagePoint p;
        uint32_t count = 0;
        long long offset = 0;
        if (!in.integer(count, uint32_t(0), uint32_t(INT32_MAX)) ||
            !in.integer(offset, (long long)INT32_MIN, (long long)INT32_MAX) || !in.real(p.scale) ||
            !in.integer(p.id, int32_t(INT32_MIN), int32_t(INT32_MAX)))
            return kDbDamaged;
        p.count = static_cast<int32_t>(count);
        p.offset = static_cast<int32_t>(offset);
        if (i % kProfileLength == 0) {
            // An image's block: its offset must be the sum of the counts before it.
            if (p.offset != expectedOffset)
                return kDbDamaged;
            expectedOffset += p.count;
            if (expectedOffset > INT32_MAX)
                return kDbDamaged;
            db.ids.push_back(p.id);
        } else {
            // The other 959 records of a block repeat its first one's count, offset and id; only
            // the value differs. Later code can therefore read an image's data from any record of
            // its block.
            const ImagePoint& first = db.profiles[i - i % kProfileLength];
            if (p.count != first.count || p.offset != first.offset || p.id != first.id)
                return kDbDamaged;
        }
        db.profiles.push_back(p);
    }

    uint32_t keypointCount = 0;
    if (!in.integer(keypointCount, uint32_t(0), uint32_t(UINT32_MAX)) || keypointCount != expectedOffset ||
        uint64_t(keypointCount) * kMinKeypointText > text.size())
        return kDbDamaged;
    db.keypoints.reserve(keypointCount);
    for (uint32_t k = 0; k < keypointCount; ++k) {
        ImagePoint p;
        if (!in.real(p.scale) || !in.real(p.x) || !in.real(p.y) || !in.real(p.orientation) ||
            !in.integer(p.laplacian, int32_t(INT32_MIN), int32_t(INT32_MAX)) ||
            !in.integer(p.id, int32_t(INT32_MIN), int32_t(INT32_MAX)))
            return kDbDamaged;
        for (float& d : p.descriptor)
            if (!in.real(d))
                return kDbDamaged;
        db.keypoints.push_back(p);
    }
    if (!in.atEnd())
        return kDbDamaged;   // more content than the counts announce
    return n;
}

// A number followed by its one space.
void PutInt(std::string& out, long long v)
{
    AppendInt(out, v);
    out += ' ';
}
void PutFloat(std::string& out, float v)
{
    AppendFloat(out, v);
    out += ' ';
}

void WriteProfileRecord(std::string& out, const ImagePoint& p, int32_t offset)
{
    PutInt(out, p.count);
    PutInt(out, offset);
    PutFloat(out, p.scale);
    PutInt(out, p.id);
}

void WriteKeypointLine(std::string& out, const ImagePoint& p)
{
    AppendFloat(out, p.scale);
    out += "  ";
    for (float v : {p.x, p.y, p.orientation})
        PutFloat(out, v);
    PutInt(out, p.laplacian);
    PutInt(out, p.id);
    for (float d : p.descriptor)
        PutFloat(out, d);
    out += '\n';
}

} // namespace

int ParseDatabase(Database& db, std::string_view text)
{
    db.clear();
    const int r = ParseText(db, text);
    if (r <= 0)
        db.clear();   // a refused text leaves no half-read lists behind
    return r;
}

// The lists are cleared before the file is touched, so a missing or unreadable file also leaves
// them empty.
int LoadDatabase(Database& db, const std::string& path)
{
    db.clear();
    std::string text;
    switch (plat::core::readFileBytes(path, text)) {
    case plat::core::FileRead::Ok:
        break;
    case plat::core::FileRead::Missing:
        return kDbMissing;
    default:   // no regular file, no permission, an I/O error
        return kDbUnreadable;
    }
    return ParseDatabase(db, text);
}

// ---- writing ----

int AppendToDatabase(Database& db, const PointList& keypoints, const PointList& profile,
                     const std::string& path, int32_t id)
{
    // A missing or empty database is no error here: both go on to the branch that starts a new
    // file. The -1 returned below thus means a duplicate id, although kDbEmpty has the same value.
    const int n = LoadDatabase(db, path);
    if (n == kDbDamaged || n == kDbUnreadable)
        return n;
    std::string out;
    if (n > 0) {
        if (std::find(db.ids.begin(), db.ids.end(), id) != db.ids.end())
            return -1;
        // New keypoints go at the end, so their first index is the present number of keypoints and
        // the offsets of the existing images stay valid.
        const int32_t offset = static_cast<int32_t>(db.keypoints.size());
        out.reserve((db.keypoints.size() + keypoints.size()) * 700 + (db.profiles.size() + 960) * 12);
        PutInt(out, n + 1);
        // The header grows by 960 whatever the size of profile, so the caller must pass exactly
        // that many records or the next load refuses the file.
        PutInt(out, static_cast<long long>(db.profiles.size() + kProfileLength));
        for (const ImagePoint& p : db.profiles)
            WriteProfileRecord(out, p, p.offset);
        for (const ImagePoint& p : profile)
            WriteProfileRecord(out, p, offset);
        PutInt(out, static_cast<long long>(db.keypoints.size() + keypoints.size()));
        for (const ImagePoint& p : db.keypoints)
            WriteKeypointLine(out, p);
    } else {
        out.reserve(keypoints.size() * 700 + 960 * 12);
        PutInt(out, 1);
        PutInt(out, kProfileLength);
        for (const ImagePoint& p : profile)
            WriteProfileRecord(out, p, 0);
        PutInt(out, static_cast<long long>(keypoints.size()));
    }
    for (const ImagePoint& p : keypoints)
        WriteKeypointLine(out, p);
    return plat::core::replaceFileContent(path, out) ? 1 : 0;
}

// Expects db as just loaded with n images, and offset, count and firstProfile taken from one
// image's block, with firstProfile a multiple of 960.
int RewriteDatabase(const Database& db, int n, const std::string& path, int offset, int count,
                    int firstProfile)
{
    if (n == 1)
        return RemoveFile(path) ? 1 : 0;

    std::string out;
    out.reserve(db.keypoints.size() * 700 + db.profiles.size() * 12);
    PutInt(out, n - 1);
    PutInt(out, static_cast<long long>(db.profiles.size()) - kProfileLength);
    // Offsets are recomputed: at the start of every kept image the running sum grows by the count
    // of the record written last.
    long long running = 0;
    const ImagePoint* lastWritten = nullptr;
    for (size_t i = 0; i < db.profiles.size(); ++i) {
        if (i >= size_t(firstProfile) && i < size_t(firstProfile) + kProfileLength)
            continue;
        const ImagePoint& p = db.profiles[i];
        // With counts 12, 30 and 20 and the second image removed, the first keeps offset 0; at the
        // start of the third the last record written has count 12, so its offset becomes 12
        // instead of 42.
        if (i % kProfileLength == 0 && lastWritten)
            running += lastWritten->count;
        WriteProfileRecord(out, p, static_cast<int32_t>(running));
        lastWritten = &p;
    }
    PutInt(out, static_cast<long long>(db.keypoints.size()) - count);
    // Leaves out the removed image's keypoints and keeps the order of the rest, which the
    // recomputed offsets rely on. In the same example indexes 12 to 41 are skipped and 32 of 62
    // lines remain.
    for (size_t k = 0; k < db.keypoints.size(); ++k)
        if (k < size_t(offset) || k >= size_t(offset) + size_t(count))
            WriteKeypointLine(out, db.keypoints[k]);
    return plat::core::replaceFileContent(path, out) ? 1 : 0;
}

} // namespace mirak
