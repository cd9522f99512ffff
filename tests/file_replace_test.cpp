// SPDX-License-Identifier: MIT
#include "files/file_replace.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;

// Checks replacing a file's content whole, and replacing a file by a changed copy of its first
// bytes, on real files in a temporary folder. Each test prepares a file with its mode, owner or
// link, calls the replacement with a writer callback, then looks at the content, the status and
// the names left in the folder. The tests of ownership need the superuser and skip themselves
// otherwise; one of them does the replacement in a child process that has become another user. The
// status is read with lstat, so a symbolic link would be described itself and not its target.
struct stat StatusOf(const fs::path& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status;
}

TEST(FileReplaceTest, ReplacesTheContentKeepingModeAndLeavesNoTemporaryFile) {
    CTemporaryFolder folder;
    const fs::path file = folder / "wall.bmp";
    WriteWholeFile(file, std::string("old"));
    // 0640 is neither 0600 nor 0644, the usual modes of new files, so finding it afterwards shows
    // that it was carried over.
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
    // Fails after two bytes have gone to the sink, so there is partial content that must not reach
    // wall.bmp.
    auto failsHalfway = [](IByteSink& sink) {
        const std::uint8_t half[] = {'n', 'e'};
        sink.Write(half);
        return false;
    };
    EXPECT_FALSE(ReplaceFileContents(file.string(), failsHalfway));
    EXPECT_EQ(ReadWholeText(file), "old");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"wall.bmp"});

    // A missing file is a failure here and is not created, which the exact list of names below
    // confirms.
    EXPECT_FALSE(ReplaceFileContents((folder / "missing.bmp").string(), Writes("new")));
    fs::create_directory(folder / "dir.bmp");
    EXPECT_FALSE(ReplaceFileContents((folder / "dir.bmp").string(), Writes("new")));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"dir.bmp", "wall.bmp"}));
}

TEST(FileReplaceTest, AReadOnlyFileStaysUntouchedEvenForTheSuperuser) {
    CTemporaryFolder folder;
    const fs::path file = folder / "wall.bmp";
    WriteWholeFile(file, std::string("old"));
    // A rename needs write permission on the folder only, and the superuser passes the system's
    // permission checks, so the refusal has to come from looking at the file's own mode bits.
    chmod(file.c_str(), 0444);
    EXPECT_FALSE(ReplaceFileContents(file.string(), Writes("new")));
    EXPECT_EQ(ReadWholeText(file), "old");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"wall.bmp"});
}

TEST(FileReplaceTest, ASymbolicLinkStaysALinkAndItsTargetIsReplaced) {
    CTemporaryFolder folder;
    // The target lies in another folder than the link, so the replacement has to work on the path
    // that the link leads to.
    fs::create_directory(folder / "pictures");
    const fs::path target = folder / "pictures" / "wall.bmp";
    WriteWholeFile(target, std::string("old"));
    const fs::path link = folder / "current.bmp";
    fs::create_symlink(target, link);

    ASSERT_TRUE(ReplaceFileContents(link.string(), Writes("new")));
    // Renaming the new file onto the link's own path would leave a plain file here and the old
    // content in the target.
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
    // The two numbers differ, so a user and group given in the wrong order would show. Neither
    // needs an account on the system.
    ASSERT_EQ(chown(file.c_str(), 4321, 4322), 0);
    ASSERT_TRUE(ReplaceFileContents(file.string(), Writes("new")));
    EXPECT_EQ(StatusOf(file).st_uid, 4321u);
    EXPECT_EQ(StatusOf(file).st_gid, 4322u);
}

