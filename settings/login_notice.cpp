// SPDX-License-Identifier: MIT
#include "settings/login_notice.h"

#include <algorithm>
#include <cctype>

#include "setup/setup_messages.h"
#include "setup/state_record.h"

namespace {

// Decides which of a check's problems to tell at login. ReadNoticeState loads what was told
// before, UntoldProblems filters the check against it, NoticeText words the result, and
// AfterTelling builds the state that WriteNoticeState stores. Problems are compared by their text,
// so one whose wording changes counts as new.
std::string RecordPath(const CUserFolders& folders) {
    return folders.settings + kLoginNoticeRecordName;
}

}  // namespace

CNoticeState ReadNoticeState(const CUserFolders& folders) {
    const CStateRecord record = ReadStateRecord(RecordPath(folders));
    CNoticeState state;
    state.off = FirstValue(record, "off") == "1";
    if (const auto told = record.find("told"); told != record.end()) {
        state.told = told->second;
    }
    return state;
}

bool WriteNoticeState(const CUserFolders& folders, const CNoticeState& state) {
    // Without a settings folder the record's path would be the bare file name, relative to the
    // working directory.
    if (folders.settings.empty()) {
        return false;
    }
    std::string text = state.off ? "off=1\n" : "";
    for (const std::string& problem : state.told) {
        // A text that the record cannot hold is left out, so it counts as untold at the next
        // login.
        if (IsRecordValue(problem)) {
            text += "told=" + problem + "\n";
        }
    }
    return MakeFolders(folders.settings) && WriteStateFile(RecordPath(folders), text);
}

std::vector<std::string> UntoldProblems(const CCheck& check, const CNoticeState& state) {
    std::vector<std::string> untold;
    if (state.off) {
        return untold;
    }
    for (const CProblem& problem : check.problems) {
        // The second search drops repeats within the check itself.
        if (std::ranges::find(state.told, problem.text) == state.told.end() &&
            std::ranges::find(untold, problem.text) == untold.end()) {
            untold.push_back(problem.text);
        }
    }
    return untold;
}

CNoticeState AfterTelling(const CCheck& check, const CNoticeState& state) {
    CNoticeState after;
    after.off = state.off;
    for (const CProblem& problem : check.problems) {
        if (std::ranges::find(after.told, problem.text) == after.told.end()) {
            after.told.push_back(problem.text);
        }
    }
    return after;
}

CNoticeText NoticeText(const std::vector<std::string>& untold) {
    CNoticeText text;
    text.summary = _("The calendar dials would not show");
    if (!untold.empty()) {
        std::string first = untold.front();
        // The cast matters because toupper is undefined for most negative values.
        first[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(first[0])));
        // Three untold problems give the first one's text and a count of 2 more.
        text.body = first + "." +
                    (untold.size() > 1 ? _(" Calendar Dials finds ") +
                                             std::to_string(untold.size() - 1) + _(" more.") : "") +
                    _(" Open Calendar Dials to mend it.");
    }
    return text;
}
