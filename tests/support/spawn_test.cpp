// SPDX-License-Identifier: MIT
// What the harness leaves of the children it starts under libfaketime, which names its clock's
// files in /dev/shm for the number of the process that made them.

#include "tests/support/spawn.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> ClockFilesOf(pid_t pid) {
    std::vector<fs::path> found;
    for (const std::string& name :
         {"faketime_shm_" + std::to_string(pid), "sem.faketime_sem_" + std::to_string(pid)}) {
        std::error_code ignored;
        if (fs::exists(fs::path("/dev/shm") / name, ignored)) {
            found.push_back(fs::path("/dev/shm") / name);
        }
    }
    return found;
}

struct CEndCase {
    const char* name;
    std::vector<std::string> argv;
    std::chrono::milliseconds limit;
};

// libfaketime removes its files only where the process that made them runs its exit handlers:
// not after it has replaced itself by another program, nor when it is killed.
TEST(SpawnTest, AChildUnderTheFakeClockLeavesNoneOfItsFiles) {
    const std::string library = FakeTimeLibrary();
    ASSERT_FALSE(library.empty()) << "libfaketime is not installed (scripts/deps.sh test)";
    const CEndCase cases[] = {
        {"replaced by another program",
         {"/bin/sh", "-c", "exec /bin/sleep 1"},
         std::chrono::seconds(60)},
        {"killed at the time limit", {"/bin/sleep", "60"}, std::chrono::seconds(1)},
        {"killed by a signal from elsewhere",
         {"/bin/sh", "-c", "sleep 1; kill -9 $$"},
         std::chrono::seconds(60)},
    };
    for (const CEndCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CSpawnRequest request;
        request.argv = testCase.argv;
        request.environment = {"PATH=/usr/bin:/bin", "LD_PRELOAD=" + library,
                               "FAKETIME=@2026-06-15 12:00:00"};
        CChildProcess child(request);
        ASSERT_TRUE(child.Started());
        const pid_t pid = child.Pid();
        // The files are there while the child runs, so their absence afterwards says something.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ClockFilesOf(pid).size() < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(ClockFilesOf(pid).size(), 2u) << "libfaketime made no clock for the child";
        const CRunResult result = child.Wait(testCase.limit);
        EXPECT_TRUE(result.signal != 0 || result.exitStatus == 0) << Describe(result);
        EXPECT_EQ(ClockFilesOf(pid), std::vector<fs::path>{});
    }
}

}  // namespace
