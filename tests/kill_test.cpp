// SPDX-License-Identifier: MIT
// Kills the real program at each step of its write, and at moments spread over its whole run on
// a large wallpaper, and checks after every kill that the wallpaper file holds the old or the
// new picture, whole, and that no temporary file of a killed write outlives the next run that
// replaces the wallpaper.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/program_sandbox.h"

namespace {

// Where two files first and last differ and in how many bytes, for a failure's message.
std::string Difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) {
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    }
    std::size_t count = 0;
    std::size_t first = a.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            ++count;
            first = std::min(first, i);
            last = i;
        }
    }
    return std::to_string(count) + " bytes from " + std::to_string(first) + " to " +
           std::to_string(last);
}

using CClock = std::chrono::steady_clock;

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += " " + name;
    }
    return text;
}

// Kills at the steps that matter, each held there so that the kill lands at that step every
// time, in the order of a run: each kill leaves what it must, and what one left goes with the
// next write.
TEST(KilledRunTest, AKillAtEachStepOfTheWriteLeavesTheOldOrTheNewPictureWhole) {
    CProgramSandbox sandbox(MemoryBackedFolder());
    ASSERT_TRUE(sandbox.Ready()) << sandbox.Problem();
    const std::string wallpaper = sandbox.Wallpaper();
    const std::vector<std::uint8_t> oldPicture = TestWallpaperBytes(1920, 1080);
    const std::optional<std::vector<std::uint8_t>> newPicture = StampedByARun(oldPicture);
    ASSERT_TRUE(newPicture.has_value());
    ASSERT_NE(oldPicture, *newPicture);

    const std::string temporary = ".wall.bmp.calendar-dials-*";
    struct CKillCase {
        const char* when;
        CHoldPoint at;
        bool becomesNew;
        std::size_t leftovers;  // temporary files beside the wallpaper after the kill
    };
    const CKillCase cases[] = {
        {"before the wallpaper is read", {"open", "wall.bmp"}, false, 0},
        {"with the temporary file made and empty", {"write", temporary}, false, 1},
        // What an earlier kill left is gone before this run makes its own.
        {"with the temporary file part written", {"write", temporary, 2}, false, 1},
        {"with the new picture written, before its flush", {"fsync", temporary}, false, 1},
        {"with the new picture flushed, before the rename", {"rename", temporary}, false, 1},
        {"after the rename, before the folder's flush", {"fsync", "pictures"}, true, 0},
    };
    for (const CKillCase& c : cases) {
        SCOPED_TRACE(c.when);
        ASSERT_TRUE(PutFileAtomically(wallpaper, oldPicture));
        CHeldRun run(sandbox, c.at);
        ASSERT_EQ(run.WaitUntilHeld(), "");
        const CRunResult result = run.Kill();
        ASSERT_TRUE(result.finished) << result.error;
        EXPECT_EQ(result.signal, SIGKILL);

        EXPECT_EQ(FileContent(wallpaper), c.becomesNew ? *newPicture : oldPicture)
            << "killed at " << run.HeldAt();
        EXPECT_EQ(TemporaryFilesIn(sandbox.PicturesFolder()).size(), c.leftovers)
            << "killed at " << run.HeldAt() << ":"
            << Joined(TemporaryFilesIn(sandbox.PicturesFolder()));
    }

    // A whole run after the kills: the new picture, and nothing beside it.
    ASSERT_TRUE(PutFileAtomically(wallpaper, oldPicture));
    const CRunResult last = sandbox.Run();
    EXPECT_TRUE(last.exited && last.exitStatus == 0) << last.error;
    EXPECT_EQ(FileContent(wallpaper), *newPicture);
    EXPECT_TRUE(TemporaryFilesIn(sandbox.PicturesFolder()).empty())
        << "left after a whole run:" << Joined(TemporaryFilesIn(sandbox.PicturesFolder()));
}

// Kills at moments spread over a whole run, wherever they fall: whatever step each lands at,
// the wallpaper is one picture or the other, whole, and at most one killed write's file is
// beside it. Which steps the kills reach depends on the machine; the test above reaches each
// of them for certain.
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
        // From the start of the run to a little past its usual end. The moment only picks where
        // the kill lands; every outcome is checked for what it must be.
        const auto delay =
            std::chrono::duration_cast<CClock::duration>(runLength * 1.2 * ((kill + 0.5) / kKills));
        const pid_t pid = sandbox.Start();
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_until(CClock::now() + delay);
        ::kill(pid, SIGKILL);
        const CRunResult result = WaitForRun(pid, std::chrono::seconds(60));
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
            << when << " the wallpaper holds neither picture whole (" << bytes.size()
            << " bytes); against the old one " << Difference(bytes, oldPicture)
            << ", against the new one " << Difference(bytes, *newPicture) << "; the run "
            << (result.signal != 0 ? "was killed" : "ended by itself");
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
}

}  // namespace
