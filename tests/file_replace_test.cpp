// SPDX-License-Identifier: MIT
#include "files/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;

struct stat StatusOf(const fs::path& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status;
}

TEST(FileReplaceTest, ReplacesTheContentKeepingModeAndLeavesNoTemporaryFile) {
    CTemporaryFolder folder;
    const fs::path file = folder / "wall.bmp";
    WriteWholeFile(file, std::string("old"));
    chmod(file.c_str(), 0640);
    const ino_t oldInode = StatusOf(file).st_ino;

    ASSERT_TRUE(ReplaceFileContents(file.string(), Writes("new content")));
    EXPECT_EQ(ReadWholeText(file), "new content");
    EXPECT_EQ(StatusOf(file).st_mode & 07777, 0640u);
    // A new inode: anything watching the file sees it change.
    EXPECT_NE(StatusOf(file).st_ino, oldInode);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"wall.bmp"});
}

TEST(FileReplaceTest, FailuresLeaveTheOldFileAndNoTemporaryFile) {
    CTemporaryFolder folder;
    const fs::path file = folder / "wall.bmp";
    WriteWholeFile(file, std::string("old"));
    auto failsHalfway = [](IByteSink& sink) {
        const std::uint8_t half[] = {'n', 'e'};
        sink.Write(half);
        return false;
    };
    EXPECT_FALSE(ReplaceFileContents(file.string(), failsHalfway));
    EXPECT_EQ(ReadWholeText(file), "old");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"wall.bmp"});

    EXPECT_FALSE(ReplaceFileContents((folder / "missing.bmp").string(), Writes("new")));
    fs::create_directory(folder / "dir.bmp");
    EXPECT_FALSE(ReplaceFileContents((folder / "dir.bmp").string(), Writes("new")));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"dir.bmp", "wall.bmp"}));
}

TEST(FileReplaceTest, AReadOnlyFileStaysUntouchedEvenForTheSuperuser) {
    CTemporaryFolder folder;
    const fs::path file = folder / "wall.bmp";
    WriteWholeFile(file, std::string("old"));
    chmod(file.c_str(), 0444);
    EXPECT_FALSE(ReplaceFileContents(file.string(), Writes("new")));
    EXPECT_EQ(ReadWholeText(file), "old");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"wall.bmp"});
}

TEST(FileReplaceTest, ASymbolicLinkStaysALinkAndItsTargetIsReplaced) {
    CTemporaryFolder folder;
    fs::create_directory(folder / "pictures");
    const fs::path target = folder / "pictures" / "wall.bmp";
    WriteWholeFile(target, std::string("old"));
    const fs::path link = folder / "current.bmp";
    fs::create_symlink(target, link);

    ASSERT_TRUE(ReplaceFileContents(link.string(), Writes("new")));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), target);
    EXPECT_EQ(ReadWholeText(target), "new");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"current.bmp", "pictures"}));
}

TEST(FileReplaceTest, KeepsTheOwnerOfAnotherUsersFile) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only the superuser can hand a file to another user";
    }
    CTemporaryFolder folder;
    const fs::path file = folder / "wall.bmp";
    WriteWholeFile(file, std::string("old"));
    ASSERT_EQ(chown(file.c_str(), 4321, 4322), 0);
    ASSERT_TRUE(ReplaceFileContents(file.string(), Writes("new")));
    EXPECT_EQ(StatusOf(file).st_uid, 4321u);
    EXPECT_EQ(StatusOf(file).st_gid, 4322u);
}

}  // namespace
