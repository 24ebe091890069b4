/*
 * Finds out whether a pen tablet is attached by parsing the kernel's text list of input devices,
 * and loads modules by path. The text goes line by line through parseInputDevices, which turns
 * each capability line into words with maskWords and tests single bits with hasBit. tabletSystem
 * returns the installed TabletSystem or, while the shared atomic pointer is null, a built-in one
 * that reads the real list. ScopedTabletSystem swaps that pointer for its lifetime, so nested
 * scopes must end in reverse order.
 */
#include "platform/input/pen_tablet.h"

#include "platform/core/dynlib.h"

#include <atomic>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

namespace plat::input {

namespace {

constexpr unsigned kAbsPressure = 0x18;
constexpr unsigned kBtnToolPen = 0x140;
constexpr unsigned kBtnStylus = 0x14b;
// The kernel prints a capability mask as hexadecimal words of the machine's long, most
// significant word first.
constexpr unsigned kWordBits = sizeof(unsigned long) * 8;

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The non-empty words of text separated by spaces.
std::vector<std::string_view> spaceWords(std::string_view text) {
    std::vector<std::string_view> words;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) end = text.size();
        if (end > pos) words.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return words;
}

// The words of a mask, least significant first; empty when any word is not hexadecimal.
std::vector<unsigned long> maskWords(std::string_view text) {
    std::vector<unsigned long> words;
    for (std::string_view w : spaceWords(text)) {
        unsigned long v = 0;
        auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v, 16);
        // One bad or overflowing word voids the whole mask, since skipping it would shift the bit
        // numbers of the words above it.
        if (ec != std::errc() || p != w.data() + w.size()) return {};
        words.push_back(v);
    }
    return {words.rbegin(), words.rend()};
}

// With 64-bit words, bit 0x14b (331) is bit 11 of word 5, so a mask of five words or fewer lacks
// it. An empty mask has no bits.
bool hasBit(const std::vector<unsigned long>& words, unsigned bit) {
    size_t i = bit / kWordBits;
    return i < words.size() && ((words[i] >> (bit % kWordBits)) & 1u) != 0;
}

class SystemModule : public Module {
public:
    void* symbol(const char* name) override { return lib.symbol(name); }
    core::DynamicLibrary lib;
};

class SystemTabletSystem : public TabletSystem {
public:
    bool tabletPresent() override {
        std::ifstream in("/proc/bus/input/devices", std::ios::binary);
        if (!in) return false;
        // Read to the end of the stream, because files under /proc report a size of zero.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const InputDevice& d : parseInputDevices(text))
            if (d.isTablet()) return true;
        return false;
    }
    std::unique_ptr<Module> openModule(const std::string& absolutePath) override {
        auto m = std::make_unique<SystemModule>();
        if (!m->lib.open(absolutePath)) return nullptr;
        return m;
    }
};

std::atomic<TabletSystem*> current{nullptr};

} // namespace

std::vector<InputDevice> parseInputDevices(std::string_view text) {
    std::vector<InputDevice> devices;
    bool open = false;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        // Without a final newline the last line ends at the text's end; pos then becomes size + 1,
        // which stops the loop.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trimmed(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty()) {
            open = false;
            continue;
        }
        if (line.size() < 3 || line[1] != ':') continue;
        // The entry is made at the first usable line of a block, so repeated blank lines add no
        // empty devices.
        if (!open) {
            devices.emplace_back();
            open = true;
        }
        InputDevice& d = devices.back();
        std::string_view rest = trimmed(line.substr(2));
        if (line[0] == 'N' && rest.starts_with("Name=")) {
            rest.remove_prefix(5);
            if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
            d.name = std::string(rest);
        } else if (line[0] == 'H' && rest.starts_with("Handlers=")) {
            // When several handlers match, the last one stays: "mouse0 event5" gives event5, while
            // a bare "event" is passed over.
            for (std::string_view h : spaceWords(rest.substr(9)))
                if (h.size() > 5 && h.starts_with("event") &&
                    h.substr(5).find_first_not_of("0123456789") == std::string_view::npos)
                    d.eventNode = std::string(h);
        } else if (line[0] == 'B' && rest.starts_with("ABS=")) {
            d.pressure = hasBit(maskWords(rest.substr(4)), kAbsPressure);
        } else if (line[0] == 'B' && rest.starts_with("KEY=")) {
            auto words = maskWords(rest.substr(4));
            d.penTool = hasBit(words, kBtnToolPen) || hasBit(words, kBtnStylus);
        }
    }
    return devices;
}

TabletSystem& tabletSystem() {
    static SystemTabletSystem machine;
    TabletSystem* s = current.load();
    return s ? *s : machine;
}

// s is not owned and must outlive this scope. A saved null brings the machine's own system back.
ScopedTabletSystem::ScopedTabletSystem(TabletSystem& s) : previous(current.exchange(&s)) {}
ScopedTabletSystem::~ScopedTabletSystem() { current.store(previous); }

} // namespace plat::input
