// SPDX-License-Identifier: MIT
// The replacement of a file against what other programs and killed runs leave around it: the
// temporary files of killed writes, a write of the same file going on at the same time, and a
// file that another program replaced or changed after it was read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "app/platform_posix.h"
#include "files/file_replace.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> TemporaryNames(const CTemporaryFolder& folder) {
    std::vector<std::string> names;
    for (const std::string& name : folder.Names()) {
        if (name.find(".calendar-dials-") != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

// A file left as a killed write leaves its temporary file: complete or not, and unlocked.
void LeaveTemporary(const fs::path& path) {
    WriteWholeFile(path, std::string("half a pic"));
}

TEST(FileReplaceSafetyTest, TheTemporaryFilesOfKilledWritesGoAndNothingElse) {
    CTemporaryFolder folder;
    WriteWholeFile(folder / "wall.bmp", std::string("old"));
    WriteWholeFile(folder / "outside.bmp", std::string("outside"));
    // Left by killed writes of this file: removed.
    LeaveTemporary(folder / ".wall.bmp.calendar-dials-a1B2c3");
    LeaveTemporary(folder / ".wall.bmp.calendar-dials-ZZZZZZ");
    // Held by a write still going on: its lock shows it.
    LeaveTemporary(folder / ".wall.bmp.calendar-dials-locked");
    const int held =
        open((folder / ".wall.bmp.calendar-dials-locked").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    // Not this file's, not of that name, or not a plain file: kept.
    const std::vector<std::string> kept = {
        ".other.bmp.calendar-dials-a1B2c3", ".wall.bmp.calendar-dials-a1B2c",
        ".wall.bmp.calendar-dials-a1B2c3d", ".wall.bmp.calendar-dials-a1-2c3",
        "wall.bmp.calendar-dials-a1B2c3",   ".wall.bmp.calendar-dials-folder",
        ".wall.bmp.calendar-dials-fifo01",  ".wall.bmp.calendar-dials-link01"};
    for (std::size_t i = 0; i < 5; ++i) {
        LeaveTemporary(folder / kept[i]);
    }
    fs::create_directory(folder / kept[5]);
    ASSERT_EQ(mkfifo((folder / kept[6]).c_str(), 0600), 0);
    fs::create_symlink(folder / "outside.bmp", folder / kept[7]);

    ASSERT_TRUE(ReplaceFileContents((folder / "wall.bmp").string(), Writes("new")));
    close(held);

    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {".wall.bmp.calendar-dials-locked", "outside.bmp", "wall.bmp"});
    std::ranges::sort(expected);
    EXPECT_EQ(folder.Names(), expected);
    EXPECT_EQ(ReadWholeText(folder / "wall.bmp"), "new");
    EXPECT_EQ(ReadWholeText(folder / "outside.bmp"), "outside");
}

TEST(FileReplaceSafetyTest, AFailedWriteStillClearsWhatKilledWritesLeft) {
    CTemporaryFolder folder;
    WriteWholeFile(folder / "wall.bmp", std::string("old"));
    LeaveTemporary(folder / ".wall.bmp.calendar-dials-a1B2c3");
    EXPECT_FALSE(
        ReplaceFileContents((folder / "wall.bmp").string(), [](IByteSink&) { return false; }));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"wall.bmp"});
    EXPECT_EQ(ReadWholeText(folder / "wall.bmp"), "old");
}

// Names up to the file system's longest: the temporary name, the name's start with 23 bytes
// added, is cut to the limit at a character's start, and the leftovers of killed writes, which
// bear the same cut name, still go.
TEST(FileReplaceSafetyTest, NamesOfTheLongestKindAreReplacedAndTheirLeftoversGo) {
    std::string japanese;
    for (int i = 0; i < 78; ++i) {
        japanese += "\u65e5";  // three bytes in UTF-8
    }
    struct CCase {
        std::string name;
        // The start of the name that its temporary files bear.
        std::size_t kept;
    };
    const CCase cases[] = {
        {std::string(228, 'w') + ".bmp", 232},
        {std::string(229, 'w') + ".bmp", 232},
        {std::string(251, 'w') + ".bmp", 232},
        {japanese + ".bmp", 231},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.name.size()) + " bytes");
        CTemporaryFolder folder;
        const fs::path file = folder / c.name;
        WriteWholeFile(file, std::string("old"));
        const std::string leftover = "." + c.name.substr(0, c.kept) + ".calendar-dials-a1B2c3";
        LeaveTemporary(folder / leftover);
        ASSERT_EQ(folder.Names().size(), 2u);
        std::vector<std::string> duringWrite;

        ASSERT_TRUE(ReplaceFileContents(file.string(), [&](IByteSink& sink) {
            duringWrite = TemporaryNames(folder);
            return Writes("new")(sink);
        }));

        EXPECT_EQ(ReadWholeText(file), "new");
        EXPECT_EQ(folder.Names(), std::vector<std::string>{c.name});
        ASSERT_EQ(duringWrite.size(), 1u);
        EXPECT_TRUE(duringWrite[0].starts_with(leftover.substr(0, leftover.size() - 6)));
    }
}

