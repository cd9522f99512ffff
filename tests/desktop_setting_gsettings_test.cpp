// SPDX-License-Identifier: MIT
// The GSettings desktops (GNOME and its relatives, Cinnamon, MATE) against the real schemas that
// Debian installs, through the backend that the program picks for XDG_CURRENT_DESKTOP, each run
// in a process of its own. The settings live in a throwaway keyfile store, and once in the real
// dconf service on a private session bus; the gsettings and dconf tools set and read them.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/desktop_test_support.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kGnome = "org.gnome.desktop.background";
constexpr const char* kGnomeInterface = "org.gnome.desktop.interface";
constexpr const char* kCinnamon = "org.cinnamon.desktop.background";
constexpr const char* kMate = "org.mate.background";

struct CSetting {
    const char* schema;
    const char* key;
    const char* value;  // In GVariant text form, as gsettings takes it.
};

class CGSettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_env = SessionEnvironment(m_folder.Path().string());
        m_env["GSETTINGS_BACKEND"] = "keyfile";
    }

    void Set(const CSetting& setting) {
        const CChildResult result = RunChild(
            {"gsettings", "set", setting.schema, setting.key, Expand(setting.value, Folder())},
            m_env);
        ASSERT_EQ(result.exitCode, 0) << Describe(result);
    }

    std::string Get(const char* schema, const char* key) {
        const CChildResult result = RunChild({"gsettings", "get", schema, key}, m_env);
        EXPECT_EQ(result.exitCode, 0) << Describe(result);
        return result.out;
    }

    // The dconf tool with these arguments, which must succeed; what it printed.
    std::string Dconf(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {"dconf"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const CChildResult result = RunChild(argv, m_env);
        EXPECT_EQ(result.exitCode, 0) << Describe(result);
        return result.out;
    }

    std::string Folder() const { return m_folder.Path().string(); }

    CTemporaryFolder m_folder;
    CEnvironment m_env;
};

struct CReadCase {
    const char* name;
    const char* currentDesktop;
    std::vector<CSetting> settings;
    std::optional<std::string> expectedPath;
};

const CReadCase kReadCases[] = {
    {"GnomeUriIsDecoded",
     "GNOME",
     {{kGnome, "picture-uri", "'file://@/Pictures/wall%20paper%20%C3%BC.bmp'"}},
     "@/Pictures/wall paper ü.bmp"},
    {"GnomeDarkStyleTakesTheDarkPicture",
     "ubuntu:GNOME",
     {{kGnome, "picture-uri", "'file://@/light.bmp'"},
      {kGnome, "picture-uri-dark", "'file://@/dark.bmp'"},
      {kGnomeInterface, "color-scheme", "'prefer-dark'"}},
     "@/dark.bmp"},
    {"GnomeWithoutPicture",
     "GNOME",
     {{kGnome, "picture-uri", "'file://@/a.bmp'"}, {kGnome, "picture-options", "'none'"}},
     std::nullopt},
    {"CinnamonUriWithHost",
     "X-Cinnamon",
     {{kCinnamon, "picture-uri", "'file://localhost@/c%23d%25.bmp'"}},
     "@/c#d%.bmp"},
    // The dark style is GNOME's own; Cinnamon has one picture.
    {"CinnamonIgnoresTheGnomeDarkStyle",
     "X-Cinnamon",
     {{kCinnamon, "picture-uri", "'file://@/cinnamon.bmp'"},
      {kGnome, "picture-uri-dark", "'file://@/dark.bmp'"},
      {kGnomeInterface, "color-scheme", "'prefer-dark'"}},
     "@/cinnamon.bmp"},
    // The schema's default is an XML slideshow.
    {"CinnamonDefaultSlideshow", "Cinnamon", {}, std::nullopt},
    {"CinnamonRemoteUri",
     "X-Cinnamon",
     {{kCinnamon, "picture-uri", "'sftp://server@/c.bmp'"}},
     std::nullopt},
    {"CinnamonWithoutPicture",
     "X-Cinnamon",
     {{kCinnamon, "picture-uri", "'file://@/c.bmp'"}, {kCinnamon, "picture-options", "'none'"}},
     std::nullopt},
    // MATE keeps a plain path: nothing in it is decoded.
    {"MatePlainPath",
     "MATE",
     {{kMate, "picture-filename", "'@/with space%20and ü.bmp'"}},
     "@/with space%20and ü.bmp"},
    {"MateSlideshow", "MATE", {{kMate, "picture-filename", "'@/show.XML'"}}, std::nullopt},
};

