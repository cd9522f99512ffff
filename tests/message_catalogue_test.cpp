// SPDX-License-Identifier: MIT
// The reader of compiled message catalogues: catalogues laid out here byte by byte in both byte
// orders, every cut of one, hostile tables, and the build's own catalogue as msgfmt wrote it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "setup/message_catalogue.h"

namespace {

using CEntries = std::vector<std::pair<std::string, std::string>>;

void PutWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, bool big) {
    for (int k = 0; k < 4; ++k) {
        const int shift = big ? 24 - 8 * k : 8 * k;
        bytes[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value >> shift);
    }
}

// A catalogue as msgfmt lays it out: the header, the table of the originals, the table of the
// translations, then the texts, each with a NUL after it. No hash table (its size is 0).
std::vector<std::uint8_t> Catalogue(const CEntries& entries, bool big) {
    const std::size_t count = entries.size();
    const std::size_t originals = 28;
    const std::size_t translations = originals + 8 * count;
    std::vector<std::uint8_t> bytes(translations + 8 * count, 0);
    PutWord(bytes, 0, 0x950412DE, big);
    PutWord(bytes, 8, static_cast<std::uint32_t>(count), big);
    PutWord(bytes, 12, static_cast<std::uint32_t>(originals), big);
    PutWord(bytes, 16, static_cast<std::uint32_t>(translations), big);
    PutWord(bytes, 24, static_cast<std::uint32_t>(bytes.size()), big);
    auto text = [&](std::size_t entry, const std::string& value) {
        PutWord(bytes, entry, static_cast<std::uint32_t>(value.size()), big);
        PutWord(bytes, entry + 4, static_cast<std::uint32_t>(bytes.size()), big);
        bytes.insert(bytes.end(), value.begin(), value.end());
        bytes.push_back(0);
    };
    for (std::size_t index = 0; index < count; ++index) {
        text(originals + 8 * index, entries[index].first);
    }
    for (std::size_t index = 0; index < count; ++index) {
        text(translations + 8 * index, entries[index].second);
    }
    return bytes;
}

const CEntries kEntries = {
    {"", "Content-Type: text/plain; charset=UTF-8\n"},
    {"Apply", "Anwenden"},
    {std::string("corner\004top-left"), "oben links"},
    {std::string("one file\0%d files", 17), std::string("eine Datei\0Dateien", 18)},
    {"Untranslated", ""},
    {"Gr\xC3\xBC\xC3\x9F" "e", "\xE6\x97\xA5"},
};

TEST(MessageCatalogue, ReadsEitherByteOrderAndKeepsOnlyTranslatedTexts) {
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        const auto catalogue = ParseMessageCatalogue(Catalogue(kEntries, big));
        ASSERT_TRUE(catalogue) << catalogue.error().why;
        ASSERT_NE(catalogue->Find("Apply"), nullptr);
        EXPECT_EQ(*catalogue->Find("Apply"), "Anwenden");
        ASSERT_NE(catalogue->Find(std::string("corner\004top-left")), nullptr);
        EXPECT_EQ(*catalogue->Find(std::string("corner\004top-left")), "oben links");
        // A plural's entry is found by its first text and gives its first form.
        ASSERT_NE(catalogue->Find("one file"), nullptr);
        EXPECT_EQ(*catalogue->Find("one file"), "eine Datei");
        ASSERT_NE(catalogue->Find("Gr\xC3\xBC\xC3\x9F" "e"), nullptr);
        EXPECT_EQ(*catalogue->Find("Gr\xC3\xBC\xC3\x9F" "e"), "\xE6\x97\xA5");
        // Neither the header nor an empty translation is a text's translation.
        EXPECT_EQ(catalogue->Find(""), nullptr);
        EXPECT_EQ(catalogue->Find("Untranslated"), nullptr);
        EXPECT_EQ(catalogue->Find("top-left"), nullptr);
        EXPECT_EQ(catalogue->Size(), 4u);
    }
}

TEST(MessageCatalogue, EveryCutCatalogueIsRefused) {
    for (const bool big : {false, true}) {
        const std::vector<std::uint8_t> whole = Catalogue(kEntries, big);
        for (std::size_t size = 0; size < whole.size(); ++size) {
            const auto cut = ParseMessageCatalogue(std::span(whole.data(), size));
            EXPECT_FALSE(cut) << size << " of " << whole.size() << " bytes";
        }
    }
}

TEST(MessageCatalogue, HostileTablesAreRefusedWithoutReadingOutside) {
    const std::vector<std::uint8_t> good = Catalogue(kEntries, false);
    const std::size_t firstEntry = 28 + 8;  // "Apply" among the originals
    struct CCase {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    };
    const CCase cases[] = {
        {"an unknown magic number", 0, 0x950412DF},
        {"a later major revision", 4, 0x00020000},
        {"a count past what the bytes hold", 8, 0xFFFFFFFF},
        {"a count one entry too many", 8, static_cast<std::uint32_t>(kEntries.size() + 1)},
        {"the originals' table past the end", 12, 0xFFFFFFF8},
        {"the translations' table past the end", 16, static_cast<std::uint32_t>(good.size())},
        {"a text's length past the end", firstEntry, 0xFFFFFFFF},
        {"a text's length that reaches the end without its NUL", firstEntry, static_cast<std::uint32_t>(good.size())},
        {"a text's offset past the end", firstEntry + 4, 0xFFFFFFF0},
        {"a text's offset at the end", firstEntry + 4, static_cast<std::uint32_t>(good.size())},
    };
    for (const CCase& hostile : cases) {
        std::vector<std::uint8_t> bytes = good;
        PutWord(bytes, hostile.at, hostile.value, false);
        const auto catalogue = ParseMessageCatalogue(bytes);
        EXPECT_FALSE(catalogue) << hostile.what;
        if (!catalogue) {
            EXPECT_FALSE(catalogue.error().why.empty()) << hostile.what;
        }
    }
    // The same bytes unchanged are read: each case above broke it.
    EXPECT_TRUE(ParseMessageCatalogue(good));
}

TEST(MessageCatalogue, ReadsTheBuildsOwnCatalogueAndRefusesWhatIsNoFile) {
    // msgfmt's own output for po/de.po: its texts as the German catalogue translates them.
    const std::string german = CALENDAR_DIALS_BUILD_DIR "/locale/de/LC_MESSAGES/calendar-dials.mo";
    const auto catalogue = ReadMessageCatalogue(german);
    ASSERT_TRUE(catalogue) << catalogue.error().why;
    ASSERT_NE(catalogue->Find("Apply"), nullptr);
    EXPECT_EQ(*catalogue->Find("Apply"), "Anwenden");
    EXPECT_GT(catalogue->Size(), 100u);

    EXPECT_FALSE(ReadMessageCatalogue(CALENDAR_DIALS_BUILD_DIR "/locale/de/LC_MESSAGES"));
    EXPECT_FALSE(ReadMessageCatalogue(CALENDAR_DIALS_BUILD_DIR "/locale/none.mo"));
}

}  // namespace