// A second write of the same file, started while the first is writing its content, must take
// the first one's temporary file for a live one.
TEST(FileReplaceSafetyTest, AWriteGoingOnKeepsItsTemporaryFileFromAnotherWrite) {
    CTemporaryFolder folder;
    const std::string wallpaper = (folder / "wall.bmp").string();
    WriteWholeFile(wallpaper, std::string("old"));
    std::vector<std::string> duringFirst;
    bool lockedDuringFirst = false;
    bool secondReplaced = false;
    std::vector<std::string> afterSecond;
    const bool firstReplaced = ReplaceFileContents(wallpaper, [&](IByteSink& sink) {
        duringFirst = TemporaryNames(folder);
        if (duringFirst.size() == 1) {
            const int fd = open((folder / duringFirst[0]).c_str(), O_RDONLY | O_CLOEXEC);
            lockedDuringFirst = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            close(fd);
        }
        secondReplaced = ReplaceFileContents(wallpaper, Writes("second"));
        afterSecond = TemporaryNames(folder);
        return Writes("first")(sink);
    });

    ASSERT_EQ(duringFirst.size(), 1u);
    EXPECT_TRUE(lockedDuringFirst) << "the writer does not hold a lock on its temporary file";
    EXPECT_TRUE(secondReplaced);
    EXPECT_EQ(afterSecond, duringFirst) << "the second write removed the first one's file";
    EXPECT_TRUE(firstReplaced);
    EXPECT_EQ(ReadWholeText(wallpaper), "first");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"wall.bmp"});
}

// -------------------------------------------------------------------------------------------
// A file that changed after it was read is left as the other program made it.

struct CChange {
    const char* name;
    std::function<void(const CTemporaryFolder& folder)> make;
    // What the path then holds.
    std::string content;
};