void PrintTo(const CReadCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class CGSettingsReadTest : public CGSettingsStoreTest,
                           public ::testing::WithParamInterface<CReadCase> {};

TEST_P(CGSettingsReadTest, ReadsThePictureThatTheDesktopShows) {
    const CReadCase& testCase = GetParam();
    for (const CSetting& setting : testCase.settings) {
        ASSERT_NO_FATAL_FAILURE(Set(setting));
    }
    m_env["XDG_CURRENT_DESKTOP"] = testCase.currentDesktop;
    const CChildResult result = RunDesktopDriver({"read"}, m_env);
    ExpectReadPath(result, testCase.expectedPath, Folder());
}

INSTANTIATE_TEST_SUITE_P(Desktops, CGSettingsReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CApplyCase {
    const char* name;
    const char* currentDesktop;
    CSetting stored;
    // A path other than the one read, and what the key holds after it was applied.
    const char* otherPath;
    const char* storedAfterOther;
};

const CApplyCase kApplyCases[] = {
    {"Gnome",
     "GNOME",
     {kGnome, "picture-uri", "'file://localhost@/a%20b.bmp'"},
     "@/new c.bmp",
     "'file://@/new%20c.bmp'"},
    {"Cinnamon",
     "X-Cinnamon",
     {kCinnamon, "picture-uri", "'file://@/%61b.bmp'"},
     "@/new c.bmp",
     "'file://@/new%20c.bmp'"},
    {"Mate", "MATE", {kMate, "picture-filename", "'@/a b.bmp'"}, "@/new c.bmp", "'@/new c.bmp'"},
};

void PrintTo(const CApplyCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class CGSettingsApplyTest : public CGSettingsStoreTest,
                            public ::testing::WithParamInterface<CApplyCase> {};

// The pass applies the path it read: these desktops watch the picture file, so the user's setting
// stays exactly as the user's desktop wrote it, whatever spelling of the URI that was, and is not
// even written again (the keyfile store replaces its file on every write, even of the same
// value). Another path is stored in the key's own form.
TEST_P(CGSettingsApplyTest, LeavesTheUsersSettingAloneAndStoresAnotherPathInTheKeysForm) {
    const CApplyCase& testCase = GetParam();
    ASSERT_NO_FATAL_FAILURE(Set(testCase.stored));
    m_env["XDG_CURRENT_DESKTOP"] = testCase.currentDesktop;
    const std::string before = Get(testCase.stored.schema, testCase.stored.key);
    const fs::path store = fs::path(m_env["XDG_CONFIG_HOME"]) / "glib-2.0/settings/keyfile";
    struct stat stored {};
    ASSERT_EQ(stat(store.c_str(), &stored), 0) << store;

    CChildResult result = RunDesktopDriver({"apply"}, m_env);
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(Get(testCase.stored.schema, testCase.stored.key), before);
    EXPECT_EQ(before, Expand(testCase.stored.value, Folder()) + "\n");
    struct stat applied {};
    ASSERT_EQ(stat(store.c_str(), &applied), 0) << store;
    EXPECT_EQ(applied.st_ino, stored.st_ino) << "the store was written again";

    result = RunDesktopDriver({"apply", Expand(testCase.otherPath, Folder())}, m_env);
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(Get(testCase.stored.schema, testCase.stored.key),
              Expand(testCase.storedAfterOther, Folder()) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Desktops, CGSettingsApplyTest, ::testing::ValuesIn(kApplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// GIO ends the process when a schema that is not installed is opened; the backends look every
// schema up first, so a desktop whose schemas are missing has no path, quietly.
TEST_F(CGSettingsStoreTest, MissingSchemasMeanNoPathAndNoCrash) {
    fs::create_directories(m_folder / "no-schemas");
    m_env["XDG_DATA_DIRS"] = (m_folder / "no-schemas").string();
    for (const char* desktop : {"GNOME", "X-Cinnamon", "MATE"}) {
        m_env["XDG_CURRENT_DESKTOP"] = desktop;
        const CChildResult result = RunDesktopDriver({"apply", Folder() + "/a.bmp"}, m_env);
        EXPECT_TRUE(result.exited) << desktop << ": " << Describe(result);
        EXPECT_EQ(result.exitCode, 1) << desktop << ": " << Describe(result);
        EXPECT_EQ(result.out, "") << desktop;
    }
}

// The same backends against the dconf service that the desktops really use, on a session bus of
// its own: a value that dconf wrote is read, and an apply reaches the service's database.
TEST_F(CGSettingsStoreTest, WorksWithTheRealDconfService) {
    m_env["GSETTINGS_BACKEND"] = "dconf";
    const CSessionBus bus(m_env);
    ASSERT_FALSE(bus.Address().empty()) << "dbus-run-session did not start";
    m_env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();

    const std::string cinnamonKey = "/org/cinnamon/desktop/background/picture-uri";
    const std::string mateKey = "/org/mate/desktop/background/picture-filename";
    Dconf({"write", cinnamonKey, "'file://" + Folder() + "/cin%20wall.bmp'"});
    Dconf({"write", mateKey, "'" + Folder() + "/mate wall.bmp'"});

    m_env["XDG_CURRENT_DESKTOP"] = "X-Cinnamon";
    CChildResult result = RunDesktopDriver({"apply"}, m_env);
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.out, Folder() + "/cin wall.bmp");
    EXPECT_EQ(Dconf({"read", cinnamonKey}), "'file://" + Folder() + "/cin%20wall.bmp'\n");
    result = RunDesktopDriver({"apply", Folder() + "/other.bmp"}, m_env);
    EXPECT_EQ(Dconf({"read", cinnamonKey}), "'file://" + Folder() + "/other.bmp'\n");

    m_env["XDG_CURRENT_DESKTOP"] = "MATE";
    result = RunDesktopDriver({"apply"}, m_env);
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.out, Folder() + "/mate wall.bmp");
    EXPECT_EQ(Dconf({"read", mateKey}), "'" + Folder() + "/mate wall.bmp'\n");

    // The service, not a store in memory, holds the values: its database is on disk.
    EXPECT_TRUE(fs::is_regular_file(m_env["XDG_CONFIG_HOME"] + "/dconf/user"));
}

// GNOME keeps a picture for each style in the real dconf service: the backend gives the one that
// the colour scheme shows first and the other beside it, each with its style, and names another
// picture in the other's key alone. Cinnamon and MATE keep one picture.
TEST_F(CGSettingsStoreTest, BothPicturesOfGnomesPairComeFromTheRealDconfService) {
    m_env["GSETTINGS_BACKEND"] = "dconf";
    const CSessionBus bus(m_env);
    ASSERT_FALSE(bus.Address().empty()) << "dbus-run-session did not start";
    m_env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    const std::string light = "/org/gnome/desktop/background/picture-uri";
    const std::string dark = "/org/gnome/desktop/background/picture-uri-dark";
    const std::string scheme = "/org/gnome/desktop/interface/color-scheme";
    Dconf({"write", light, "'file://" + Folder() + "/day%20wall.bmp'"});
    Dconf({"write", dark, "'file://" + Folder() + "/night.bmp'"});
    Dconf({"write", "/org/cinnamon/desktop/background/picture-uri",
           "'file://" + Folder() + "/cin.bmp'"});
    Dconf({"write", "/org/mate/desktop/background/picture-filename", "'" + Folder() + "/m.bmp'"});
    const std::string day = "light\t" + Folder() + "/day wall.bmp\n";
    const std::string night = "dark\t" + Folder() + "/night.bmp\n";
    const struct {
        const char* desktop;
        const char* scheme;
        std::string pictures;
    } cases[] = {
        {"GNOME", "'default'", day + night},
        {"GNOME", "'prefer-light'", day + night},
        {"GNOME", "'prefer-dark'", night + day},
        {"X-Cinnamon", "'prefer-dark'", "\t" + Folder() + "/cin.bmp\n"},
        {"MATE", "'prefer-dark'", "\t" + Folder() + "/m.bmp\n"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.desktop) + " " + testCase.scheme);
        m_env["XDG_CURRENT_DESKTOP"] = testCase.desktop;
        Dconf({"write", scheme, testCase.scheme});
        const CChildResult result = RunDesktopDriver({"pictures"}, m_env);
        EXPECT_EQ(result.exitCode, 0) << Describe(result);
        EXPECT_EQ(result.out, testCase.pictures);
    }

    m_env["XDG_CURRENT_DESKTOP"] = "GNOME";
    const CChildResult set = RunDesktopDriver({"set-others", Folder() + "/copy.bmp"}, m_env);
    EXPECT_EQ(set.exitCode, 0) << Describe(set);
    EXPECT_EQ(Dconf({"read", light}), "'file://" + Folder() + "/copy.bmp'\n");
    EXPECT_EQ(Dconf({"read", dark}), "'file://" + Folder() + "/night.bmp'\n");
}

struct CMidRunCase {
    const char* currentDesktop;
    const char* key;     // As dconf names it.
    const char* before;  // In GVariant text form, as dconf takes it.
    const char* chosenMeanwhile;
};

// The user, or a wallpaper rotator, picks another picture while a run stamps the one it read:
// the run's apply must not bring the old picture back.
TEST_F(CGSettingsStoreTest, AChoiceMadeDuringTheRunStays) {
    m_env["GSETTINGS_BACKEND"] = "dconf";
    const CSessionBus bus(m_env);
    ASSERT_FALSE(bus.Address().empty()) << "dbus-run-session did not start";
    m_env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    const CMidRunCase cases[] = {
        {"GNOME", "/org/gnome/desktop/background/picture-uri", "'file://@/old.bmp'",
         "'file://@/new.jpg'"},
        {"X-Cinnamon", "/org/cinnamon/desktop/background/picture-uri", "'file://@/old.bmp'",
         "'file://@/new.jpg'"},
        {"MATE", "/org/mate/desktop/background/picture-filename", "'@/old.bmp'", "'@/new.jpg'"},
    };
    for (const CMidRunCase& testCase : cases) {
        SCOPED_TRACE(testCase.currentDesktop);
        m_env["XDG_CURRENT_DESKTOP"] = testCase.currentDesktop;
        const std::string before = Expand(testCase.before, Folder());
        const std::string chosen = Expand(testCase.chosenMeanwhile, Folder());
        CChildResult result = RunChild({"dconf", "write", testCase.key, before}, m_env);
        ASSERT_EQ(result.exitCode, 0) << Describe(result);

        result = RunDesktopDriver({"apply-after", "dconf", "write", testCase.key, chosen}, m_env);
        EXPECT_EQ(result.exitCode, 0) << Describe(result);
        EXPECT_EQ(result.out, Folder() + "/old.bmp");
        result = RunChild({"dconf", "read", testCase.key}, m_env);
        EXPECT_EQ(result.out, chosen + "\n") << Describe(result);
    }
}

}  // namespace
