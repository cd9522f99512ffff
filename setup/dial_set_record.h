// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "app/platform.h"
#include "setup/check_findings.h"
#include "setup/setup_state.h"

// The set that `dial-set.txt` in the user's folder names, where it is one of the program's.
std::optional<std::string> RecordedSet(const CUserFolders& folders);

// The set that the user's pictures are: the one `dial-set.txt` names, or the one whose plain
// pictures they are to the byte; empty for pictures of the user's own.
std::optional<std::string> CurrentSet(const CCheck& check, const CUserFolders& folders);

// Copies the set's plain pictures into the user's folder.
bool CopyPlainSet(const CCheck& check, const CUserFolders& folders, const std::string& set);

// Records that the user's pictures are the plain pictures of a set, and why.
bool RecordPlainSet(const CUserFolders& folders, const std::string& set, const std::string& why);

// Records that the user's pictures are a set's, laid onto the wallpaper at the origin.
bool RecordBlendedSet(const CUserFolders& folders, const std::string& set,
                      const std::string& wallpaper, CDialOrigin origin);

// Whether the record says that the user's pictures are a set laid onto a wallpaper, rather than
// a set's plain pictures or none.
bool IsBlendedSet(const CUserFolders& folders);

// Removes the dial pictures and records that the setup made for each picture of a pair of two
// files, which a change of the set leaves for another set.
void RemovePairDials(const CCheck& check, const CUserFolders& folders);

// For the check: whether the user's dial pictures were blended for the wallpaper and the place
// of now, and for the picture that the wallpaper still is there; a problem where they were
// blended for others. Of a pair of two files, each picture's: the pictures kept for its style
// where the setup made them, else the user's folder's.
void CheckBlend(IPlatform& platform, CCheck& check, const CUserFolders& folders);