// An old modification time, as a wallpaper has, so that any change moves it.
void MakeOld(const fs::path& path) {
    const timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

const CChange kChanges[] = {
    {"another file renamed over it, same content",
     [](const CTemporaryFolder& f) {
         WriteWholeFile(f / "other", std::string("old picture"));
         MakeOld(f / "other");
         fs::rename(f / "other", f / "wall.bmp");
     },
     "old picture"},
    {"rewritten in place, same size",
     [](const CTemporaryFolder& f) {
         const int fd = open((f / "wall.bmp").c_str(), O_WRONLY | O_CLOEXEC);
         EXPECT_EQ(pwrite(fd, "OLD", 3, 0), 3);
         close(fd);
     },
     "OLD picture"},
    {"grown, with its modification time put back",
     [](const CTemporaryFolder& f) {
         const int fd = open((f / "wall.bmp").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
         EXPECT_EQ(write(fd, "!", 1), 1);
         close(fd);
         MakeOld(f / "wall.bmp");
     },
     "old picture!"},
    {"removed", [](const CTemporaryFolder& f) { fs::remove(f / "wall.bmp"); }, ""},
};

TEST(FileReplaceSafetyTest, AFileChangedSinceItWasReadIsNotWritten) {
    const std::unique_ptr<IPlatform> platform = CreatePosixPlatform();
    for (const CChange& change : kChanges) {
        SCOPED_TRACE(change.name);
        CTemporaryFolder folder;
        const std::string wallpaper = (folder / "wall.bmp").string();
        WriteWholeFile(wallpaper, std::string("old picture"));
        MakeOld(wallpaper);
        std::optional<CFileIdentity> identity = platform->OpenForReading(wallpaper)->Identity();
        ASSERT_TRUE(identity.has_value());

        change.make(folder);
        EXPECT_FALSE(platform->ReplaceWholeFile(wallpaper, Writes("stamped"), identity));
        EXPECT_EQ(ReadWholeText(wallpaper), change.content);
        EXPECT_TRUE(TemporaryNames(folder).empty());
    }
}

// The same changes made while the new content is being written are found just before the
// rename.
TEST(FileReplaceSafetyTest, AFileChangedDuringTheWriteIsNotReplaced) {
    const std::unique_ptr<IPlatform> platform = CreatePosixPlatform();
    for (const CChange& change : kChanges) {
        SCOPED_TRACE(change.name);
        CTemporaryFolder folder;
        const std::string wallpaper = (folder / "wall.bmp").string();
        WriteWholeFile(wallpaper, std::string("old picture"));
        MakeOld(wallpaper);
        std::optional<CFileIdentity> identity = platform->OpenForReading(wallpaper)->Identity();

        EXPECT_FALSE(platform->ReplaceWholeFile(
            wallpaper,
            [&](IByteSink& sink) {
                change.make(folder);
                return Writes("stamped")(sink);
            },
            identity));
        EXPECT_EQ(ReadWholeText(wallpaper), change.content);
        EXPECT_TRUE(TemporaryNames(folder).empty());
    }
}

TEST(FileReplaceSafetyTest, AnUnchangedFileIsReplacedAndALinkIsFollowedToIt) {
    const std::unique_ptr<IPlatform> platform = CreatePosixPlatform();
    CTemporaryFolder folder;
    const std::string wallpaper = (folder / "wall.bmp").string();
    WriteWholeFile(wallpaper, std::string("old picture"));
    fs::create_symlink(wallpaper, folder / "link.bmp");
    const std::string link = (folder / "link.bmp").string();
    const std::optional<CFileIdentity> identity = platform->OpenForReading(link)->Identity();
    ASSERT_TRUE(identity.has_value());

    ASSERT_TRUE(platform->ReplaceWholeFile(link, Writes("stamped"), identity));
    EXPECT_EQ(ReadWholeText(wallpaper), "stamped");
    EXPECT_TRUE(fs::is_symlink(link));

    // The link now leads to another file than the one that was read.
    const std::optional<CFileIdentity> stampedIdentity = platform->OpenForReading(link)->Identity();
    WriteWholeFile(folder / "other.bmp", std::string("other"));
    fs::remove(link);
    fs::create_symlink(folder / "other.bmp", link);
    EXPECT_FALSE(platform->ReplaceWholeFile(link, Writes("again"), stampedIdentity));
    EXPECT_EQ(ReadWholeText(wallpaper), "stamped");
    EXPECT_EQ(ReadWholeText(folder / "other.bmp"), "other");
}

// A changed copy is made from the file that was read or not at all: the same changes, made
// before the copy and while the changes are written.
TEST(FileReplaceSafetyTest, AChangedCopyOfAFileChangedSinceItWasReadIsNotMade) {
    const std::unique_ptr<IPlatform> platform = CreatePosixPlatform();
    const auto stamp = [](IPositionedSink& sink) {
        const std::string text = "stamped";
        return sink.WriteAt(0, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    };
    for (const bool duringTheWrite : {false, true}) {
        for (const CChange& change : kChanges) {
            SCOPED_TRACE(std::string(change.name) + (duringTheWrite ? ", during the write" : ""));
            CTemporaryFolder folder;
            const std::string wallpaper = (folder / "wall.bmp").string();
            WriteWholeFile(wallpaper, std::string("old picture"));
            MakeOld(wallpaper);
            std::optional<CFileIdentity> identity = platform->OpenForReading(wallpaper)->Identity();
            ASSERT_TRUE(identity.has_value());

            if (!duringTheWrite) {
                change.make(folder);
            }
            EXPECT_FALSE(platform->ReplaceWithChangedCopy(
                wallpaper, 11,
                [&](IPositionedSink& sink) {
                    if (duringTheWrite) {
                        change.make(folder);
                    }
                    return stamp(sink);
                },
                identity));
            EXPECT_EQ(ReadWholeText(wallpaper), change.content);
            EXPECT_TRUE(TemporaryNames(folder).empty());
        }
    }
    // Unchanged, it is made.
    CTemporaryFolder folder;
    const std::string wallpaper = (folder / "wall.bmp").string();
    WriteWholeFile(wallpaper, std::string("old picture"));
    const std::optional<CFileIdentity> identity = platform->OpenForReading(wallpaper)->Identity();
    ASSERT_TRUE(platform->ReplaceWithChangedCopy(wallpaper, 11, stamp, identity));
    EXPECT_EQ(ReadWholeText(wallpaper), "stampedture");
}

}  // namespace
