// SPDX-License-Identifier: MIT
#include "files/small_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/test_files.h"

namespace {

TEST(SmallFileTest, ReadsAWholeFileUpToTheLimit) {
    CTemporaryFolder folder;
    const std::string text = std::string("line one\n\0after a zero byte\n", 29);
    WriteWholeFile(folder / "settings", text);
    EXPECT_EQ(ReadSmallFile((folder / "settings").string(), text.size()), text);
    EXPECT_EQ(ReadSmallFile((folder / "settings").string(), text.size() - 1), std::nullopt);

    WriteWholeFile(folder / "empty", std::string());
    EXPECT_EQ(ReadSmallFile((folder / "empty").string(), 0), std::string());

    // Past the size of one read, so that the limit holds across reads too.
    const std::string large(100 * 1024, 'x');
    WriteWholeFile(folder / "large", large);
    EXPECT_EQ(ReadSmallFile((folder / "large").string(), large.size()), large);
    EXPECT_EQ(ReadSmallFile((folder / "large").string(), large.size() - 1), std::nullopt);
}

// A FIFO without a writer would block an ordinary open; a device would never end.
TEST(SmallFileTest, RefusesWhatIsNoRegularFileWithoutWaiting) {
    CTemporaryFolder folder;
    const std::string fifo = (folder / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadSmallFile(fifo, 1024), std::nullopt);
    EXPECT_EQ(ReadSmallFile("/dev/zero", 1024), std::nullopt);
    EXPECT_EQ(ReadSmallFile(folder.Path().string(), 1024), std::nullopt);
    EXPECT_EQ(ReadSmallFile((folder / "missing").string(), 1024), std::nullopt);
}

}  // namespace
