// SPDX-License-Identifier: MIT
// Runs the real program against wallpapers and placement files that it cannot or must not
// rewrite as usual, and judges it by what it leaves on disk: the wallpaper whole, either as it
// was or fully stamped, never a temporary file, never a hang.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <set>

#include "tests/program_sandbox.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;

constexpr auto kNoHangLimit = std::chrono::seconds(60);

std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

struct stat LinkStatus(const std::string& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status;
}

// Sets or clears the file system's immutable flag, which stops even the superuser from changing
// a file or the entries of a folder.
bool SetImmutable(const std::string& path, bool immutable) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
}

class CFaultTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(m_sandbox.Ready()) << m_sandbox.Problem();
        m_oldPicture = FileContent(m_sandbox.Wallpaper());
    }

    void TearDown() override {
        for (auto undo = m_undo.rbegin(); undo != m_undo.rend(); ++undo) {
            (*undo)();
        }
    }

    static bool IsSuperuser() { return geteuid() == 0; }

    // Makes the pictures folder read-only in the strongest way available. Returns how, or
    // empty when there is none here.
    std::string MakePicturesFolderReadOnly() {
        const std::string folder = m_sandbox.PicturesFolder();
        if (!IsSuperuser()) {
            if (chmod(folder.c_str(), 0555) != 0) {
                return "";
            }
            m_undo.push_back([folder] { chmod(folder.c_str(), 0755); });
            return "folder mode 0555";
        }
        // Permissions do not stop the superuser. The immutable flag stops it from adding or
        // removing names while the wallpaper file itself stays writable.
        if (SetImmutable(folder, true)) {
            m_undo.push_back([folder] { SetImmutable(folder, false); });
            return "immutable folder";
        }
        // A read-only mount stops everything below it, the file included.
        if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            m_undo.push_back([folder] { umount2(folder.c_str(), MNT_DETACH); });
            if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                      nullptr) == 0) {
                return "read-only bind mount";
            }
        }
        return "";
    }

    // Puts the pictures folder on a file system too small for a second copy of the wallpaper.
    bool MovePicturesOntoASmallDisk() {
        const std::string folder = m_sandbox.PicturesFolder();
        // 40 pages: the 144 KB wallpaper takes 36 of them.
        if (!IsSuperuser() || mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=160k") != 0) {
            return false;
        }
        m_undo.push_back([folder] { umount2(folder.c_str(), MNT_DETACH); });
        WriteWholeFile(m_sandbox.Wallpaper(), m_oldPicture);
        return FileContent(m_sandbox.Wallpaper()) == m_oldPicture;
    }

    void ExpectFinishedWithZero(const CRunResult& result) {
        EXPECT_TRUE(result.finished) << result.error;
        EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
        EXPECT_EQ(result.exitStatus, 0);
    }

    // Runs the program and checks that it changed nothing: the wallpaper, the folders and the
    // settings store are as they were.
    void ExpectRunWritesNothing(const std::string& wallpaper) {
        const bool regular = fs::is_regular_file(wallpaper);
        const std::vector<std::uint8_t> before =
            regular ? FileContent(wallpaper) : std::vector<std::uint8_t>{};
        const std::set<std::string> pictures = Listing(m_sandbox.PicturesFolder());
        const std::set<std::string> program = Listing(m_sandbox.ProgramFolder());
        const auto store = m_sandbox.StoreBytes();
        const std::uint64_t storeIndex = m_sandbox.StoreFileIndex();

        ExpectFinishedWithZero(m_sandbox.Run(kNoHangLimit));

        if (regular) {
            EXPECT_EQ(FileContent(wallpaper), before) << "the wallpaper changed";
        }
        EXPECT_EQ(Listing(m_sandbox.PicturesFolder()), pictures);
        EXPECT_EQ(Listing(m_sandbox.ProgramFolder()), program);
        EXPECT_EQ(m_sandbox.StoreBytes(), store);
        EXPECT_EQ(m_sandbox.StoreFileIndex(), storeIndex) << "the wallpaper was applied";
    }

    void ExpectStamped(const std::string& file, CDialOrigin origin = CProgramSandbox::kOrigin) {
        const auto stamped = StampedByARun(m_oldPicture, origin);
        ASSERT_TRUE(stamped.has_value());
        EXPECT_EQ(FileContent(file), *stamped) << file << " is not the stamped wallpaper";
    }

    CProgramSandbox m_sandbox;
    std::vector<std::uint8_t> m_oldPicture;
    std::vector<std::function<void()>> m_undo;
};

