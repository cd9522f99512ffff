// SPDX-License-Identifier: MIT
// Where the POSIX platform looks for the user's own companion files, with the environment as a
// session sets it.

#include <stdlib.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/platform_posix.h"
#include "tests/test_files.h"

namespace {

// Sets or clears an environment variable for the life of the object.
class CScopedVariable {
public:
    CScopedVariable(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = getenv(name)) {
            m_old = old;
        }
        Set(value);
    }
    ~CScopedVariable() { Set(m_old); }
    CScopedVariable(const CScopedVariable&) = delete;
    CScopedVariable& operator=(const CScopedVariable&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            setenv(m_name, value->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    const char* m_name;
    std::optional<std::string> m_old;
};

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
}

}  // namespace
