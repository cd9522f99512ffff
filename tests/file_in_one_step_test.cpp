// SPDX-License-Identifier: MIT
// Writing a file whole in one step whether or not it exists, and the removal of what killed
// writers left, which calendar-dials-setup writes and tidies its files with.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/file_replace.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;

TEST(FileInOneStepTest, MakesAMissingFileWithTheUsersModeAndReplacesAnExistingOne) {
    CTemporaryFolder folder;
    const fs::path file = folder / "dialset.def";
    const mode_t mask = umask(022);
    ASSERT_TRUE(WriteFileInOneStep(file.string(), Writes("12\n34\n")));
    umask(mask);
    EXPECT_EQ(ReadWholeText(file), "12\n34\n");
    struct stat status {};
    ASSERT_EQ(lstat(file.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0644u);

    chmod(file.c_str(), 0600);
    ASSERT_TRUE(WriteFileInOneStep(file.string(), Writes("5\n6\n")));
    EXPECT_EQ(ReadWholeText(file), "5\n6\n");
    ASSERT_EQ(lstat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"dialset.def"});
}

// A link that leads nowhere is not followed into a file that it would create, and a write that
// fails leaves no file and no temporary one.
TEST(FileInOneStepTest, ALinkToNothingAndAFailedWriteLeaveNothing) {
    CTemporaryFolder folder;
    const fs::path target = folder / "elsewhere.txt";
    const fs::path link = folder / "dial-set.txt";
    fs::create_symlink(target, link);
    EXPECT_FALSE(WriteFileInOneStep(link.string(), Writes("set=dark\n")));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(link));

    const fs::path file = folder / "tuki.bmp";
    EXPECT_FALSE(WriteFileInOneStep(file.string(), [](IByteSink&) { return false; }));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"dial-set.txt"});
    EXPECT_FALSE(WriteFileInOneStep((folder / "missing-folder" / "x").string(), Writes("x")));
}

// Of the temporary files in a folder, those whose writer is gone go, whatever file they were
// for; one whose writer holds its lock stays, and so does every other name.
TEST(FileInOneStepTest, TheTemporaryFilesOfGoneWritersAreRemoved) {
    CTemporaryFolder folder;
    for (const char* name :
         {".a.bmp.calendar-dials-Ab3dE9", ".dialset.def.calendar-dials-000000"}) {
        WriteWholeFile(folder / name, std::string("left"));
    }
    const fs::path held = folder / ".b.bmp.calendar-dials-Kk5Lm2";
    WriteWholeFile(held, std::string("being written"));
    const int fd = open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    // Held; one character short; no leading dot; no name before the tag; another name.
    const std::vector<std::string> kept = {
        ".b.bmp.calendar-dials-Kk5Lm2", ".c.bmp.calendar-dials-12345",
        "d.bmp.calendar-dials-123456", ".calendar-dials-zzzzzz", "notes.txt"};
    for (const std::string& name : kept) {
        if (!fs::exists(folder / name)) {
            WriteWholeFile(folder / name, std::string("kept"));
        }
    }
    fs::create_directory(folder / ".e.calendar-dials-Qq1Ww2");

    RemoveAbandonedReplacements(folder.Path().string());
    close(fd);
    std::vector<std::string> expected = kept;
    expected.push_back(".e.calendar-dials-Qq1Ww2");
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> names = folder.Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
}

}  // namespace