// -------------------------------------------------------------------------------------------
// A wallpaper that cannot be replaced keeps every byte, and nothing is left beside it.

struct CKeptCase {
    const char* name;
    // Sets the case up; returns why it cannot be set up here, or empty.
    std::function<std::string(CFaultTest&)> prepare;
    friend void PrintTo(const CKeptCase& c, std::ostream* os) { *os << c.name; }
};

class CKeptWallpaperTest : public CFaultTest, public ::testing::WithParamInterface<CKeptCase> {};

TEST_P(CKeptWallpaperTest, KeepsItsBytesAndLeavesNoTemporaryFile) {
    const std::string skip = GetParam().prepare(*this);
    if (!skip.empty()) {
        GTEST_SKIP() << skip;
    }
    const std::string wallpaper = m_sandbox.Wallpaper();
    const mode_t mode = LinkStatus(wallpaper).st_mode;
    const std::vector<std::uint8_t> before = FileContent(wallpaper);
    ASSERT_EQ(before, m_oldPicture);

    ExpectFinishedWithZero(m_sandbox.Run());

    EXPECT_EQ(FileContent(wallpaper), before) << "the wallpaper changed";
    EXPECT_EQ(LinkStatus(wallpaper).st_mode, mode);
    EXPECT_EQ(Listing(m_sandbox.PicturesFolder()), std::set<std::string>{"wall.bmp"});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CKeptWallpaperTest,
    ::testing::Values(
        CKeptCase{"ReadOnlyFile",
                  [](CFaultTest& t) {
                      chmod(t.m_sandbox.Wallpaper().c_str(), 0444);
                      return std::string();
                  }},
        CKeptCase{"ImmutableFile",
                  [](CFaultTest& t) {
                      const std::string wallpaper = t.m_sandbox.Wallpaper();
                      if (!CFaultTest::IsSuperuser() || !SetImmutable(wallpaper, true)) {
                          return std::string(
                              "the immutable flag needs the superuser and a file "
                              "system that has it");
                      }
                      t.m_undo.push_back([wallpaper] { SetImmutable(wallpaper, false); });
                      return std::string();
                  }},
        CKeptCase{"ReadOnlyFolder",
                  [](CFaultTest& t) {
                      const std::string how = t.MakePicturesFolderReadOnly();
                      if (how.empty()) {
                          return std::string(
                              "no way to make a folder read-only here: the "
                              "immutable flag and bind mounts both failed");
                      }
                      std::cout << "read-only folder by " << how << "\n";
                      return std::string();
                  }},
        // The permissions stop everyone but the superuser, whom the program stops itself.
        CKeptCase{"FolderReadOnlyByItsPermissions",
                  [](CFaultTest& t) {
                      const std::string folder = t.m_sandbox.PicturesFolder();
                      chmod(folder.c_str(), 0555);
                      t.m_undo.push_back([folder] { chmod(folder.c_str(), 0755); });
                      return std::string();
                  }},
        CKeptCase{"FullDisk",
                  [](CFaultTest& t) {
                      return t.MovePicturesOntoASmallDisk()
                                 ? std::string()
                                 : std::string(
                                       "mounting a small tmpfs needs the superuser and "
                                       "a system that allows mounts");
                  }}),
    [](const ::testing::TestParamInfo<CKeptCase>& info) { return info.param.name; });

