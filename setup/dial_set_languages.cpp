// SPDX-License-Identifier: MIT
#include "setup/dial_set_languages.h"

#include "files/ascii_text.h"

namespace {

// Written by the build from data/dials/languages.txt: {light, dark, locale}, one a line.
constexpr CDialSetLanguage kLanguages[] = {
#include "setup/dial_set_languages.inc"
};
// DefaultDialSetLanguage falls back on the first entry, so the table must have one.
static_assert(std::size(kLanguages) > 0, "data/dials/languages.txt lists no dial sets");

// A light set named with this prefix carries its language code after it; one without it marks the
// default language.
constexpr std::string_view kLightPrefix = "light-";

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = AsciiLower(c);
    }
    return lower;
}

// The parts of a locale name that choose a set, in lower case: "de_AT.UTF-8" gives de and at,
// "zh-cn" zh and cn.
struct CLocaleParts {
    std::string language;
    std::string territory;
};

CLocaleParts PartsOf(std::string_view name) {
    // Codeset and modifier go first, so that a separator inside them, as in "de.UTF-8", is not
    // taken for the start of a territory. Where neither is there, the whole name is kept.
    name = name.substr(0, name.find_first_of(".@"));
    // Both separators count, so "zh_CN" and "zh-cn" give the same parts. All that follows the
    // first one is the territory: "zh-Hant-TW" gives zh and hant-tw.
    const std::size_t separator = name.find_first_of("_-");
    CLocaleParts parts;
    parts.language = Lower(name.substr(0, separator));
    if (separator != std::string_view::npos) {
        parts.territory = Lower(name.substr(separator + 1));
    }
    return parts;
}

}  // namespace

std::string CDialSetLanguage::Code() const {
    if (light.starts_with(kLightPrefix)) {
        return Lower(light.substr(kLightPrefix.size()));
    }
    return PartsOf(locale).language;
}

std::span<const CDialSetLanguage> DialSetLanguages() {
    return kLanguages;
}

// The first entry whose light set has no "light-" prefix, or the first of the table where all have
// it.
const CDialSetLanguage& DefaultDialSetLanguage() {
    for (const CDialSetLanguage& language : kLanguages) {
        if (!language.light.starts_with(kLightPrefix)) {
            return language;
        }
    }
    return kLanguages[0];
}

std::string DialSetLanguageCodes() {
    std::string codes;
    for (const CDialSetLanguage& language : kLanguages) {
        codes += (codes.empty() ? "" : ", ") + language.Code();
    }
    return codes;
}

std::vector<std::string> DialSetNames() {
    std::vector<std::string> names;
    for (const CDialSetLanguage& language : kLanguages) {
        names.emplace_back(language.light);
        names.emplace_back(language.dark);
    }
    return names;
}

// Compares whole names with the table instead of splitting the text, so a name that is not listed
// gives nothing. The result points into static data and stays valid after the text passed in is
// gone.
std::optional<CDialSetName> ParseDialSetName(std::string_view set) {
    for (const CDialSetLanguage& language : kLanguages) {
        for (const std::string_view style : kDialSetStyles) {
            if (language.Set(style) == set) {
                return CDialSetName{style, &language};
            }
        }
    }
    return std::nullopt;
}

std::string TimeLocaleName(const char* lcAll, const char* lcTime, const char* lang) {
    for (const char* value : {lcAll, lcTime, lang}) {
        // A variable set to an empty string counts as unset, and the next one is asked.
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "C";
}

bool IsLanguageName(std::string_view text) {
    // Text longer than 64 characters is refused too.
    if (text.empty() || text.size() > 64) {
        return false;
    }
    for (const char c : text) {
        // The ranges are written out so that the answer does not depend on the C locale; bytes
        // outside ASCII are refused.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '_' && c != '-' && c != '.' && c != '@') {
            return false;
        }
    }
    return true;
}

CLanguageOfLocale LanguageOfLocale(std::string_view name) {
    const CLocaleParts asked = PartsOf(name);
    // "C.UTF-8" comes here as well, since PartsOf has cut its codeset.
    if (asked.language == "c" || asked.language == "posix") {
        return {&DefaultDialSetLanguage(), true};
    }
    const CDialSetLanguage* ofLanguage = nullptr;
    for (const CDialSetLanguage& language : kLanguages) {
        // An entry's code is split like the name asked for, so "zh-cn" has the territory cn and
        // "de" has none.
        const CLocaleParts own = PartsOf(language.Code());
        if (own.language != asked.language) {
            continue;
        }
        // An exact match of language and territory ends the search at once, even where a general
        // entry was found before it.
        if (!own.territory.empty() && own.territory == asked.territory) {
            return {&language, false};
        }
        // Only remembered, as a later entry may still match the territory. For de_AT the entry de
        // is kept and returned after the loop; for zh_TW the entry zh-cn is passed over, and the
        // result is null.
        if (own.territory.empty() && ofLanguage == nullptr) {
            ofLanguage = &language;
        }
    }
    return {ofLanguage, false};
}
