// SPDX-License-Identifier: MIT
// The setup's messages on Windows, where the system brings no gettext: the same catalogues
// that msgfmt compiles for Linux, in locale\LANG\LC_MESSAGES\ of the program folder, read by
// the setup's own reader and looked up here. The language is the user's display language.
#include <windows.h>

#include <optional>
#include <string>

#include "files/ansi_path_win32.h"
#include "setup/dial_set_languages.h"
#include "setup/message_catalogue.h"
#include "setup/setup_messages.h"

namespace {

CMessageCatalogue& Catalogue() {
    static CMessageCatalogue catalogue;
    return catalogue;
}

// A catalogue's text, UTF-8, in the ANSI code page that the setup's lines and paths are in;
// nothing where the code page cannot spell it exactly, so that the English text shows rather
// than one with stand-ins for its letters.
std::optional<std::string> InAnsiCodePage(const std::string& utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                           static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        wide.data(), length);
    return AnsiFromWide(wide);
}

// The folders that may hold the language's catalogue, most particular first: de_CH, then de.
std::string CatalogueFolder(std::string name) {
    for (char& c : name) {
        c = c == '-' ? '_' : c;
    }
    return name;
}

}  // namespace

void SpeakUsersLanguage(const std::string& programFolder) {
    if (programFolder.empty()) {
        return;
    }
    const std::string locale = CatalogueFolder(UsersTimeLocaleName());
    const std::string language = locale.substr(0, locale.find('_'));
    // English is the texts themselves.
    if (language.empty() || language == "en" || language == "C" || !IsLanguageName(locale)) {
        return;
    }
    for (const std::string& folder : {locale, language}) {
        auto read = ReadMessageCatalogue(programFolder + "locale\\" + folder +
                                         "\\LC_MESSAGES\\" + kMessageDomain + ".mo");
        if (read) {
            read->ConvertTranslations([](std::string& text) {
                std::optional<std::string> ansi = InAnsiCodePage(text);
                if (ansi) {
                    text = std::move(*ansi);
                }
                return ansi.has_value();
            });
            Catalogue() = std::move(*read);
            return;
        }
    }
}

std::string Translated(const char* text) {
    if (text == nullptr || *text == '\0') {
        return std::string();
    }
    const std::string* translated = Catalogue().Find(text);
    return translated != nullptr ? *translated : std::string(text);
}

std::string TranslatedIn(const char* context, const char* text) {
    // The catalogue keeps the context before the text, with an EOT between them, as gettext's.
    const std::string* translated = Catalogue().Find(std::string(context) + '\004' + text);
    return translated != nullptr ? *translated : std::string(text);
}
