// SPDX-License-Identifier: MIT
#include "setup/message_catalogue.h"

#include <optional>

#include "files/small_file.h"
#include "raster/byte_cursor.h"

namespace {

// The magic number as a little-endian read sees it: as written, or with its bytes swapped by
// a catalogue of the other byte order.
constexpr std::uint32_t kMagic = 0x950412DE;
constexpr std::uint32_t kSwappedMagic = 0xDE120495;

std::uint32_t Swapped(std::uint32_t value) {
    return ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) |
           (value >> 24);
}

// Reads the catalogue's words at offsets that the catalogue itself names, each checked against
// the bytes before it is read.
class CWords {
public:
    CWords(std::span<const std::uint8_t> bytes, bool swapped) : m_bytes(bytes), m_bSwapped(swapped) {}

    std::optional<std::uint32_t> At(std::uint64_t offset) const {
        CByteCursor cursor(m_bytes);
        if (offset > m_bytes.size() || !cursor.Skip(static_cast<std::size_t>(offset))) {
            return std::nullopt;
        }
        const std::optional<std::uint32_t> word = cursor.U32();
        if (!word) {
            return std::nullopt;
        }
        return m_bSwapped ? Swapped(*word) : *word;
    }

    // The text of a table's entry: its length and offset, at `entry`; the bytes and the NUL that
    // msgfmt puts after them must lie within the catalogue, and the text ends at its first NUL
    // (a plural's other forms follow it).
    std::optional<std::string_view> Text(std::uint64_t entry) const {
        const std::optional<std::uint32_t> length = At(entry);
        const std::optional<std::uint32_t> offset = At(entry + 4);
        if (!length || !offset || *offset > m_bytes.size() ||
            *length >= m_bytes.size() - *offset) {
            return std::nullopt;
        }
        std::string_view text(reinterpret_cast<const char*>(m_bytes.data()) + *offset, *length);
        return text.substr(0, text.find('\0'));
    }

private:
    std::span<const std::uint8_t> m_bytes;
    bool m_bSwapped;
};

}  // namespace

struct CMessageCatalogueParser {
    static CResult<CMessageCatalogue, CCatalogueError> Parse(std::span<const std::uint8_t> bytes) {
        const std::optional<std::uint32_t> magic = CWords(bytes, false).At(0);
        if (!magic || (*magic != kMagic && *magic != kSwappedMagic)) {
            return CCatalogueError{"not a compiled message catalogue (no .mo magic number)"};
        }
        const CWords words(bytes, *magic == kSwappedMagic);
        const std::optional<std::uint32_t> revision = words.At(4);
        const std::optional<std::uint32_t> count = words.At(8);
        const std::optional<std::uint32_t> originals = words.At(12);
        const std::optional<std::uint32_t> translations = words.At(16);
        if (!revision || !count || !originals || !translations) {
            return CCatalogueError{"the catalogue's header is cut short"};
        }
        // Major revisions 0 and 1 share the tables read here; a later one may not.
        if ((*revision >> 16) > 1) {
            return CCatalogueError{"the catalogue's revision is not known"};
        }
        // Each entry takes eight bytes in each table, so a count that the bytes cannot hold is
        // refused before anything is read or kept for it.
        if (*count > bytes.size() / 16) {
            return CCatalogueError{"the catalogue names more texts than it can hold"};
        }
        CMessageCatalogue catalogue;
        for (std::uint64_t index = 0; index < *count; ++index) {
            const std::optional<std::string_view> key = words.Text(*originals + index * 8);
            const std::optional<std::string_view> value = words.Text(*translations + index * 8);
            if (!key || !value) {
                return CCatalogueError{"a text of the catalogue lies outside it"};
            }
            // The empty key is the catalogue's header, not a text.
            if (!key->empty() && !value->empty()) {
                catalogue.m_translations.emplace(std::string(*key), std::string(*value));
            }
        }
        return catalogue;
    }
};

const std::string* CMessageCatalogue::Find(std::string_view key) const {
    const auto found = m_translations.find(std::string(key));
    return found == m_translations.end() ? nullptr : &found->second;
}

CResult<CMessageCatalogue, CCatalogueError> ParseMessageCatalogue(
    std::span<const std::uint8_t> bytes) {
    return CMessageCatalogueParser::Parse(bytes);
}

CResult<CMessageCatalogue, CCatalogueError> ReadMessageCatalogue(const std::string& path) {
    const std::optional<std::string> content = ReadSmallFile(path, kMaxCatalogueBytes);
    if (!content) {
        return CCatalogueError{"cannot read " + path +
                               " (not a regular file, unreadable, or larger than the bound)"};
    }
    return ParseMessageCatalogue(std::span(reinterpret_cast<const std::uint8_t*>(content->data()),
                                           content->size()));
}
