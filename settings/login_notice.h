// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "setup/check_findings.h"
#include "setup/setup_state.h"

// The word at login when a run would not show the dials: once for each problem that the check
// finds, never again for one already told, and not at all once the user turns it off. The
// record, `login-notice.txt` in the user's settings folder, holds `off=1` and one `told=` line
// for each problem told that the check still finds, so that it stays small and a problem that
// went away and comes back is told again.
inline constexpr const char* kLoginNoticeRecordName = "login-notice.txt";

struct CNoticeState {
    bool off = false;
    std::vector<std::string> told;
    friend bool operator==(const CNoticeState&, const CNoticeState&) = default;
};

CNoticeState ReadNoticeState(const CUserFolders& folders);
// Through the setup's one way of writing its files; false where it could not be written.
bool WriteNoticeState(const CUserFolders& folders, const CNoticeState& state);

// The problems of the check that the notice has not told of, in the check's order; none when
// the notice is turned off.
std::vector<std::string> UntoldProblems(const CCheck& check, const CNoticeState& state);

// The state after telling of every problem that the check finds: those told before and those
// told now, as far as the check still finds them.
CNoticeState AfterTelling(const CCheck& check, const CNoticeState& state);

// What the notice says: a heading and a sentence about the first problem not told.
struct CNoticeText {
    std::string summary;
    std::string body;
};
CNoticeText NoticeText(const std::vector<std::string>& untold);