// Names as long as a file system takes: the temporary file's name is cut to fit.
TEST_F(CFaultTest, AWallpaperWithANameOfTheLongestKindIsStamped) {
    std::string japanese;
    for (int i = 0; i < 78; ++i) {
        japanese += "\u6708";
    }
    for (const std::string& name : {japanese + ".bmp", std::string(251, 'w') + ".bmp"}) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        fs::remove_all(m_sandbox.PicturesFolder());
        fs::create_directory(m_sandbox.PicturesFolder());
        const std::string wallpaper = m_sandbox.PicturesFolder() + "/" + name;
        WriteWholeFile(wallpaper, m_oldPicture);
        ASSERT_TRUE(m_sandbox.SetWallpaperSetting(wallpaper));

        ExpectFinishedWithZero(m_sandbox.Run());

        ExpectStamped(wallpaper);
        EXPECT_EQ(Listing(m_sandbox.PicturesFolder()), std::set<std::string>{name});
    }
}

// -------------------------------------------------------------------------------------------
// Links: the file that the setting leads to is rewritten, and the links stay what they were.

TEST_F(CFaultTest, ASymbolicLinkStaysALinkAndItsTargetIsStamped) {
    struct CLinkCase {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link, target as written
    };
    const std::string root = m_sandbox.Root();
    const CLinkCase cases[] = {
        {"absolute link", {{"pictures/wall.bmp", root + "/store/real.bmp"}}},
        {"chain of relative links",
         {{"pictures/wall.bmp", "../links/step.bmp"}, {"links/step.bmp", "../store/real.bmp"}}},
    };
    for (const CLinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root + "/store");
        fs::remove_all(root + "/links");
        fs::create_directories(root + "/store");
        fs::create_directories(root + "/links");
        fs::remove(m_sandbox.Wallpaper());
        WriteWholeFile(root + "/store/real.bmp", m_oldPicture);
        for (const auto& [link, target] : c.links) {
            fs::create_symlink(target, root + "/" + link);
        }

        ExpectFinishedWithZero(m_sandbox.Run());

        ExpectStamped(root + "/store/real.bmp");
        for (const auto& [link, target] : c.links) {
            EXPECT_TRUE(fs::is_symlink(root + "/" + link)) << link;
            EXPECT_EQ(fs::read_symlink(root + "/" + link).string(), target) << link;
        }
        EXPECT_EQ(Listing(root + "/store"), std::set<std::string>{"real.bmp"});
        EXPECT_EQ(Listing(m_sandbox.PicturesFolder()), std::set<std::string>{"wall.bmp"});
    }
}

// The replacement is a new file under the name that the setting gives; another name of the old
// file keeps the old picture, whole, and is no longer linked to the wallpaper.
TEST_F(CFaultTest, AnotherHardLinkKeepsTheOldPicture) {
    const std::string other = m_sandbox.Root() + "/backup.bmp";
    ASSERT_EQ(link(m_sandbox.Wallpaper().c_str(), other.c_str()), 0);
    const ino_t otherIndex = LinkStatus(other).st_ino;

    ExpectFinishedWithZero(m_sandbox.Run());

    ExpectStamped(m_sandbox.Wallpaper());
    EXPECT_EQ(FileContent(other), m_oldPicture);
    EXPECT_EQ(LinkStatus(other).st_ino, otherIndex);
    EXPECT_EQ(LinkStatus(other).st_nlink, 1u);
    EXPECT_EQ(LinkStatus(m_sandbox.Wallpaper()).st_nlink, 1u);
    EXPECT_EQ(Listing(m_sandbox.PicturesFolder()), std::set<std::string>{"wall.bmp"});
}

// -------------------------------------------------------------------------------------------
// Things that are no wallpaper or no placement file: the pass is abandoned at once, without
// waiting on them, and nothing is written.

struct CAbandonedCase {
    const char* name;
    // Sets the case up and returns the wallpaper path the setting names.
    std::function<std::string(CFaultTest&)> prepare;
    friend void PrintTo(const CAbandonedCase& c, std::ostream* os) { *os << c.name; }
};

class CAbandonedRunTest : public CFaultTest,
                          public ::testing::WithParamInterface<CAbandonedCase> {};

