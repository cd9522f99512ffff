// SPDX-License-Identifier: MIT
// The runner that starts the desktops' own programs: exact argument vectors, no shell, no
// input, output only where asked for, and a time limit that ends a program which hangs.

#include "files/process_posix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(ProcessTest, ReportsExitStatusAndMissingPrograms) {
    EXPECT_TRUE(RunProgram({"true"}, seconds(10)));
    EXPECT_FALSE(RunProgram({"false"}, seconds(10)));
    EXPECT_FALSE(RunProgram({"calendar-dials-no-such-program"}, seconds(10)));
    EXPECT_FALSE(RunProgram({}, seconds(10)));
    EXPECT_FALSE(RunProgramForOutput({"calendar-dials-no-such-program"}, seconds(10)));
    EXPECT_FALSE(RunProgramForOutput({"sh", "-c", "echo partial; exit 3"}, seconds(10)));
}

// Each argument reaches the program as one, byte for byte: nothing is split, expanded or run.
TEST(ProcessTest, PassesArgumentsUnchanged) {
    const std::string tricky = "a b;$(touch /tmp/calendar-dials-injected) 'q' \"d\" `x` \\ *";
    std::filesystem::remove("/tmp/calendar-dials-injected");
    const auto output = RunProgramForOutput({"printf", "[%s]", tricky, ""}, seconds(10));
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, "[" + tricky + "][]");
    EXPECT_FALSE(std::filesystem::exists("/tmp/calendar-dials-injected"));
}

// The program reads nothing from the user's terminal, and its messages go nowhere.
TEST(ProcessTest, GivesNoInputAndKeepsMessagesAway) {
    const auto output =
        RunProgramForOutput({"sh", "-c", "cat; echo out; echo err >&2"}, seconds(10));
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, "out\n");
}

TEST(ProcessTest, EndsProgramsAtTheTimeLimit) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunProgram({"sleep", "30"}, milliseconds(300)));
    EXPECT_FALSE(RunProgramForOutput({"sleep", "30"}, milliseconds(300)));
    // A program that closes its output but keeps running is not waited for past the limit.
    EXPECT_FALSE(RunProgramForOutput({"sh", "-c", "exec >&-; sleep 30"}, milliseconds(300)));
    // Waiting for any one of them to end would take 30 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(20));
}

TEST(ProcessTest, RefusesOutputBeyondTheLimit) {
    EXPECT_TRUE(RunProgramForOutput({"head", "-c", "1000", "/dev/zero"}, seconds(10), 1000));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunProgramForOutput({"cat", "/dev/zero"}, seconds(60), 1000));
    // Reading on until the time limit would take a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(30));
}

}  // namespace
