/*
 * Parses INI text into a list of sections, each with a list of entries, and answers lookups
 * through hash maps from a name to its position in those lists. The lists keep the order of the
 * text. Because the maps hold positions, elements are appended or all cleared together, never
 * removed singly. Both loaders replace the earlier content, and reads and writes alike reach a
 * section through find().
 */
#include "platform/sys/ini_text.h"


#include "platform/core/strings.h"
#include "platform/core/file_read.h"

namespace plat::sys {

bool IniText::loadFromBytes(std::string_view bytes)
{
    sections_.clear();
    sectionIndex_.clear();
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    // Null until the first header, so entries ahead of it are skipped. add() may move the sections
    // in memory, which is why this pointer is set anew at each header.
    Section* current = nullptr;
    size_t keys = 0;
    size_t pos = 0;
    // The "<=" lets the last step end the loop: for "a=1" end is 3 and pos becomes 4, past the
    // size. "a=1\n" takes one more pass at pos 4 over an empty line.
    while (pos <= bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::string line = core::trim(bytes.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // A header without "]" leaves current as it was, so the keys below it join the section
            // before.
            if (close == std::string::npos)
                continue;
            const std::string name = core::trim(std::string_view(line).substr(1, close - 1));
            current = find(name);
            if (!current)
                current = &add(name);
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || !current)
            continue;
        std::string key = core::trim(std::string_view(line).substr(0, eq));
        // Skipped before the count, so repeated keys do not use up the limit. The first value
        // stays.
        if (key.empty() || current->index.count(key))
            continue;
        if (++keys > kMaxKeys) {
            sections_.clear();
            sectionIndex_.clear();
            return false;
        }
        // The size before the append is the new entry's position. The map copies the key here,
        // before the next line moves it away.
        current->index.emplace(key, current->entries.size());
        current->entries.push_back({std::move(key), core::trim(std::string_view(line).substr(eq + 1))});
    }
    return true;
}

bool IniText::loadFromFile(const std::string& path)
{
    std::string bytes;
    if (core::readFileBytes(path, bytes) != core::FileRead::Ok) {
        sections_.clear();
        sectionIndex_.clear();
        return false;
    }
    return loadFromBytes(bytes);
}

IniText::Section* IniText::find(std::string_view name)
{
    const auto it = sectionIndex_.find(std::string(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const IniText::Section* IniText::find(std::string_view name) const
{
    const auto it = sectionIndex_.find(std::string(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

IniText::Section& IniText::add(std::string_view name)
{
    sectionIndex_.emplace(std::string(name), sections_.size());
    sections_.push_back({std::string(name), {}, {}});
    return sections_.back();
}

std::string IniText::readString(std::string_view section, std::string_view key, std::string_view def) const
{
    if (const Section* s = find(section)) {
        const auto it = s->index.find(std::string(key));
        if (it != s->index.end())
            return s->entries[it->second].value;
    }
    return std::string(def);
}

std::vector<std::string> IniText::readSection(std::string_view section) const
{
    std::vector<std::string> keys;
    if (const Section* s = find(section))
        for (const auto& e : s->entries)
            keys.push_back(e.key);
    return keys;
}

bool IniText::sectionExists(std::string_view section) const { return find(section) != nullptr; }

void IniText::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    Section* s = find(section);
    if (!s)
        s = &add(section);
    const auto it = s->index.find(std::string(key));
    if (it != s->index.end()) {
        // Overwriting in place keeps the key's position in readSection(); a new key goes to the
        // end.
        s->entries[it->second].value = value;
        return;
    }
    s->index.emplace(std::string(key), s->entries.size());
    s->entries.push_back({std::string(key), std::string(value)});
}

} // namespace plat::sys