TEST_P(CAbandonedRunTest, WritesNothingAndDoesNotHang) {
    const std::string wallpaper = GetParam().prepare(*this);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(m_sandbox.SetWallpaperSetting(wallpaper));
    ExpectRunWritesNothing(wallpaper);
}

std::string Named(CFaultTest& t, const std::string& name) {
    return t.m_sandbox.PicturesFolder() + "/" + name;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CAbandonedRunTest,
    ::testing::Values(
        CAbandonedCase{"WallpaperIsADirectory",
                       [](CFaultTest& t) {
                           fs::create_directory(Named(t, "folder.bmp"));
                           return Named(t, "folder.bmp");
                       }},
        CAbandonedCase{"WallpaperIsAFifo",
                       [](CFaultTest& t) {
                           EXPECT_EQ(mkfifo(Named(t, "pipe.bmp").c_str(), 0644), 0);
                           return Named(t, "pipe.bmp");
                       }},
        CAbandonedCase{"WallpaperIsDevZero", [](CFaultTest&) { return std::string("/dev/zero"); }},
        CAbandonedCase{"WallpaperIsDevNull", [](CFaultTest&) { return std::string("/dev/null"); }},
        CAbandonedCase{"WallpaperLinksToDevZero",
                       [](CFaultTest& t) {
                           fs::create_symlink("/dev/zero", Named(t, "zero.bmp"));
                           return Named(t, "zero.bmp");
                       }},
        CAbandonedCase{"WallpaperIsEmpty",
                       [](CFaultTest& t) {
                           WriteWholeFile(t.m_sandbox.Wallpaper(), std::string());
                           return t.m_sandbox.Wallpaper();
                       }},
        CAbandonedCase{"PlacementFileIsADirectory",
                       [](CFaultTest& t) {
                           fs::remove(t.m_sandbox.PlacementFile());
                           fs::create_directory(t.m_sandbox.PlacementFile());
                           return t.m_sandbox.Wallpaper();
                       }},
        CAbandonedCase{"PlacementFileIsAFifo",
                       [](CFaultTest& t) {
                           fs::remove(t.m_sandbox.PlacementFile());
                           EXPECT_EQ(mkfifo(t.m_sandbox.PlacementFile().c_str(), 0644), 0);
                           return t.m_sandbox.Wallpaper();
                       }}),
    [](const ::testing::TestParamInfo<CAbandonedCase>& info) { return info.param.name; });

// -------------------------------------------------------------------------------------------
// Placement files of every shape give an origin, and the run completes with it.

