#pragma once
// An INI text held in memory with exact names: sections and keys match case-sensitively, keys of a
// section are listed in their order in the text, and writes change only the memory copy. Used for
// version lists that come from a file or a network reply. Any byte sequence loads: lines that are
// neither a section header nor "key=value" are skipped; blanks around names and values are
// removed; a UTF-8 byte-order mark and CR line ends are accepted.
#include <string>
#include <string_view>
#include <vector>

namespace plat::sys {

class IniText {
public:
    IniText() = default;
    void loadFromBytes(std::string_view bytes);
    // False when the file cannot be read (the content is then empty).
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
    };
    Section* find(std::string_view name);
    const Section* find(std::string_view name) const;
    std::vector<Section> sections_;
};

} // namespace plat::sys
