// SPDX-License-Identifier: MIT
// The KDE Plasma backend. Plasma's shell cannot run headless here, so the reading is tested on
// containment configurations written as the shell writes them, and the apply call against a
// small stand-in for the shell on a private session bus, which records the script it receives.
// A real JavaScript engine (duk) then runs that script against a stand-in of the shell's
// scripting API, which shows what the script would do in the shell.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/desktop_test_support.h"
#include "tests/kde_containments.h"
#include "tests/kde_shell_standin.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;

struct CKdeReadCase {
    const char* name;
    std::string applets;
    std::string activities;  // kactivitymanagerdrc, or empty for none.
    std::optional<std::string> expectedPath;
};

void PrintTo(const CKdeReadCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// The files as the backend finds and reads them; which desktop's image they choose is the
// choice's own test.
const CKdeReadCase kReadCases[] = {
    {"TheDesktopNotThePanel",
     "[ActionPlugins][0]\nRightButton;NoModifier=org.kde.contextmenu\n\n" + KdePanel(1) +
         KdeDesktop(12, kKdeActivityA, 0, kKdeImagePlugin, "Image=file://@/wall.bmp"),
     "", "@/wall.bmp"},
    {"CurrentActivity",
     KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin, "Image=file://@/a.bmp") +
         KdeDesktop(5, kKdeActivityB, 0, kKdeImagePlugin, "Image=file://@/b.bmp"),
     KdeActivities(kKdeActivityB), "@/b.bmp"},
    {"OnlyAPanel", KdePanel(1), "", std::nullopt},
};

class CKdeReadTest : public ::testing::TestWithParam<CKdeReadCase> {};

TEST_P(CKdeReadTest, ReadsTheImageOfTheShownDesktop) {
    const CKdeReadCase& testCase = GetParam();
    CTemporaryFolder folder;
    const std::string root = folder.Path().string();
    CEnvironment environment = SessionEnvironment(root);
    environment["XDG_CURRENT_DESKTOP"] = "KDE";
    WriteWholeFile(environment["XDG_CONFIG_HOME"] + "/" + kKdeAppletsFile,
                   Expand(testCase.applets, root));
    if (!testCase.activities.empty()) {
        WriteWholeFile(environment["XDG_CONFIG_HOME"] + "/kactivitymanagerdrc",
                       testCase.activities);
    }
    const CChildResult result = RunDesktopDriver({"read"}, environment);
    ExpectReadPath(result, testCase.expectedPath, root);
}

INSTANTIATE_TEST_SUITE_P(Configurations, CKdeReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The configuration folder is XDG_CONFIG_HOME, or ~/.config where that is not set.
TEST(KdeConfigFolderTest, FollowsXdgConfigHomeElseHome) {
    CTemporaryFolder folder;
    const std::string root = folder.Path().string();
    CEnvironment environment = SessionEnvironment(root);
    environment["XDG_CURRENT_DESKTOP"] = "KDE";
    fs::create_directories(environment["HOME"] + "/.config");
    WriteWholeFile(environment["HOME"] + "/.config/" + kKdeAppletsFile,
                   KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin, "Image=/home.bmp"));
    environment["XDG_CONFIG_HOME"] = root + "/elsewhere";
    fs::create_directories(root + "/elsewhere");
    WriteWholeFile(root + "/elsewhere/" + kKdeAppletsFile,
                   KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin, "Image=/xdg.bmp"));

    CChildResult result = RunDesktopDriver({"read"}, environment);
    EXPECT_EQ(result.out, "/xdg.bmp") << Describe(result);
    environment.erase("XDG_CONFIG_HOME");
    result = RunDesktopDriver({"read"}, environment);
    EXPECT_EQ(result.out, "/home.bmp") << Describe(result);
}