// A folder whose permissions let no one change its names is left alone, as a read-only file is,
// even by the superuser, whom the system would let write there anyway.
TEST(FileReplaceTest, AFolderReadOnlyByItsPermissionsStaysUntouchedEvenForTheSuperuser) {
    CTemporaryFolder folder;
    const fs::path pictures = folder / "pictures";
    fs::create_directory(pictures);
    const fs::path file = pictures / "wall.bmp";
    WriteWholeFile(file, std::string("old"));
    // Reading and searching stay allowed, so the file can still be found and opened; only adding,
    // removing and renaming names is forbidden.
    ASSERT_EQ(chmod(pictures.c_str(), 0555), 0);
    EXPECT_FALSE(ReplaceFileContents(file.string(), Writes("new")));
    EXPECT_EQ(ReadWholeText(file), "old");
    EXPECT_EQ(fs::directory_iterator(pictures)->path(), file);
    // The same call succeeds once the write bit is back, which shows that the folder's mode alone
    // caused the refusal.
    ASSERT_EQ(chmod(pictures.c_str(), 0755), 0);
    EXPECT_TRUE(ReplaceFileContents(file.string(), Writes("new")));
    EXPECT_EQ(ReadWholeText(file), "new");
}

// Runs `body` in a child process that has become the user `uid` with the primary group `gid`
// and the given supplementary groups; true when the body returned true there.
bool AsUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
            const std::function<bool()>& body) {
    // The identity is changed in a child because a process that has given up the superuser's ids
    // this way cannot take them back, and the later cases need them.
    const pid_t pid = fork();
    if (pid == 0) {
        // The order matters: the user id goes last, since without the superuser's rights the
        // groups could no longer be set.
        const bool became = setgroups(groups.size(), groups.data()) == 0 &&
                            setresgid(gid, gid, gid) == 0 && setresuid(uid, uid, uid) == 0;
        // _exit ends the child without running the test program's exit handlers or flushing output
        // buffers copied by the fork. The body does not run under a wrong identity, as a failed
        // change already gives 1.
        _exit(became && body() ? 0 : 1);
    }
    int status = 0;
    // A failed fork, a child killed by a signal and a body that returned false all come out as
    // false.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// A user's own file whose group is one that the user is not in (after `sudo cp` and `sudo
// chown user`, say): the owner stays, the group becomes the user's, and no one gains access by
// that. A file of another owner stays untouched.
TEST(FileReplaceTest, AFileWhoseGroupTheUserCannotGiveKeepsItsOwnerAndGivesNoOneAccess) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs the superuser to give files to a throwaway user and group";
    }
    constexpr uid_t kUser = 4400;
    constexpr gid_t kUserGroup = 4401;
    constexpr gid_t kOtherGroup = 4402;
    constexpr uid_t kOtherUser = 4403;
    struct CCase {
        const char* name;
        uid_t owner;
        mode_t mode;
        std::vector<gid_t> userGroups;  // besides the user's own
        bool replaced;
        gid_t newGroup;
        // When the group changes, its bits keep only what all others had too, since members of the
        // new group had no more than that before. 0664 gives 6 & 4 = 4, so 0644; 0660 gives 6 & 0
        // = 0, so 0600. The set-group bit goes as well, so 02674 becomes 0644, while the set-user
        // bit stays with the unchanged owner.
        mode_t newMode;
    };
    const CCase cases[] = {
        {"group readable, user in the group", kUser, 0640, {kOtherGroup}, true, kOtherGroup, 0640},
        {"group readable", kUser, 0640, {}, true, kUserGroup, 0600},
        {"group writable", kUser, 0660, {}, true, kUserGroup, 0600},
        {"readable by all", kUser, 0644, {}, true, kUserGroup, 0644},
        {"group writable, readable by all", kUser, 0664, {}, true, kUserGroup, 0644},
        {"readable by all but the group", kUser, 0604, {}, true, kUserGroup, 0604},
        {"writable by all", kUser, 0666, {}, true, kUserGroup, 0666},
        {"set-group bit", kUser, 02674, {}, true, kUserGroup, 0644},
        {"set-user bit", kUser, 04750, {}, true, kUserGroup, 04700},
        {"another owner's file writable by all", kOtherUser, 0666, {}, false, kOtherGroup, 0666},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTemporaryFolder folder;
        // The user has to own the folder to create and rename files in it; a refusal then comes
        // from the file and not from its folder.
        ASSERT_EQ(chown(folder.Path().c_str(), kUser, kUserGroup), 0);
        const fs::path file = folder / "wall.bmp";
        WriteWholeFile(file, std::string("old"));
        // The owner is set before the mode because chown may clear the set-user and set-group bits
        // that two of the cases need.
        ASSERT_EQ(chown(file.c_str(), c.owner, kOtherGroup), 0);
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);

        // Only the result crosses back from the child; the checks below run in the parent, on what
        // the child left on disk.
        const bool replaced = AsUser(kUser, kUserGroup, c.userGroups, [&] {
            return ReplaceFileContents(file.string(), Writes("new"));
        });

        EXPECT_EQ(replaced, c.replaced);
        EXPECT_EQ(ReadWholeText(file), c.replaced ? "new" : "old");
        // The owner is the same whether or not the file was replaced. In the refused case the
        // group and mode expected below are the old ones too.
        EXPECT_EQ(StatusOf(file).st_uid, c.owner);
        EXPECT_EQ(StatusOf(file).st_gid, c.newGroup);
        EXPECT_EQ(StatusOf(file).st_mode & 07777, c.newMode);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"wall.bmp"});
    }
}

