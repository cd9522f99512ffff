// SPDX-License-Identifier: MIT
#include "setup/dial_set_choice.h"

#include <algorithm>

#include "setup/dial_set_languages.h"
#include "setup/dial_set_record.h"
#include "setup/setup_messages.h"

namespace {

// Whether the user chose the set in use: the setup recorded it, or the pictures in the user's
// own folder are it; the program folder's are the install's.
bool IsUsersChoice(const CCheck& check, const CUserFolders& folders) {
    // Either sign is enough: a record that names a known set, or one dial picture found in the
    // user's own folder.
    return RecordedSet(folders).has_value() ||
           std::ranges::any_of(check.companions, [](const CCompanionState& companion) {
               // The placement file is passed over: a copy of it in the user's folder says where
               // the dials go, not which set was chosen.
               return companion.fromUser && companion.name != kPlacementFileName;
           });
}

}  // namespace

// Settles the style first and the language second, since the name of a set needs both. Each line
// pushed here explains a language that the user did not name or could not have.
CDialSetChoice ChooseDialSet(const CCheck& check, const CUserFolders& folders,
                             const std::optional<std::string>& style,
                             const std::optional<std::string>& language,
                             const std::string& timeLocale) {
    CDialSetChoice choice;
    const std::optional<std::string> current = CurrentSet(check, folders);
    const std::optional<CDialSetName> currentName =
        current ? ParseDialSetName(*current) : std::nullopt;
    // A style asked for wins over that of the set in use. With --language alone over pictures that
    // match no set, the style is light, so that the language asked for still leads to a set.
    const std::string_view chosenStyle = style         ? std::string_view(*style)
                                         : currentName ? currentName->style
                                         : language    ? std::string_view("light")
                                                       : std::string_view();
    // With neither option and no known set in use, choice.set stays empty, which tells the caller
    // to leave the pictures as they are.
    if (chosenStyle.empty()) {
        return choice;
    }
    const bool usersOwn = IsUsersChoice(check, folders);
    const CDialSetLanguage* chosen = nullptr;
    // The language is taken from the first source that applies: the option, the user's earlier
    // choice, the locale of the dates. A null left by a language without a set is replaced by the
    // default further down.
    if (language) {
        chosen = LanguageOfLocale(*language).language;
        if (chosen == nullptr) {
            choice.lines.push_back(
                _("dial set: there are no dial sets in the language ") + *language +
                _(", so the English ones are used; the languages are ") + DialSetLanguageCodes());
        }
    } else if (currentName && usersOwn) {
        // Only a set that the user chose keeps its language. If the light German set was chosen
        // and --dial-set dark is given, the result is the dark German set; pictures that are still
        // the install's go by the locale instead.
        chosen = currentName->language;
    } else {
        const CLanguageOfLocale ofDates = LanguageOfLocale(timeLocale);
        chosen = ofDates.language;
        if (chosen == nullptr) {
            choice.lines.push_back(_("dial set: there are no dial sets in the language of ") +
                                   timeLocale +
                                   _(", the locale of your dates, so the English ones are used "
                                     "(--language changes it)"));
        } else if (!ofDates.plain) {
            // A language taken from the locale is reported, because the user did not ask for it.
            // The C and POSIX locales name no language, so for them the default is used without a
            // line.
            choice.lines.push_back(_("dial set: ") + std::string(chosen->Set(chosenStyle)) +
                                   _(", in the language of ") + timeLocale +
                                   _(", the locale of your dates (--language changes it)"));
        }
    }
    if (chosen == nullptr) {
        chosen = &DefaultDialSetLanguage();
    }
    choice.set = std::string(chosen->Set(chosenStyle));
    return choice;
}

// Gives a line only when every condition holds: a known set is in use, the user did not choose it,
// and the locale names another language that has a set.
std::optional<std::string> LanguageHint(const CCheck& check, const CUserFolders& folders,
                                        const std::string& timeLocale) {
    const std::optional<std::string> current = CurrentSet(check, folders);
    const std::optional<CDialSetName> name = current ? ParseDialSetName(*current) : std::nullopt;
    const CLanguageOfLocale ofDates = LanguageOfLocale(timeLocale);
    // The test of name comes first because the last one dereferences it. Comparing the pointers is
    // enough, as both point into the one table of languages.
    if (!name || IsUsersChoice(check, folders) || ofDates.language == nullptr || ofDates.plain ||
        ofDates.language == name->language) {
        return std::nullopt;
    }
    return _("dial set: ") + *current +
           _(" from the program folder; for the dials in the language of ") + timeLocale +
           _(", the locale of your dates, run ") +
           FixCommand({"--language", ofDates.language->Code()});
}