// A FIFO in place of the configuration is no file to read: the backend neither waits for a
// writer nor reads forever.
TEST(KdeConfigFolderTest, AFifoInPlaceOfTheConfigurationIsNoPath) {
    CTemporaryFolder folder;
    CEnvironment environment = SessionEnvironment(folder.Path().string());
    environment["XDG_CURRENT_DESKTOP"] = "KDE";
    ASSERT_EQ(mkfifo((environment["XDG_CONFIG_HOME"] + "/" + kKdeAppletsFile).c_str(), 0600), 0);
    ExpectReadPath(RunDesktopDriver({"read"}, environment), std::nullopt, folder.Path().string());
}

struct CKdeApplyCase {
    const char* name;
    std::string imageLine;  // As the shell writes it into the configuration.
    std::string path;       // What the backend reads from it.
    std::string written;    // What the script writes back: the very value that was stored.
};

void PrintTo(const CKdeApplyCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

const CKdeApplyCase kApplyCases[] = {
    {"FileUrl", "Image=file://@/my%20wall%C3%BC.bmp", "@/my wallü.bmp",
     "file://@/my%20wall%C3%BC.bmp"},
    // A path that tries to end the script's string and run code of its own: quotes, backslashes,
    // line ends that JavaScript knows (U+2028) and one it does not, and characters beyond ASCII.
    {"HostilePlainPath",
     "Image=@/it's \"x\" \\\\ \\\\\" \\n\xE2\x80\xA8 \xF0\x9F\x98\x80 \");evil();(\" "
     "'+evil()+'.bmp",
     "@/it's \"x\" \\ \\\" \n\xE2\x80\xA8 \xF0\x9F\x98\x80 \");evil();(\" '+evil()+'.bmp",
     "@/it's \"x\" \\ \\\" \n\xE2\x80\xA8 \xF0\x9F\x98\x80 \");evil();(\" '+evil()+'.bmp"},
};

class CKdeApplyTest : public ::testing::TestWithParam<CKdeApplyCase> {};

// Desktops 1 and 5 show the image of `imageLine`, desktop 9 another. The driver applies the
// path it reads to the stand-in shell; the script that the shell received then runs in the
// stand-in of the scripting API, where each desktop shows what `shownImages` says by then. The
// lines that the script printed, or nothing where it did not run as one script.
std::optional<std::vector<std::string>> ApplyAndRunScript(
    const std::string& imageLine, const std::string& expectedPath,
    const std::map<int, std::string>& shownImages, const std::string& root) {
    CEnvironment environment = SessionEnvironment(root);
    environment["XDG_CURRENT_DESKTOP"] = "KDE";
    WriteWholeFile(
        environment["XDG_CONFIG_HOME"] + "/" + kKdeAppletsFile,
        Expand(KdePanel(2) + KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin, imageLine) +
                   KdeDesktop(5, kKdeActivityA, 1, kKdeImagePlugin, imageLine) +
                   KdeDesktop(9, kKdeActivityA, 2, kKdeImagePlugin, "Image=file://@/other.bmp"),
               root));
    const CSessionBus bus(environment);
    EXPECT_FALSE(bus.Address().empty()) << "dbus-run-session did not start";
    environment["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    CRecordingShell shell(bus.Address());
    EXPECT_TRUE(shell.Ready());

    const CChildResult result = RunDesktopDriver({"apply"}, environment);
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.out, Expand(expectedPath, root));
    const std::vector<std::string> scripts = shell.Scripts();
    EXPECT_EQ(scripts.size(), 1u);
    if (scripts.size() != 1) {
        return std::nullopt;
    }

    std::string images = "var imagesInHex = {";
    for (const auto& [id, image] : shownImages) {
        images += std::to_string(id) + ": \"" + Hex(Expand(image, root)) + "\", ";
    }
    images += "};\n";
    const fs::path file = fs::path(root) / "script.js";
    WriteWholeFile(file, images + kScriptingApi + scripts[0]);
    const CChildResult run = RunChild({"duk", file.string()}, environment);
    EXPECT_EQ(run.exitCode, 0) << Describe(run) << "\nscript:\n" << scripts[0];
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < run.out.size();) {
        const std::size_t end = run.out.find('\n', start);
        lines.push_back(run.out.substr(start, end - start));
        start = end == std::string::npos ? run.out.size() : end + 1;
    }
    return lines;
}