// A BMP wallpaper that keeps its layout is stamped by reading and writing the dials' part of
// it alone: a picture of 24 MiB in rows of 192 KiB takes no more memory than a small one. GNU
// time measures the peak, in a process of its own: a program started from this one counts this
// one's memory too.
TEST_F(CFaultTest, AWideWallpaperTakesNoMoreMemoryThanASmallOne) {
    if (!RunForOutput({"time", "-f", "", "true"}, m_sandbox.Environment())) {
        GTEST_SKIP() << "GNU time is not installed (apt-get install time)";
    }
    const std::string peakFile = m_sandbox.Root() + "/peak.txt";
    std::vector<long> peaks;
    for (const auto& [width, height] : {std::pair{640, 360}, std::pair{65536, 128}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        m_oldPicture = TestWallpaperBytes(width, height);
        ASSERT_TRUE(PutFileAtomically(m_sandbox.Wallpaper(), m_oldPicture));
        const pid_t pid = m_sandbox.Start({"time", "-f", "%M", "-o", peakFile});
        ASSERT_GT(pid, 0);
        ExpectFinishedWithZero(WaitForRun(pid, std::chrono::seconds(30)));
        ExpectStamped(m_sandbox.Wallpaper());
        peaks.push_back(std::stol("0" + ReadWholeText(peakFile)));
    }
    EXPECT_GT(peaks[0], 0);
    EXPECT_LT(peaks[1] - peaks[0], 4 * 1024)
        << "peak " << peaks[0] << " KiB for the small picture, " << peaks[1]
        << " KiB for the wide one";
}

TEST_F(CFaultTest, OddPlacementFilesGiveAnOriginAndTheRunCompletes) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::size_t kHugeLine = std::size_t{100} << 20;
    struct CCase {
        const char* name;
        std::function<void(const std::string&)> write;
        CDialOrigin origin;
    };
    const CCase cases[] = {
        {"a first line of 100 MB",
         [](const std::string& path) {
             // Spaces, so that the number at its end is what the line gives.
             std::FILE* file = std::fopen(path.c_str(), "wb");
             const std::string spaces(1 << 20, ' ');
             for (std::size_t written = 0; written < kHugeLine; written += spaces.size()) {
                 std::fwrite(spaces.data(), 1, spaces.size(), file);
             }
             std::fputs("17\r\n29\r\n", file);
             std::fclose(file);
         },
         {17, 29}},
        {"binary junk",
         [](const std::string& path) {
             WriteWholeFile(path, std::vector<std::uint8_t>{0x00, 0xFF, 0x80, 0x1B, 'x', '7', '\n',
                                                            0xFE, 0x00, '5', 0x01, '\n', '9'});
         },
         {0, 0}},
        // 2^32 + 17 and 2^32 + 29: a reader that wrapped around would put the dials at (17, 29).
        {"an x past the 32-bit range",
         [](const std::string& path) { WriteWholeFile(path, std::string("4294967313\n29\n")); },
         {kMax, 29}},
        {"a y past the 32-bit range",
         [](const std::string& path) { WriteWholeFile(path, std::string("17\n4294967325\n")); },
         {17, kMax}},
        {"numbers far past the 32-bit range",
         [](const std::string& path) {
             WriteWholeFile(path, std::string("99999999999999999999\n-4294967296\n"));
         },
         {kMax, kMin}},
        {"numbers just past the 32-bit range",
         [](const std::string& path) {
             WriteWholeFile(path, std::string("-2147483649\n2147483648\n"));
         },
         {kMin, kMax}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(PutFileAtomically(m_sandbox.Wallpaper(), m_oldPicture));
        c.write(m_sandbox.PlacementFile());

        const CRunResult result = m_sandbox.Run();
        ExpectFinishedWithZero(result);

        ExpectStamped(m_sandbox.Wallpaper(), c.origin);
        // Holding the line would take a hundred megabytes; reading it as it streams past takes
        // nothing.
        EXPECT_LT(result.maxResidentKilobytes, 48 * 1024);
    }
}

// -------------------------------------------------------------------------------------------
// Another program replaces or rewrites the wallpaper after the run has read it and before the
// run's last look at it: what that program put there stays, and the run writes nothing over
// it. The run is held at the step, so the change falls there every time.

struct CChangeCase {
    const char* name;
    // Readies the change before the run starts and returns what the wallpaper holds once it
    // is made.
    std::function<std::vector<std::uint8_t>(const std::string& wallpaper,
                                            const std::vector<std::uint8_t>& old)>
        prepare;
    std::function<void(const std::string& wallpaper)> make;
};

// The last bytes of the picture, which a run reads last.
constexpr std::size_t kPatchSize = 4096;

TEST_F(CFaultTest, AWallpaperChangedWhileTheRunReadsItIsNotOverwritten) {
    const CChangeCase changes[] = {
        {"another file renamed over it",
         [](const std::string& wallpaper, const std::vector<std::uint8_t>& old) {
             std::vector<std::uint8_t> other = old;
             std::fill(other.begin() + 54, other.end(), 0x5A);
             WriteWholeFile(wallpaper + ".other", other);
             return other;
         },
         [](const std::string& wallpaper) {
             EXPECT_EQ(rename((wallpaper + ".other").c_str(), wallpaper.c_str()), 0);
         }},
        {"rewritten in place, same size",
         [](const std::string&, const std::vector<std::uint8_t>& old) {
             std::vector<std::uint8_t> changed = old;
             std::fill(changed.end() - kPatchSize, changed.end(), 0x5A);
             return changed;
         },
         [](const std::string& wallpaper) {
             const std::vector<std::uint8_t> patch(kPatchSize, 0x5A);
             const int fd = open(wallpaper.c_str(), O_WRONLY | O_CLOEXEC);
             EXPECT_EQ(pwrite(fd, patch.data(), patch.size(),
                              static_cast<off_t>(fs::file_size(wallpaper) - kPatchSize)),
                       static_cast<ssize_t>(kPatchSize));
             close(fd);
         }},
    };
    // The first step after the read, and the last one before the run's final look at the
    // wallpaper and its rename.
    const std::pair<const char*, CHoldPoint> steps[] = {
        {"before the temporary file is made", {"mkstemp", ".wall.bmp.calendar-dials-*"}},
        {"with the new picture written, before its flush", {"fsync", ".wall.bmp.calendar-dials-*"}},
    };
    const std::string wallpaper = m_sandbox.Wallpaper();
    const std::optional<std::vector<std::uint8_t>> stamped = StampedByARun(m_oldPicture);
    ASSERT_TRUE(stamped.has_value());
    // An old modification time, as a wallpaper has: a change in the same clock tick as the
    // file's last one would leave the time as it was.
    const auto putOldPicture = [&] {
        ASSERT_TRUE(PutFileAtomically(wallpaper, m_oldPicture));
        const timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, wallpaper.c_str(), times, 0), 0);
    };
    for (const auto& [when, at] : steps) {
        SCOPED_TRACE(when);
        {
            // Held there and let go unchanged, the run stamps the wallpaper as usual.
            putOldPicture();
            CHeldRun run(m_sandbox, at);
            ASSERT_EQ(run.WaitUntilHeld(), "");
            ExpectFinishedWithZero(run.Finish());
            EXPECT_EQ(FileContent(wallpaper), *stamped) << "a held run did not stamp the wallpaper";
        }
        for (const CChangeCase& c : changes) {
            SCOPED_TRACE(c.name);
            putOldPicture();
            const std::vector<std::uint8_t> changed = c.prepare(wallpaper, m_oldPicture);
            CHeldRun run(m_sandbox, at);
            ASSERT_EQ(run.WaitUntilHeld(), "");
            c.make(wallpaper);
            ExpectFinishedWithZero(run.Finish());

            EXPECT_EQ(FileContent(wallpaper), changed) << "the change did not survive the run";
            EXPECT_TRUE(TemporaryFilesIn(m_sandbox.PicturesFolder()).empty());
        }
    }
}

