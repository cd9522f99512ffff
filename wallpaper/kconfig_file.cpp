// SPDX-License-Identifier: MIT
#include "wallpaper/kconfig_file.h"

#include <glib.h>

#include "wallpaper/config_text.h"

namespace {

// Blanks around lines, keys and values; a line's carriage return goes before them.
constexpr std::string_view kBlanks = " \t";

// The escapes that the frameworks write into values and group names. "\;" and "\," stay as
// they are: they matter only to lists, which split on them.
std::string DecodeEscapes(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (c != '\\' || index + 1 == text.size()) {
            decoded += c;
            continue;
        }
        const char next = text[++index];
        switch (next) {
            case 's':
                decoded += ' ';
                break;
            case 't':
                decoded += '\t';
                break;
            case 'n':
                decoded += '\n';
                break;
            case 'r':
                decoded += '\r';
                break;
            case '\\':
                decoded += '\\';
                break;
            case 'x':
                // Both hex digits must be inside the text: "\x41" becomes 4 * 16 + 1 = 65, the
                // letter A, while "\x4" falls through and keeps its backslash.
                if (index + 2 < text.size() && g_ascii_xdigit_value(text[index + 1]) >= 0 &&
                    g_ascii_xdigit_value(text[index + 2]) >= 0) {
                    decoded += static_cast<char>(g_ascii_xdigit_value(text[index + 1]) * 16 +
                                                 g_ascii_xdigit_value(text[index + 2]));
                    index += 2;
                    break;
                }
                [[fallthrough]];
            default:
                decoded += '\\';
                decoded += next;
                break;
        }
    }
    return decoded;
}

// "[a][b\]c][$i]" to {"a", "b]c"}; a part that begins with "$" holds flags, not a name.
std::optional<CKConfigFile::CGroupName> ParseGroupLine(std::string_view line) {
    CKConfigFile::CGroupName name;
    std::size_t index = 0;
    while (index < line.size() && line[index] == '[') {
        std::size_t end = index + 1;
        while (end < line.size() && line[end] != ']') {
            // A backslash takes the next character with it, so an escaped bracket does not close
            // the part. After a trailing backslash the index may pass the end, which is why the
            // check below uses >= and not ==.
            end += line[end] == '\\' ? 2 : 1;
        }
        if (end >= line.size()) {
            return std::nullopt;
        }
        const std::string_view part = line.substr(index + 1, end - index - 1);
        if (!part.starts_with('$')) {
            name.push_back(DecodeEscapes(part));
        }
        index = end + 1;
    }
    // Refuses text after the last bracket, and a line of flags alone such as "[$i]", which names
    // no group.
    if (index != line.size() || name.empty()) {
        return std::nullopt;
    }
    return name;
}

}  // namespace

// Reads line by line, with the latest group line deciding where keys go. Keys before the first
// group line land under the empty group name, and a group that appears twice is merged.
CKConfigFile CKConfigFile::Parse(std::string_view text) {
    CKConfigFile file;
    CGroupName group;
    while (!text.empty()) {
        const std::size_t lineEnd = text.find('\n');
        std::string_view line = text.substr(0, lineEnd);
        // The last line may lack a line end; the rest is then dropped whole, which ends the loop.
        text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1);
        line = Trim(line.ends_with('\r') ? line.substr(0, line.size() - 1) : line, kBlanks);
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        if (line.starts_with('[')) {
            // A malformed group line starts no group; what follows it belongs to no group that
            // could be asked for.
            std::optional<CGroupName> name = ParseGroupLine(line);
            group = name ? std::move(*name) : CGroupName{"\n"};
            continue;
        }
        // The first equals sign splits the line, so "a=b=c" gives the key "a" and the value "b=c".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        std::string_view key = Trim(line.substr(0, equals), kBlanks);
        const std::string_view value = Trim(line.substr(equals + 1), kBlanks);
        bool expands = false;
        bool localised = false;
        const std::size_t options = key.find('[');
        if (options != std::string_view::npos) {
            // Walks the bracketed parts after the key: "Image[$e]" sets the expansion flag and
            // "Name[de]" the locale one. Text between brackets or a missing closing bracket counts
            // as a locale, so that the line is dropped and not taken for the plain key.
            for (std::size_t index = options; index < key.size();) {
                const std::size_t end = key.find(']', index);
                if (key[index] != '[' || end == std::string_view::npos) {
                    localised = true;
                    break;
                }
                const std::string_view part = key.substr(index + 1, end - index - 1);
                if (part.starts_with('$')) {
                    expands = expands || part.find('e') != std::string_view::npos;
                } else {
                    localised = true;
                }
                index = end + 1;
            }
            key = Trim(key.substr(0, options), kBlanks);
        }
        if (localised || key.empty()) {
            continue;
        }
        // The group is created only here, after every check that may skip the line, so Groups
        // never returns one without a key. A later line for the same key replaces the earlier one,
        // whichever of them carries the expansion flag.
        auto& entry = file.m_mapGroups[group][std::string(key)];
        // The value was trimmed before its escapes are decoded, so a blank at either end survives
        // only when written as "\s".
        entry = expands ? std::nullopt : std::optional<std::string>(DecodeEscapes(value));
    }
    return file;
}

std::optional<std::string> CKConfigFile::Value(const CGroupName& group,
                                               std::string_view key) const {
    const auto found = m_mapGroups.find(group);
    if (found == m_mapGroups.end()) {
        return std::nullopt;
    }
    const auto entry = found->second.find(key);
    // Nothing comes back both for a key that is not there and for one stored without a value
    // because it asked for expansion.
    return entry == found->second.end() ? std::nullopt : entry->second;
}

// The order is that of the map, which compares names as text, part by part: {"Containments", "10"}
// comes before {"Containments", "2"}.
std::vector<CKConfigFile::CGroupName> CKConfigFile::Groups() const {
    std::vector<CGroupName> groups;
    for (const auto& [name, entries] : m_mapGroups) {
        groups.push_back(name);
    }
    return groups;
}
