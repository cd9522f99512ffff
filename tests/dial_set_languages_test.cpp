// SPDX-License-Identifier: MIT
// The languages of the dial sets as the build reads them from data/dials/languages.txt, and the
// language that a locale's name or a code given to --language takes.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "setup/dial_set_languages.h"

namespace {

// The list as it is written, read here on its own: the sets the build compiled in must be its
// lines, in its order.
std::vector<std::vector<std::string>> ListedLines() {
    std::ifstream list(CALENDAR_DIALS_SOURCE_DIR "/data/dials/languages.txt");
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::vector<std::string> words;
        for (std::string word; fields >> word;) {
            words.push_back(word);
        }
        if (!words.empty()) {
            lines.push_back(words);
        }
    }
    return lines;
}

TEST(DialSetLanguagesTest, TheSetsAreThoseOfTheListEachWithItsOwnCode) {
    const std::vector<std::vector<std::string>> listed = ListedLines();
    ASSERT_EQ(DialSetLanguages().size(), listed.size());
    std::set<std::string> codes;
    for (std::size_t index = 0; index < listed.size(); ++index) {
        const CDialSetLanguage& language = DialSetLanguages()[index];
        EXPECT_EQ(std::vector<std::string>({std::string(language.light), std::string(language.dark),
                                            std::string(language.locale)}),
                  listed[index]);
        EXPECT_TRUE(codes.insert(language.Code()).second) << language.Code();
        // Each set names its language and style back.
        for (const std::string_view style : kDialSetStyles) {
            const std::optional<CDialSetName> name = ParseDialSetName(language.Set(style));
            ASSERT_TRUE(name.has_value()) << language.Set(style);
            EXPECT_EQ(name->style, style);
            EXPECT_EQ(name->language, &language);
        }
    }
    EXPECT_EQ(DefaultDialSetLanguage().light, "light");
    EXPECT_EQ(DefaultDialSetLanguage().Code(), "en");
    EXPECT_FALSE(ParseDialSetName("blue").has_value());
    EXPECT_FALSE(ParseDialSetName("").has_value());
}

TEST(DialSetLanguagesTest, EachLanguagesOwnLocaleAndCodeTakeItsSet) {
    for (const CDialSetLanguage& language : DialSetLanguages()) {
        SCOPED_TRACE(std::string(language.locale));
        EXPECT_EQ(LanguageOfLocale(language.locale).language, &language);
        EXPECT_EQ(LanguageOfLocale(language.Code()).language, &language);
        EXPECT_FALSE(LanguageOfLocale(language.locale).plain);
    }
}

TEST(DialSetLanguagesTest, OtherLocalesTakeTheirLanguagesSetOrNone) {
    const struct {
        const char* name;
        const char* light;  // nullptr: no set, so English with a word to the user
        bool plain;
    } cases[] = {
        // Another territory of a language takes the language's set, with any codeset or
        // modifier.
        {"de_AT.UTF-8", "light-de", false},
        {"de_CH", "light-de", false},
        {"fr_CA.ISO-8859-1", "light-fr", false},
        {"es_MX.UTF-8@euro", "light-es", false},
        {"pt_BR.UTF-8", "light-pt", false},
        {"en_GB.UTF-8", "light", false},
        {"ja", "light-ja", false},
        {"JA_jp.utf8", "light-ja", false},
        {"zh-CN", "light-zh-cn", false},
        // A set that names its territory is that territory's only: Traditional Chinese is not
        // the Simplified Chinese set.
        {"zh_CN.GB18030", "light-zh-cn", false},
        {"zh_TW.UTF-8", nullptr, false},
        {"zh_HK.UTF-8", nullptr, false},
        {"zh", nullptr, false},
        // Languages without a set.
        {"sv_SE.UTF-8", nullptr, false},
        {"nb_NO.UTF-8", nullptr, false},
        {"xx", nullptr, false},
        // The C and POSIX locales ask for no language.
        {"C", "light", true},
        {"C.UTF-8", "light", true},
        {"POSIX", "light", true},
    };
    for (const auto& [name, light, plain] : cases) {
        SCOPED_TRACE(name);
        const CLanguageOfLocale found = LanguageOfLocale(name);
        if (light == nullptr) {
            EXPECT_EQ(found.language, nullptr);
        } else {
            ASSERT_NE(found.language, nullptr);
            EXPECT_EQ(found.language->light, light);
        }
        EXPECT_EQ(found.plain, plain);
    }
}

TEST(DialSetLanguagesTest, TheTimeLocaleIsLcAllElseLcTimeElseLang) {
    const struct {
        const char* lcAll;
        const char* lcTime;
        const char* lang;
        const char* expected;
    } cases[] = {
        {"fr_FR.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8", "fr_FR.UTF-8"},
        {nullptr, "de_DE.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8"},
        {nullptr, nullptr, "ja_JP.UTF-8", "ja_JP.UTF-8"},
        // An empty variable counts as unset, as glibc has it.
        {"", "", "ja_JP.UTF-8", "ja_JP.UTF-8"},
        {"", "de_DE.UTF-8", "", "de_DE.UTF-8"},
        {nullptr, nullptr, nullptr, "C"},
        {"", "", "", "C"},
    };
    for (const auto& [lcAll, lcTime, lang, expected] : cases) {
        EXPECT_EQ(TimeLocaleName(lcAll, lcTime, lang), expected)
            << (lcAll ? lcAll : "-") << " " << (lcTime ? lcTime : "-") << " " << (lang ? lang : "-");
    }
}

TEST(DialSetLanguagesTest, ALanguageNameIsLettersDigitsAndTheLocaleSeparators) {
    for (const char* good : {"de", "zh-cn", "de_DE.UTF-8", "sr_RS@latin", "C"}) {
        EXPECT_TRUE(IsLanguageName(good)) << good;
    }
    const std::string tooLong(65, 'a');
    for (const char* bad : {"", "de DE", "../de", "de/DE", "de;rm", tooLong.c_str()}) {
        EXPECT_FALSE(IsLanguageName(bad)) << bad;
    }
}

}  // namespace