// Writes the changes of a test into a copy, byte strings at their offsets.
std::function<bool(IPositionedSink&)> WritesAt(
    std::vector<std::pair<std::uint64_t, std::string>> changes) {
    // The closure owns the strings, so the lists written inline in the calls can go before the
    // copy is made.
    return [changes = std::move(changes)](IPositionedSink& sink) {
        for (const auto& [offset, text] : changes) {
            // The first refused write ends the round and fails the whole replacement.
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

    // The copy takes 0123456789abcdef and drops the rest. XY at 2 replaces 23, and Z at 15
    // replaces f, the last byte copied, giving 01XY456789abcdeZ.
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
    // 9 MiB and 3 bytes, 9437187 in all, so the end falls on no round block size.
    std::vector<std::uint8_t> bytes((std::size_t{9} << 20) + 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The bytes vary with their position, so a block left out or copied to the wrong offset
        // would show in the comparison.
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    WriteWholeFile(file, bytes);
    const std::uint64_t middle = bytes.size() / 2;

    ASSERT_TRUE(
        ReplaceFileWithChangedCopy(file.string(), bytes.size(), WritesAt({{middle, "changed"}})));
    // The same change is made in memory, at offset 4718593, to give the expected content.
    std::ranges::copy(std::string("changed"), bytes.begin() + static_cast<std::ptrdiff_t>(middle));
    EXPECT_TRUE(ReadWholeFile(file) == bytes);
}

TEST(FileReplaceTest, AChangedCopyThatCannotBeMadeLeavesTheOldFileAndNoTemporaryFile) {
    CTemporaryFolder folder;
    const fs::path file = folder / "wall.bmp";
    WriteWholeFile(file, std::string("old"));
    // Written into the file itself, these two bytes would turn old into ned; the check below shows
    // that they went to the copy alone.
    const auto failsHalfway = [](IPositionedSink& sink) {
        const std::uint8_t half[] = {'n', 'e'};
        sink.WriteAt(0, half);
        return false;
    };
    EXPECT_FALSE(ReplaceFileWithChangedCopy(file.string(), 3, failsHalfway));
    // The file has three bytes, so asking for four has to fail even though the writer itself would
    // succeed.
    EXPECT_FALSE(ReplaceFileWithChangedCopy(file.string(), 4, WritesAt({{0, "new"}})))
        << "copied more bytes than the file has";
    EXPECT_EQ(ReadWholeText(file), "old");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"wall.bmp"});
}

}  // namespace
