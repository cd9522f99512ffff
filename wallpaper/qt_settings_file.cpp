// SPDX-License-Identifier: MIT
#include "wallpaper/qt_settings_file.h"

#include <cstdint>
#include <vector>

#include <glib.h>

#include "wallpaper/config_text.h"

namespace {

// Blanks around a line, a key and a value; a line's end may carry a carriage return too.
std::string_view TrimBlanks(std::string_view text) {
    return TrimEnd(TrimStart(text, " \t"), " \t\r");
}

// The decoded value as UTF-16 code units. Bytes of the file that are not escaped are taken as
// UTF-8 where they form it and as Latin-1 otherwise, as the two generations of the class read
// them.
std::optional<std::u16string> Unescape(std::string_view raw) {
    std::u16string units;
    std::string plain;  // Unescaped bytes waiting to be converted.
    auto flushPlain = [&]() -> bool {
        if (plain.empty()) {
            return true;
        }
        if (g_utf8_validate(plain.data(), static_cast<gssize>(plain.size()), nullptr)) {
            glong count = 0;
            gunichar2* converted = g_utf8_to_utf16(plain.data(), static_cast<glong>(plain.size()),
                                                   nullptr, &count, nullptr);
            if (converted == nullptr) {
                return false;
            }
            units.append(reinterpret_cast<const char16_t*>(converted),
                         static_cast<std::size_t>(count));
            g_free(converted);
        } else {
            for (const char c : plain) {
                units.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
            }
        }
        plain.clear();
        return true;
    };

    bool quoted = false;
    std::size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '"') {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (!quoted && (c == ',' || c == ';')) {
            // A comma makes a list of texts; a semicolon starts a comment.
            if (c == ',') {
                return std::nullopt;
            }
            while (!plain.empty() && (plain.back() == ' ' || plain.back() == '\t')) {
                plain.pop_back();
            }
            break;
        }
        if (c != '\\') {
            plain.push_back(c);
            ++i;
            continue;
        }
        if (!flushPlain() || i + 1 >= raw.size()) {
            return std::nullopt;
        }
        const char escaped = raw[i + 1];
        i += 2;
        switch (escaped) {
            case 'a':
                units.push_back(u'\a');
                break;
            case 'b':
                units.push_back(u'\b');
                break;
            case 'f':
                units.push_back(u'\f');
                break;
            case 'n':
                units.push_back(u'\n');
                break;
            case 'r':
                units.push_back(u'\r');
                break;
            case 't':
                units.push_back(u'\t');
                break;
            case 'v':
                units.push_back(u'\v');
                break;
            case 'x': {
                std::uint32_t value = 0;
                int digits = 0;
                for (; i < raw.size() && g_ascii_xdigit_value(raw[i]) >= 0; ++i, ++digits) {
                    value = (value << 4) | static_cast<std::uint32_t>(g_ascii_xdigit_value(raw[i]));
                    if (value > 0xFFFF) {
                        return std::nullopt;
                    }
                }
                if (digits == 0) {
                    return std::nullopt;
                }
                units.push_back(static_cast<char16_t>(value));
                break;
            }
            default:
                if (escaped >= '0' && escaped <= '7') {
                    std::uint32_t value = static_cast<std::uint32_t>(escaped - '0');
                    for (; i < raw.size() && raw[i] >= '0' && raw[i] <= '7'; ++i) {
                        value = value * 8 + static_cast<std::uint32_t>(raw[i] - '0');
                        if (value > 0xFFFF) {
                            return std::nullopt;
                        }
                    }
                    units.push_back(static_cast<char16_t>(value));
                } else {
                    // \" \' \? \\ and any other character stand for themselves.
                    plain.push_back(escaped);
                }
                break;
        }
    }
    if (quoted || !flushPlain()) {
        return std::nullopt;
    }
    return units;
}

std::optional<std::string> ToUtf8(const std::u16string& units) {
    if (units.empty()) {
        return std::string();
    }
    glong count = 0;
    gchar* converted = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(units.data()),
                                       static_cast<glong>(units.size()), nullptr, &count, nullptr);
    if (converted == nullptr) {
        return std::nullopt;
    }
    std::string text(converted, static_cast<std::size_t>(count));
    g_free(converted);
    return text;
}

// The raw value of the key in the group: the text after the first '=' of its line.
std::optional<std::string_view> RawValue(std::string_view fileText, std::string_view group,
                                         std::string_view key) {
    bool inGroup = false;
    std::optional<std::string_view> found;
    while (!fileText.empty()) {
        const std::size_t end = fileText.find('\n');
        std::string_view line = TrimBlanks(fileText.substr(0, end));
        fileText.remove_prefix(end == std::string_view::npos ? fileText.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            inGroup =
                line.size() >= 2 && line.back() == ']' && line.substr(1, line.size() - 2) == group;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (inGroup && equals != std::string_view::npos &&
            TrimBlanks(line.substr(0, equals)) == key) {
            // A key given twice takes its last value.
            found = TrimBlanks(line.substr(equals + 1));
        }
    }
    return found;
}

}  // namespace

std::optional<std::string> ReadQtSettingsText(std::string_view fileText, std::string_view group,
                                              std::string_view key) {
    const std::optional<std::string_view> raw = RawValue(fileText, group, key);
    if (!raw) {
        return std::nullopt;
    }
    const std::optional<std::u16string> units = Unescape(*raw);
    if (!units) {
        return std::nullopt;
    }
    std::optional<std::string> text = ToUtf8(*units);
    if (!text || text->empty() || text->front() != '@') {
        return text;
    }
    // A text of its own that starts with "@" is written with a second one; any other value
    // starting with "@" is typed (@Invalid(), @ByteArray(...), ...).
    if (text->starts_with("@@")) {
        return text->substr(1);
    }
    return std::nullopt;
}
