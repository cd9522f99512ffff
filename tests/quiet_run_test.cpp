// The real program prints nothing, even where the libraries that it uses have something to say:
// GLib warns of a settings store it cannot load and prints its debug messages on request.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/program_sandbox.h"
#include "tests/test_files.h"

namespace {

struct CNoisyEnvironment {
    const char* name;
    std::vector<std::string> variables;
    // Whether the wallpaper is stamped there: only a store that can be read names it.
    bool stamps;
};

std::string Text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(QuietRunTest, PrintsNothingWhereGLibWouldSpeak) {
    const CNoisyEnvironment cases[] = {
        {"MissingSettingsModule", {"GSETTINGS_BACKEND=nonexistent"}, false},
        {"DebugMessagesAsked", {"G_MESSAGES_DEBUG=all"}, true},
    };
    for (const CNoisyEnvironment& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CProgramSandbox sandbox;
        ASSERT_TRUE(sandbox.Ready()) << sandbox.Problem();
        const std::vector<std::uint8_t> before = FileContent(sandbox.Wallpaper());
        const std::string out = sandbox.Root() + "/out.txt";
        const std::string err = sandbox.Root() + "/err.txt";
        // The shell sends the program's streams to files; env adds the variables that make
        // GLib speak. The program's path comes last, as $3.
        std::vector<std::string> wrapper = {"env"};
        wrapper.insert(wrapper.end(), testCase.variables.begin(), testCase.variables.end());
        wrapper.insert(wrapper.end(), {"sh", "-c", "exec \"$3\" >\"$1\" 2>\"$2\"", "sh", out, err});
        const CRunResult result = WaitForRun(sandbox.Start(wrapper), std::chrono::seconds(60));
        ASSERT_TRUE(result.exited) << result.error;
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(Text(ReadWholeFile(out)), "");
        EXPECT_EQ(Text(ReadWholeFile(err)), "");
        EXPECT_EQ(FileContent(sandbox.Wallpaper()) != before, testCase.stamps);
    }
}

}  // namespace
