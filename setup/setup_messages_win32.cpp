// SPDX-License-Identifier: MIT
// On Windows the setup speaks English: MinGW-w64 brings no gettext, and the catalogues are not
// installed there. The texts stay marked where they are said, so that a catalogue can take them
// up once the Windows build has a gettext to read it with.
#include "setup/setup_messages.h"

void SpeakUsersLanguage(const std::string&) {}

std::string Translated(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

std::string TranslatedIn(const char*, const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}
