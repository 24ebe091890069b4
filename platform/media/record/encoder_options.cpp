/*
 * Parses the option texts of inputs and outputs into InputOptions and OutputOptions. Each text is
 * split at white space into option and value pairs, small parsers check the values and their
 * ranges, and the first bad pair ends the parse with a message in error. Both entry points reset
 * their result first, so nothing carries over from an earlier parse, but after a failure it holds
 * whatever was read before the bad pair.
 */
#include "platform/media/record/encoder_options.h"

#include <charconv>
#include <sstream>

namespace plat::record {

namespace {

// There is no quoting, so a value cannot contain a space.
std::vector<std::string> split(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> v;
    for (std::string t; in >> t;)
        v.push_back(t);
    return v;
}

// Accepts only a whole decimal number: "12k", "+5", an empty text and a value beyond 64 bits all
// fail. v may already be changed when it does, as "12k" leaves 12 in it.
bool toInt(const std::string& s, int64_t& v)
{
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// Without a slash the divisor stays 1, so "25" gives 25/1. Both parts must lie in 1 to 1000, so
// "30000/1001" is refused.
bool parseRate(const std::string& s, Rate& r)
{
    int64_t n = 0, d = 1;
    size_t slash = s.find('/');
    if (!toInt(s.substr(0, slash), n) || (slash != std::string::npos && !toInt(s.substr(slash + 1), d)))
        return false;
    if (n <= 0 || d <= 0 || n > 1000 || d > 1000)
        return false;
    r = {int(n), int(d)};
    return true;
}

bool parseSize(const std::string& s, int& w, int& h)
{
    size_t x = s.find('x');
    int64_t a = 0, b = 0;
    if (x == std::string::npos || !toInt(s.substr(0, x), a) || !toInt(s.substr(x + 1), b))
        return false;
    if (a <= 0 || b <= 0 || a > 16384 || b > 16384)
        return false;
    w = int(a);
    h = int(b);
    return true;
}

// The limit is 100000000 after scaling. Dividing the limit instead of multiplying first avoids
// overflow: for "100M" it is 100000000 / 1000000 = 100, so 100 passes and becomes 100000000, while
// "101M" is refused. A lone "k" leaves no digits and fails.
bool parseBitRate(const std::string& s, int64_t& v)
{
    if (s.empty())
        return false;
    int64_t mul = 1;
    std::string n = s;
    if (n.back() == 'k' || n.back() == 'K')
        mul = 1000, n.pop_back();
    else if (n.back() == 'M')
        mul = 1000000, n.pop_back();
    if (!toInt(n, v) || v <= 0 || v > 100000000 / mul)
        return false;
    v *= mul;
    return true;
}

bool fail(std::string& error, const std::string& text)
{
    error = text;
    return false;
}

} // namespace

bool parseInputOptions(const std::string& text, const std::string& videoKind, InputOptions& out, std::string& error)
{
    out = InputOptions{};
    // Two passes are needed because -f may come after options that depend on it: in "-s 640x480 -f
    // frameinput" the size is accepted only since the format is already known. If -f is repeated,
    // the last one counts.
    auto t = split(text);
    // the format decides which options belong
    for (size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i] == "-f")
            out.format = t[i + 1];
    if (out.format.empty())
        return fail(error, "No input format given (-f)");
    bool video = out.format == videoKind;
    // Maps command-line names to the names in an input kind's option table: "-ar 44100" becomes
    // sample_rate = "44100". The values pass through as text, unchecked here.
    static const std::map<std::string, std::string> audioKeys = {
        {"-ar", "sample_rate"}, {"-ac", "channels"}, {"-sample_fmt", "sample_fmt"},
        {"-bufsize", "bufsize"}, {"-pause_pointer", "pause_pointer"}};
    for (size_t i = 0; i < t.size(); i += 2) {
        const std::string& k = t[i];
        if (i + 1 >= t.size())
            return fail(error, "Missing value for option '" + k + "'");
        const std::string& v = t[i + 1];
        if (k == "-f")
            continue;
        if (video && k == "-input_type") {
            if (v != "bmp" && v != "canvas")
                return fail(error, "Invalid input type '" + v + "'");
            out.inputType = v;
        } else if (video && k == "-pix_fmt") {
            if (v != "bgr24")
                return fail(error, "Unsupported pixel format '" + v + "'");
            out.pixelFormat = v;
        } else if (video && k == "-r") {
            if (!parseRate(v, out.rate))
                return fail(error, "Invalid frame rate '" + v + "'");
        } else if (video && k == "-s") {
            if (!parseSize(v, out.width, out.height))
                return fail(error, "Invalid frame size '" + v + "'");
        } else if (!video && audioKeys.count(k)) {
            out.sourceOptions[audioKeys.at(k)] = v;
        } else {
            return fail(error, "Unrecognized option '" + k.substr(1) + "' for input format '" + out.format + "'");
        }
    }
    // parseRate and parseSize refuse 0, so a 0 here means the option was not given. The rate falls
    // back to 30/1, but the size has no default and must be present.
    if (video) {
        if (out.inputType.empty())
            out.inputType = "bmp";
        if (out.pixelFormat.empty())
            out.pixelFormat = "bgr24";
        if (out.rate.num == 0)
            out.rate = {30, 1};
        if (out.width == 0)
            return fail(error, "No frame size given (-s)");
    }
    return true;
}

bool parseOutputOptions(const std::string& text, OutputOptions& out, std::string& error)
{
    out = OutputOptions{};
    auto t = split(text);
    for (size_t i = 0; i < t.size(); i += 2) {
        const std::string& k = t[i];
        if (i + 1 >= t.size())
            return fail(error, "Missing value for option '" + k + "'");
        const std::string& v = t[i + 1];
        if (k == "-c:v") {
            if (v != "mpeg4")
                return fail(error, "Unknown video encoder '" + v + "'");
            out.videoCodec = v;
        } else if (k == "-c:a") {
            if (v != "aac")
                return fail(error, "Unknown audio encoder '" + v + "'");
            out.audioCodec = v;
        } else if (k == "-b:v" || k == "-b:a") {
            // The option name picks the field that parseBitRate writes to; both share the same
            // limit.
            if (!parseBitRate(v, k == "-b:v" ? out.videoBitRate : out.audioBitRate))
                return fail(error, "Invalid bit rate '" + v + "'");
        } else if (k == "-ar") {
            int64_t n = 0;
            if (!toInt(v, n) || n < 8000 || n > 96000)
                return fail(error, "Invalid sample rate '" + v + "'");
            out.sampleRate = int(n);
        } else if (k == "-r") {
            if (!parseRate(v, out.rate))
                return fail(error, "Invalid frame rate '" + v + "'");
        } else if (k == "-s") {
            if (!parseSize(v, out.width, out.height))
                return fail(error, "Invalid frame size '" + v + "'");
        } else if (k == "-strict") {
            if (v != "experimental" && v != "-2")
                return fail(error, "Invalid strictness '" + v + "'");
            out.strictExperimental = true;
        } else if (k == "-vsync") {
            if (v != "-1" && v != "auto")
                return fail(error, "Unsupported frame-rate method '" + v + "'");
            out.vsyncAuto = true;
        } else if (k == "-map") {
            // Only the form is checked here, so "0:1" is stored as the pair (0, 1);
            // Encoder::setOutput, which knows the task's inputs, refuses it because stream must be
            // 0.
            size_t c = v.find(':');
            int64_t a = 0, b = 0;
            if (c == std::string::npos || !toInt(v.substr(0, c), a) || !toInt(v.substr(c + 1), b) || a < 0 || b < 0)
                return fail(error, "Invalid stream map '" + v + "'");
            out.maps.emplace_back(int(a), int(b));
        } else {
            return fail(error, "Unrecognized output option '" + k.substr(1) + "'");
        }
    }
    // Only the video codec gets a default here; other options that were not given keep the values
    // of a fresh OutputOptions.
    if (out.videoCodec.empty())
        out.videoCodec = "mpeg4";
    return true;
}

} // namespace plat::record
