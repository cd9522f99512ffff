#include "files/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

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

// Writes the changes of a test into a copy, byte strings at their offsets.
std::function<bool(IPositionedSink&)> WritesAt(
    std::vector<std::pair<std::uint64_t, std::string>> changes) {
    return [changes = std::move(changes)](IPositionedSink& sink) {
        for (const auto& [offset, text] : changes) {
            if (!sink.WriteAt(offset,
                              {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})) {
                return false;
            }
        }
        return true;
    };
}

TEST(FileReplaceTest, AChangedCopyIsTheFilesFirstBytesWithTheChangesWritten) {
    CTemporaryFolder folder;
    const fs::path file = folder / "wall.bmp";
    WriteWholeFile(file, std::string("0123456789abcdef and bytes past the end"));
    chmod(file.c_str(), 0640);
    const ino_t oldInode = StatusOf(file).st_ino;

    ASSERT_TRUE(ReplaceFileWithChangedCopy(file.string(), 16, WritesAt({{2, "XY"}, {15, "Z"}})));
    EXPECT_EQ(ReadWholeText(file), "01XY456789abcdeZ");
    EXPECT_EQ(StatusOf(file).st_mode & 07777, 0640u);
    EXPECT_NE(StatusOf(file).st_ino, oldInode);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"wall.bmp"});
}

// Larger than one round of any copy, with a change in the middle and none at either end.
TEST(FileReplaceTest, AChangedCopyOfALargeFileKeepsEveryOtherByte) {
    CTemporaryFolder folder;
    const fs::path file = folder / "wall.bmp";
    std::vector<std::uint8_t> bytes((std::size_t{9} << 20) + 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    WriteWholeFile(file, bytes);
    const std::uint64_t middle = bytes.size() / 2;

    ASSERT_TRUE(
        ReplaceFileWithChangedCopy(file.string(), bytes.size(), WritesAt({{middle, "changed"}})));
    std::ranges::copy(std::string("changed"), bytes.begin() + static_cast<std::ptrdiff_t>(middle));
    EXPECT_TRUE(ReadWholeFile(file) == bytes);
}

TEST(FileReplaceTest, AChangedCopyThatCannotBeMadeLeavesTheOldFileAndNoTemporaryFile) {
    CTemporaryFolder folder;
    const fs::path file = folder / "wall.bmp";
    WriteWholeFile(file, std::string("old"));
    const auto failsHalfway = [](IPositionedSink& sink) {
        const std::uint8_t half[] = {'n', 'e'};
        sink.WriteAt(0, half);
        return false;
    };
    EXPECT_FALSE(ReplaceFileWithChangedCopy(file.string(), 3, failsHalfway));
    EXPECT_FALSE(ReplaceFileWithChangedCopy(file.string(), 4, WritesAt({{0, "new"}})))
        << "copied more bytes than the file has";
    EXPECT_EQ(ReadWholeText(file), "old");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"wall.bmp"});
}

}  // namespace
