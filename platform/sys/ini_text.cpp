#include "platform/sys/ini_text.h"

#include <fstream>
#include <sstream>

#include "platform/core/strings.h"

namespace plat::sys {

void IniText::loadFromBytes(std::string_view bytes)
{
    sections_.clear();
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    Section* current = nullptr;
    size_t pos = 0;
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
            if (close == std::string::npos)
                continue;
            const std::string name = core::trim(std::string_view(line).substr(1, close - 1));
            current = find(name);
            if (!current) {
                sections_.push_back({name, {}});
                current = &sections_.back();
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || !current)
            continue;
        const std::string key = core::trim(std::string_view(line).substr(0, eq));
        if (key.empty())
            continue;
        bool seen = false;
        for (const auto& e : current->entries)
            seen = seen || e.key == key;
        if (!seen)
            current->entries.push_back({key, core::trim(std::string_view(line).substr(eq + 1))});
    }
}

bool IniText::loadFromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        sections_.clear();
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    loadFromBytes(ss.str());
    return true;
}

IniText::Section* IniText::find(std::string_view name)
{
    for (auto& s : sections_)
        if (s.name == name)
            return &s;
    return nullptr;
}

const IniText::Section* IniText::find(std::string_view name) const
{
    for (const auto& s : sections_)
        if (s.name == name)
            return &s;
    return nullptr;
}

std::string IniText::readString(std::string_view section, std::string_view key, std::string_view def) const
{
    if (const Section* s = find(section))
        for (const auto& e : s->entries)
            if (e.key == key)
                return e.value;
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
    if (!s) {
        sections_.push_back({std::string(section), {}});
        s = &sections_.back();
    }
    for (auto& e : s->entries)
        if (e.key == key) {
            e.value = value;
            return;
        }
    s->entries.push_back({std::string(key), std::string(value)});
}

} // namespace plat::sys
