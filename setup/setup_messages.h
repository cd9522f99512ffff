// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// What the setup says, in the user's language through gettext. The catalogues lie where the
// install puts them for the program folder (share/locale/LANG/LC_MESSAGES/calendar-dials.mo,
// beside lib/calendar-dials/), or in the build tree, a program folder of its own, in locale/
// beside the program, so that the uninstalled setup speaks as the installed one.
//
// On Windows (setup_messages_win32.cpp), which has no gettext, the setup reads the same
// catalogues itself, from locale\LANG\LC_MESSAGES\ beside the program, in the user's display
// language; their texts are turned into the ANSI code page that the setup's lines are in, and a
// text that it cannot spell stays English.

// The gettext domain of the setup's catalogues.
inline constexpr const char* kMessageDomain = "calendar-dials";

// Takes the user's language for messages (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) and the
// catalogues of the program folder. Only the messages and their characters follow the user's
// locale: numbers and the rest stay the C locale's, which the readers of settings files expect.
void SpeakUsersLanguage(const std::string& programFolder);

// The text in the user's language; the English text itself where no catalogue has it.
std::string Translated(const char* text);

// A short text whose translation depends on where it is said, which the context names (gettext's
// msgctxt).
std::string TranslatedIn(const char* context, const char* text);

// Marks a text for translation: `_` where it is said, `N_` where it is defined and said later
// through `_`, `C_` with its context.
#define _(text) Translated(text)
#define N_(text) text
#define C_(context, text) TranslatedIn(context, text)
