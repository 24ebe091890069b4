// The address rules of the web page: what a typed text opens, and where a page may go by itself.
#include "platform/ui/web/web_view.h"

#include "platform/core/strings.h"

#include <cctype>
#include <string_view>
#include <sys/stat.h>

namespace plat::ui {

namespace {

// The scheme of an address ("http", "file", ...) in lower case; "" when the text has none. A
// drive-less text such as "example.org:8080/x" counts as having no scheme when a digit follows
// the colon (a port).
std::string schemeOf(const std::string& s)
{
    const size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.') || (i == 0 && !std::isalpha(c)))
            return {};
    }
    if (colon + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[colon + 1])))
        return {};
    return core::lowerCase(s.substr(0, colon));
}

bool isExistingFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && path[0] == '/' && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The local path of a "file:" address ("file:///a/b" or "file:/a/b"), percent escapes decoded.
std::string filePathOf(const std::string& url)
{
    std::string rest = url.substr(5);
    if (rest.rfind("//", 0) == 0) {
        rest = rest.substr(2);
        const size_t slash = rest.find('/');
        if (slash == std::string::npos)
            return {};
        const std::string host = core::lowerCase(rest.substr(0, slash));
        if (!host.empty() && host != "localhost")
            return {};   // another machine's file
        rest = rest.substr(slash);
    }
    std::string out;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
            out.push_back(char(std::stoi(rest.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            break;
        } else {
            out.push_back(rest[i]);
        }
    }
    return out;
}

std::string fileUrlOf(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::string_view("/-._~").find(char(c)) != std::string_view::npos) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

} // namespace

std::string webAddressFor(const std::string& typed)
{
    const std::string t = core::trim(typed);
    if (t.empty() || core::sameText(t, "about:blank"))
        return "about:blank";
    if (t[0] == '/')
        return isExistingFile(t) ? fileUrlOf(t) : std::string();
    const std::string scheme = schemeOf(t);
    if (scheme == "http" || scheme == "https")
        return t;
    if (scheme == "file")
        return isExistingFile(filePathOf(t)) ? t : std::string();
    if (!scheme.empty())
        return {};
    if (t.find_first_of(" \t") != std::string::npos)
        return {};   // not an address
    return "https://" + t;
}

bool webNavigationAllowed(const std::string& url, bool topLevel)
{
    const std::string scheme = schemeOf(url);
    if (scheme == "http" || scheme == "https" || scheme == "file" || scheme == "data" || core::sameText(url, "about:blank"))
        return true;
    // Content a page made itself (a blob of its own, an inline frame's text) shows in its frames.
    return !topLevel && (scheme == "blob" || core::sameText(url, "about:srcdoc"));
}

} // namespace plat::ui
