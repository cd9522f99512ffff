// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The languages that the program folder carries dial sets in, a light and a dark set each, as
// data/dials/languages.txt lists them; the build reads the list into the setup, so that the
// drawing, the install and the setup's choice know the same sets.
struct CDialSetLanguage {
    std::string_view light;
    std::string_view dark;
    // The glibc locale whose names the dials show.
    std::string_view locale;

    // What --language names it by: the light set's name after "light-" ("de", "zh-cn"), and
    // for the set without one, the language of its locale ("en").
    std::string Code() const;
    // The set of a style, light or dark.
    std::string_view Set(std::string_view style) const { return style == "dark" ? dark : light; }
};

std::span<const CDialSetLanguage> DialSetLanguages();
// The language whose sets carry no code of their own: the English one, the program folder's.
const CDialSetLanguage& DefaultDialSetLanguage();
// Their codes, in the list's order: "en, de, fr".
std::string DialSetLanguageCodes();
// Every set of every language, light and dark, in the list's order.
std::vector<std::string> DialSetNames();

// The styles that --dial-set names.
inline constexpr std::string_view kDialSetStyles[] = {"light", "dark"};

// A set named by its style and language.
struct CDialSetName {
    std::string_view style;
    const CDialSetLanguage* language = nullptr;
};
std::optional<CDialSetName> ParseDialSetName(std::string_view set);

// The locale that glibc takes LC_TIME from: LC_ALL, else LC_TIME, else LANG, the first that is
// set and not empty; "C" where none is. The values of the three variables, null where unset.
std::string TimeLocaleName(const char* lcAll, const char* lcTime, const char* lang);
// The locale that the user's dial set is chosen by: on Linux the same for this process's
// environment (users_locale_posix.cpp); on Windows, whose users set no such variables, the
// user's display language, as a locale name such as de-DE (users_locale_win32.cpp).
std::string UsersTimeLocaleName();

// The language of a locale name (language[_TERRITORY][.codeset][@modifier]) or of a code given
// to --language ("de", "zh-cn"): the set of its language and territory where there is one, else
// of its language where that set names no territory (de_AT takes de, zh_TW no zh-cn); empty
// for a language without a set. The C and POSIX locales are English.
struct CLanguageOfLocale {
    const CDialSetLanguage* language = nullptr;
    // Whether the name is the C or POSIX locale, which asks for no language.
    bool plain = false;
};
CLanguageOfLocale LanguageOfLocale(std::string_view name);

// Whether text can name a language at all: letters, digits and _ - . @, not empty.
bool IsLanguageName(std::string_view text);
