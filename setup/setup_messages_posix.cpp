// SPDX-License-Identifier: MIT
#include "setup/setup_messages.h"

#include <libintl.h>
#include <sys/stat.h>

#include <clocale>

namespace {

bool IsFolder(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

void SpeakUsersLanguage(const std::string& programFolder) {
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    if (programFolder.empty()) {
        return;
    }
    // The build tree's catalogues beside the program, else the installed ones, which the build
    // names relative to the installed program folder.
    std::string catalogues = programFolder + "locale";
    if (!IsFolder(catalogues)) {
        catalogues = programFolder + CALENDAR_DIALS_LOCALE_FROM_PROGRAM;
    }
    bindtextdomain(kMessageDomain, catalogues.c_str());
}

std::string Translated(const char* text) {
    // gettext answers the empty text with the catalogue's header.
    if (text == nullptr || *text == '\0') {
        return std::string();
    }
    return dgettext(kMessageDomain, text);
}

std::string TranslatedIn(const char* context, const char* text) {
    // gettext keeps the context before the text, with an EOT between them.
    const std::string key = std::string(context) + '\004' + text;
    const char* translated = dgettext(kMessageDomain, key.c_str());
    return translated == key.c_str() ? std::string(text) : std::string(translated);
}
