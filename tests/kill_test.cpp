// SPDX-License-Identifier: MIT
// Kills the real program at moments spread over its whole run on a large wallpaper, and checks
// after every kill that the wallpaper file holds the old or the new picture, whole, and that no
// temporary file of a killed write outlives the next run that replaces the wallpaper.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

#include "tests/program_sandbox.h"

namespace {

using CClock = std::chrono::steady_clock;

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += " " + name;
    }
    return text;
}

TEST(KilledRunTest, TheWallpaperIsTheOldOrTheNewPictureAndLeftoversGoWithTheNextWrite) {
    CProgramSandbox sandbox(MemoryBackedFolder());
    ASSERT_TRUE(sandbox.Ready()) << sandbox.Problem();
    const std::string wallpaper = sandbox.Wallpaper();
    const std::vector<std::uint8_t> oldPicture = TestWallpaperBytes(3840, 2160);
    const std::optional<std::vector<std::uint8_t>> newPicture = StampedByARun(oldPicture);
    ASSERT_TRUE(newPicture.has_value());
    ASSERT_NE(oldPicture, *newPicture);

    // The length of a whole run here, so that the kills can cover all of it.
    std::vector<CClock::duration> durations;
    for (int run = 0; run < 3; ++run) {
        ASSERT_TRUE(PutFileAtomically(wallpaper, oldPicture));
        const CClock::time_point start = CClock::now();
        const CRunResult result = sandbox.Run();
        durations.push_back(CClock::now() - start);
        ASSERT_TRUE(result.exited && result.exitStatus == 0) << result.error;
        ASSERT_EQ(FileContent(wallpaper), *newPicture) << "a whole run did not stamp the wallpaper";
    }
    std::ranges::sort(durations);
    const CClock::duration runLength = durations[1];

    constexpr int kKills = 200;
    int keptOld = 0;
    int becameNew = 0;
    int leftTemporaryFile = 0;
    bool holdsOld = false;
    for (int kill = 0; kill < kKills; ++kill) {
        if (!holdsOld) {
            ASSERT_TRUE(PutFileAtomically(wallpaper, oldPicture));
        }
        // From the start of the run to a little past its usual end.
        const auto delay =
            std::chrono::duration_cast<CClock::duration>(runLength * 1.2 * ((kill + 0.5) / kKills));
        const pid_t pid = sandbox.Start();
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_until(CClock::now() + delay);
        ::kill(pid, SIGKILL);
        const CRunResult result = WaitForRun(pid, std::chrono::seconds(30));
        ASSERT_TRUE(result.finished) << result.error;
        if (result.signal == 0) {
            EXPECT_TRUE(result.exited && result.exitStatus == 0);
        }

        const std::string when =
            "after a kill at " +
            std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(delay).count()) +
            " us";
        const std::vector<std::uint8_t> bytes = FileContent(wallpaper);
        holdsOld = bytes == oldPicture;
        const bool holdsNew = bytes == *newPicture;
        ASSERT_TRUE(holdsOld || holdsNew)
            << when << " the wallpaper holds neither picture whole (" << bytes.size() << " bytes)";
        const std::vector<std::string> leftovers = TemporaryFilesIn(sandbox.PicturesFolder());
        if (holdsNew) {
            // This run replaced the wallpaper, and before it, removed what killed runs had left.
            ++becameNew;
            EXPECT_TRUE(leftovers.empty())
                << when << " the replaced wallpaper has beside it:" << Joined(leftovers);
        } else {
            ++keptOld;
            // What this run left, if it was killed while writing; an earlier one's is gone, unless
            // no run has reached its write since.
            EXPECT_LE(leftovers.size(), 1u) << when << ":" << Joined(leftovers);
            leftTemporaryFile += leftovers.empty() ? 0 : 1;
        }
    }

    ASSERT_TRUE(PutFileAtomically(wallpaper, oldPicture));
    const CRunResult last = sandbox.Run();
    EXPECT_TRUE(last.exited && last.exitStatus == 0) << last.error;
    EXPECT_EQ(FileContent(wallpaper), *newPicture);
    EXPECT_TRUE(TemporaryFilesIn(sandbox.PicturesFolder()).empty())
        << "left after a whole run:" << Joined(TemporaryFilesIn(sandbox.PicturesFolder()));

    std::cout << "run of "
              << std::chrono::duration_cast<std::chrono::milliseconds>(runLength).count() << " ms; "
              << kKills << " kills: " << keptOld << " kept the old picture (" << leftTemporaryFile
              << " of them leaving a temporary file), " << becameNew << " the new one\n";
    // Kills on both sides of the rename, and some inside the write, or the test proved little.
    EXPECT_GT(keptOld, 0);
    EXPECT_GT(becameNew, 0);
    EXPECT_GT(leftTemporaryFile, 0) << "no kill fell inside a write, so no cleanup was needed";
}

}  // namespace
