// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "files/result.h"

// A compiled catalogue of messages in GNU's .mo format, as msgfmt writes it from po/LANG.po:
// the setup's translations where the system brings no gettext to read them (Windows). Only
// what the setup's texts use is kept: each text, with its context before an EOT where it has
// one, and its first form; the header and empty translations are left out, so that a text
// without a translation is not found and stays English.
class CMessageCatalogue {
public:
    // The translation of a key (the text, or "context\004text"); null where there is none.
    const std::string* Find(std::string_view key) const;
    std::size_t Size() const { return m_translations.size(); }

    // Changes every translation through `convert`, which answers false for one that is to be
    // dropped (one that the program cannot spell, say).
    template <typename TConvert>
    void ConvertTranslations(TConvert convert) {
        for (auto entry = m_translations.begin(); entry != m_translations.end();) {
            entry = convert(entry->second) ? std::next(entry) : m_translations.erase(entry);
        }
    }

private:
    friend struct CMessageCatalogueParser;
    std::unordered_map<std::string, std::string> m_translations;
};

struct CCatalogueError {
    std::string why;
};

// The largest catalogue read: the setup's own are some tens of kilobytes.
inline constexpr std::size_t kMaxCatalogueBytes = 4 * 1024 * 1024;

// The catalogue in those bytes, in either byte order as the magic number tells; why not where
// a table or a text lies outside them, or the revision is one that this reader does not know.
CResult<CMessageCatalogue, CCatalogueError> ParseMessageCatalogue(
    std::span<const std::uint8_t> bytes);

// The catalogue in that file: a regular file of at most kMaxCatalogueBytes.
CResult<CMessageCatalogue, CCatalogueError> ReadMessageCatalogue(const std::string& path);