constexpr const char* kImageWrite = " write Wallpaper/org.kde.image/General Image ";

// The lines of one desktop that takes the file again: another spelling, the value, a reload.
void ExpectShownAgain(const std::vector<std::string>& lines, std::size_t first,
                      const std::string& id, const std::string& written) {
    ASSERT_GE(lines.size(), first + 3);
    const std::string prefix = id + kImageWrite;
    ASSERT_TRUE(lines[first].starts_with(prefix)) << lines[first];
    const std::string respelled = Unhex(lines[first].substr(prefix.size()));
    EXPECT_NE(respelled, written);
    EXPECT_EQ(fs::path(respelled).lexically_normal(), fs::path(written).lexically_normal())
        << respelled;
    EXPECT_EQ(lines[first + 1], prefix + Hex(written));
    EXPECT_EQ(lines[first + 2], id + " reload");
}

// The script goes to the shell on the session bus, for the shown desktop and every other desktop
// that shows the same file; run in a JavaScript engine, it writes another spelling of the file,
// then the stored value, and reloads each desktop, and it does nothing else.
TEST_P(CKdeApplyTest, SendsAScriptThatRewritesTheImageOfEveryDesktopShowingTheFile) {
    const CKdeApplyCase& testCase = GetParam();
    CTemporaryFolder folder;
    const std::string root = folder.Path().string();
    const std::optional<std::vector<std::string>> lines = ApplyAndRunScript(
        testCase.imageLine, testCase.path, {{1, testCase.written}, {5, testCase.written}}, root);
    ASSERT_TRUE(lines);
    const std::string written = Expand(testCase.written, root);
    ASSERT_EQ(lines->size(), 6u);
    ExpectShownAgain(*lines, 0, "1", written);
    ExpectShownAgain(*lines, 3, "5", written);
}

INSTANTIATE_TEST_SUITE_P(Images, CKdeApplyTest, ::testing::ValuesIn(kApplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The user picks another picture for the shown desktop while the run stamps the one it read,
// and the shell has it before the script comes: that desktop keeps the user's choice, and the
// other desktop that still shows the stamped file takes it again.
TEST(KdeChoiceDuringTheRunTest, ADesktopThatShowsAnotherImageByNowIsLeftAlone) {
    CTemporaryFolder folder;
    const std::string root = folder.Path().string();
    const std::string stored = "file://@/wall%20paper.bmp";
    const std::optional<std::vector<std::string>> lines = ApplyAndRunScript(
        "Image=" + stored, "@/wall paper.bmp", {{1, "file://@/chosen.jpg"}, {5, stored}}, root);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 3u);
    ExpectShownAgain(*lines, 0, "5", Expand(stored, root));
}

// A session whose shell is not running: the backend neither starts one nor waits for it.
TEST(KdeWithoutShellTest, ApplyEndsQuietlyWithoutAShell) {
    CTemporaryFolder folder;
    CEnvironment environment = SessionEnvironment(folder.Path().string());
    environment["XDG_CURRENT_DESKTOP"] = "KDE";
    WriteWholeFile(environment["XDG_CONFIG_HOME"] + "/" + kKdeAppletsFile,
                   KdeDesktop(1, kKdeActivityA, 0, kKdeImagePlugin, "Image=/a.bmp"));
    const CSessionBus bus(environment);
    ASSERT_FALSE(bus.Address().empty());
    environment["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    const auto start = std::chrono::steady_clock::now();
    const CChildResult result = RunDesktopDriver({"apply"}, environment);
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.out, "/a.bmp");
    // Waiting would take the 10 seconds that the backend gives a shell to answer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

}  // namespace
