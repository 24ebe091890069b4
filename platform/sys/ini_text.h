#pragma once
// An INI text held in memory with exact names: sections and keys match case-sensitively, keys of a
// section are listed in their order in the text, and writes change only the memory copy. Used for
// version lists that come from a file or a network reply. Any byte sequence loads: lines that are
// neither a section header nor "key=value" are skipped; blanks around names and values are
// removed; a UTF-8 byte-order mark and CR line ends are accepted. Loading takes time in proportion
// to the text, and a text with more than kMaxKeys entries is refused (loaded as empty): a version
// list has a few dozen.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plat::sys {

class IniText {
public:
    static constexpr size_t kMaxKeys = 10000;

    IniText() = default;
    // False (and empty) when the text holds more than kMaxKeys entries.
    bool loadFromBytes(std::string_view bytes);
    // False when the file cannot be read or is refused (the content is then empty).
    bool loadFromFile(const std::string& path);

    std::string readString(std::string_view section, std::string_view key, std::string_view def) const;
    // The keys of the section in text order (the first of equal keys counts once).
    std::vector<std::string> readSection(std::string_view section) const;
    bool sectionExists(std::string_view section) const;
    void writeString(std::string_view section, std::string_view key, std::string_view value);

private:
    struct Entry {
        std::string key, value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        std::unordered_map<std::string, size_t> index;   // key -> entry
    };
    Section* find(std::string_view name);
    const Section* find(std::string_view name) const;
    Section& add(std::string_view name);
    std::vector<Section> sections_;
    std::unordered_map<std::string, size_t> sectionIndex_;   // name -> section
};

} // namespace plat::sys