// -------------------------------------------------------------------------------------------
// Nothing is printed, even when the libraries that the program uses have something to say.

// Runs the program with the sandbox's environment and the given variables set, and gives what
// it wrote on its standard output and error together.
std::optional<std::string> OutputOfARun(const CProgramSandbox& sandbox,
                                        const std::vector<std::string>& variables) {
    const CRunResult result = sandbox.RunWithOutput({}, variables);
    if (!result.exited) {
        return std::nullopt;
    }
    return result.out + result.err;
}

TEST_F(CFaultTest, GLibHasSomethingToSayAndTheProgramPrintsNothing) {
    const std::string modules = m_sandbox.Root() + "/modules";
    fs::create_directory(modules);
    WriteWholeFile(modules + "/libbroken.so", std::string("not a library"));
    struct CCase {
        const char* name;
        std::vector<std::string> variables;
    };
    const CCase cases[] = {
        {"a GIO module that does not load", {"GIO_MODULE_DIR=" + modules}},
        {"a settings backend that is not installed",
         {"GIO_MODULE_DIR=" + m_sandbox.Root() + "/no-modules", "GSETTINGS_BACKEND=dconf"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> output = OutputOfARun(m_sandbox, c.variables);
        ASSERT_TRUE(output.has_value()) << "the run did not end by itself";
        EXPECT_EQ(*output, "");
    }
}

}  // namespace
