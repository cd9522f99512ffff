// SPDX-License-Identifier: MIT
// The login notice's memory: each problem told once, none once it is turned off, and a problem
// mended and found again told again; its record read back as written.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "settings/login_notice.h"
#include "setup/setup_messages.h"

namespace {

CCheck CheckWith(std::vector<std::string> problems) {
    CCheck check;
    for (std::string& text : problems) {
        check.problems.push_back({std::move(text), {}});
    }
    return check;
}

TEST(LoginNoticeTest, EachProblemIsToldOnceAndNoneWhenTurnedOff) {
    struct CCase {
        const char* what;
        std::vector<std::string> found;
        CNoticeState state;
        std::vector<std::string> untold;
        std::vector<std::string> toldAfter;
    };
    const CCase cases[] = {
        {"nothing found", {}, {}, {}, {}},
        {"a first problem", {"a"}, {}, {"a"}, {"a"}},
        {"a problem told before", {"a"}, {false, {"a"}}, {}, {"a"}},
        {"a new one beside it", {"a", "b"}, {false, {"a"}}, {"b"}, {"a", "b"}},
        {"one told and mended is forgotten", {"b"}, {false, {"a", "b"}}, {}, {"b"}},
        {"the same text twice, told once", {"a", "a"}, {}, {"a"}, {"a"}},
        {"turned off", {"a"}, {true, {}}, {}, {"a"}},
    };
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.what);
        const CCheck check = CheckWith(test.found);
        EXPECT_EQ(UntoldProblems(check, test.state), test.untold);
        const CNoticeState after = AfterTelling(check, test.state);
        EXPECT_EQ(after.told, test.toldAfter);
        EXPECT_EQ(after.off, test.state.off);
    }
}

TEST(LoginNoticeTest, TheTextTellsTheFirstProblemAndHowManyMore) {
    const CNoticeText one = NoticeText({"the wallpaper is a JPEG picture"});
    EXPECT_EQ(one.body, "The wallpaper is a JPEG picture. Open Calendar Dials to mend it.");
    EXPECT_FALSE(one.summary.empty());
    const CNoticeText three = NoticeText({"x", "y", "z"});
    EXPECT_EQ(three.body, "X. Calendar Dials finds 2 more. Open Calendar Dials to mend it.");
}

// The notice speaks the user's language through the build tree's catalogues, with the count
// where the language puts it.
TEST(LoginNoticeTest, TheTextSpeaksTheUsersLanguage) {
    setenv("LANGUAGE", "de", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    SpeakUsersLanguage(std::filesystem::path(CALENDAR_DIALS_BINARY).parent_path().string() + "/");
    const CNoticeText three = NoticeText({"x", "y", "z"});
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(three.summary, "Die Kalender-Zifferblätter wären nicht zu sehen");
    EXPECT_EQ(three.body, "X. Weitere Probleme, die Calendar Dials findet: 2. Öffnen Sie Calendar "
                          "Dials, um es zu beheben.");
}

TEST(LoginNoticeTest, TheRecordIsReadBackAsWritten) {
    char pattern[] = "/tmp/login-notice-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const CUserFolders folders{root + "/config/calendar-dials/", root + "/data/"};
    EXPECT_EQ(ReadNoticeState(folders), CNoticeState{});
    const CNoticeState state{true, {"the dials fall off the picture: run it", "b = c"}};
    ASSERT_TRUE(WriteNoticeState(folders, state));
    EXPECT_EQ(ReadNoticeState(folders), state);
    // A text that would start another line of the record is left out rather than split.
    ASSERT_TRUE(WriteNoticeState(folders, {false, {"one\noff=1", "two"}}));
    EXPECT_EQ(ReadNoticeState(folders), (CNoticeState{false, {"two"}}));
    std::filesystem::remove_all(root);
}

}  // namespace
