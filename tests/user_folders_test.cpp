// SPDX-License-Identifier: MIT
// Where the POSIX platform looks for the user's own companion files, with the environment as a
// session sets it.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/platform_posix.h"
#include "tests/support/scoped_variable.h"
#include "tests/test_files.h"

namespace {

TEST(UserFoldersTest, TheBaseDirectoryVariablesDecideAndRelativeValuesAreIgnored) {
    const struct {
        std::optional<std::string> home, configHome, dataHome;
        std::string settings, data;
    } cases[] = {
        {"/home/u", std::nullopt, std::nullopt, "/home/u/.config/calendar-dials/",
         "/home/u/.local/share/calendar-dials/"},
        {"/home/u", "/cfg", "/dat", "/cfg/calendar-dials/", "/dat/calendar-dials/"},
        {"/home/u", "", "", "/home/u/.config/calendar-dials/",
         "/home/u/.local/share/calendar-dials/"},
        {"/home/u", "cfg", "dat", "/home/u/.config/calendar-dials/",
         "/home/u/.local/share/calendar-dials/"},
        {std::nullopt, "/cfg", std::nullopt, "/cfg/calendar-dials/", ""},
        {"relative", std::nullopt, std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings + " | " + c.data);
        CScopedVariable home("HOME", c.home);
        CScopedVariable config("XDG_CONFIG_HOME", c.configHome);
        CScopedVariable data("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ(PosixUserSettingsFolder(), c.settings);
        EXPECT_EQ(PosixUserDataFolder(), c.data);
    }
}

TEST(UserFoldersTest, EachCompanionFileComesFromTheUsersFolderWhenItIsThere) {
    CTemporaryFolder folder;
    const std::string program = (folder / "program").string() + "/";
    const std::string user = (folder / "config").string() + "/calendar-dials/";
    CScopedVariable config("XDG_CONFIG_HOME", (folder / "config").string());

    // Without the user's folder every file comes from the program folder.
    EXPECT_EQ(PosixCompanionFile(program, "dialset.def"), program + "dialset.def");

    std::filesystem::create_directories(user);
    EXPECT_EQ(PosixCompanionFile(program, "dialset.def"), program + "dialset.def");
    WriteWholeFile(user + "dialset.def", std::string("10\n20\n"));
    WriteWholeFile(user + "tuki.bmp", std::string("BM"));
    EXPECT_EQ(PosixCompanionFile(program, "dialset.def"), user + "dialset.def");
    EXPECT_EQ(PosixCompanionFile(program, "tuki.bmp"), user + "tuki.bmp");
    EXPECT_EQ(PosixCompanionFile(program, "yobi.bmp"), program + "yobi.bmp");

    // A link counts by what it names: a dangling one is no file, and the program folder's is
    // taken. A folder in the way is the user's, and its load fails, abandoning the pass.
    ASSERT_EQ(symlink("nowhere.bmp", (user + "hi30.bmp").c_str()), 0);
    ASSERT_EQ(symlink("tuki.bmp", (user + "hi31.bmp").c_str()), 0);
    std::filesystem::create_directory(user + "hi29.bmp");
    EXPECT_EQ(PosixCompanionFile(program, "hi30.bmp"), program + "hi30.bmp");
    EXPECT_EQ(PosixCompanionFile(program, "hi31.bmp"), user + "hi31.bmp");
    EXPECT_EQ(PosixCompanionFile(program, "hi29.bmp"), user + "hi29.bmp");
}

// The placement lock is the user's own where the runtime folder is theirs alone: held on the
// program folder's placement file, it keeps the user's own placement file from being taken too.
// Anywhere else each placement file is its own lock, and nothing is made in the folder.
TEST(UserFoldersTest, ThePlacementLockIsInTheRuntimeFolderOnlyWhereThatIsTheUsersAlone) {
    namespace fs = std::filesystem;
    const auto makeFolder = [](const fs::path& path, mode_t mode) {
        fs::create_directory(path);
        return chmod(path.c_str(), mode) == 0;
    };
    const struct {
        const char* name;
        std::function<bool(const fs::path&)> make;  // makes the folder, or not
        bool variableSet;
        bool usersOwnLock;
    } cases[] = {
        {"the user's alone", [&](const fs::path& p) { return makeFolder(p, 0700); }, true, true},
        {"open to others", [&](const fs::path& p) { return makeFolder(p, 0755); }, true, false},
        {"open to the group", [&](const fs::path& p) { return makeFolder(p, 0770); }, true, false},
        {"another user's",
         [&](const fs::path& p) {
             return makeFolder(p, 0700) && chown(p.c_str(), geteuid() + 4711, getegid()) == 0;
         },
         true, false},
        {"a file", [](const fs::path& p) { return WriteWholeFile(p, std::string("x")), true; },
         true, false},
        {"missing", [](const fs::path&) { return true; }, true, false},
        {"unset", [](const fs::path&) { return true; }, false, false},
        {"a lock file that is a link",
         [&](const fs::path& p) {
             return makeFolder(p, 0700) &&
                    symlink("elsewhere", (p / kPlacementLockName).c_str()) == 0;
         },
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "another user's" && geteuid() != 0) {
            continue;  // only the superuser can give a folder away
        }
        CTemporaryFolder folder;
        const fs::path runtime = folder / "run";
        ASSERT_TRUE(c.make(runtime));
        WriteWholeFile(folder / "program.def", std::string("1\n2\n"));
        WriteWholeFile(folder / "users.def", std::string("3\n4\n"));
        CScopedVariable variable("XDG_RUNTIME_DIR",
                                 c.variableSet ? std::optional(runtime.string()) : std::nullopt);

        const CPlacementHold first =
            PosixHoldPlacement((folder / "program.def").string(), CHoldWait::kNone);
        ASSERT_TRUE(first.file);
        const CPlacementHold second =
            PosixHoldPlacement((folder / "users.def").string(), CHoldWait::kNone);
        EXPECT_EQ(second.file == nullptr, c.usersOwnLock);
        if (c.usersOwnLock) {
            EXPECT_EQ(second.problem, CHoldProblem::kHeldByAnotherRun);
        } else {
            const bool madeLock = fs::is_regular_file(runtime / kPlacementLockName);
            EXPECT_FALSE(madeLock) << "a lock file was made where others could hold it";
        }
        // The same placement file twice is held off either way.
        const CPlacementHold again =
            PosixHoldPlacement((folder / "program.def").string(), CHoldWait::kNone);
        EXPECT_EQ(again.problem, CHoldProblem::kHeldByAnotherRun);
    }
}

TEST(UserFoldersTest, APlacementFileThatCannotBeOpenedIsNotHeld) {
    CTemporaryFolder folder;
    CScopedVariable variable("XDG_RUNTIME_DIR", std::nullopt);
    for (const std::string& path : {(folder / "missing.def").string(), folder.Path().string()}) {
        SCOPED_TRACE(path);
        const CPlacementHold hold = PosixHoldPlacement(path, CHoldWait::kBounded);
        EXPECT_EQ(hold.file, nullptr);
        EXPECT_EQ(hold.problem, CHoldProblem::kCannotOpen);
    }
}

}  // namespace
