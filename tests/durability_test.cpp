// SPDX-License-Identifier: MIT
// What a power cut leaves depends on what reached the disk, and the order in which the program
// asked for it: the new content must be flushed before it is renamed over the wallpaper, and the
// folder after the rename, so that the disk holds the old or the new file and never a name that
// leads to unwritten blocks. No test here can cut the power; this one watches the real program
// under strace and checks that it asks the kernel for exactly those flushes, in that order.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/program_sandbox.h"

namespace {

struct CCall {
    std::string name;
    std::string arguments;
    long result = 0;
};

std::vector<CCall> ReadTrace(const std::string& path) {
    // "1234 fsync(7</path/of/the/file>) = 0", one call a line.
    static const std::regex line(R"(^\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+).*$)");
    std::vector<CCall> calls;
    std::ifstream trace(path);
    std::string text;
    std::smatch match;
    while (std::getline(trace, text)) {
        if (std::regex_match(text, match, line)) {
            calls.push_back({match[1], match[2], std::stol(match[3])});
        }
    }
    return calls;
}

// The calls that change a file's content: plain and positioned writes, and the copies, clones
// and cuts that the system makes of a file in place of writes.
bool IsWrite(const CCall& call) {
    return call.name == "write" || call.name == "pwrite64" || call.name == "copy_file_range" ||
           call.name == "ioctl" || call.name == "ftruncate";
}

bool IsFlushOf(const CCall& call, const std::string& path) {
    return (call.name == "fsync" || call.name == "fdatasync") && call.result == 0 &&
           call.arguments.find("<" + path + ">") != std::string::npos;
}

TEST(DurabilityTest, TheContentIsFlushedBeforeTheRenameAndTheFolderAfterIt) {
    CProgramSandbox sandbox;
    ASSERT_TRUE(sandbox.Ready()) << sandbox.Problem();
    const std::string trace = sandbox.Root() + "/trace.txt";
    const std::optional<std::string> probe =
        RunForOutput({"strace", "-qq", "-o", "/dev/null", "true"}, sandbox.Environment());
    if (!probe) {
        GTEST_SKIP() << "strace is not installed, or may not trace here (apt-get install strace)";
    }

    // The leak checker of a sanitizer build cannot work in a traced process.
    std::string asanOptions;
    for (const std::string& variable : sandbox.Environment()) {
        if (variable.starts_with("ASAN_OPTIONS=")) {
            asanOptions = variable + ":detect_leaks=0";
        }
    }
    // -y names the file behind every descriptor.
    const pid_t pid = sandbox.Start(
        {"strace", "-f", "-qq", "-y", "-o", trace, "-E", asanOptions, "-e",
         "trace=openat,write,pwrite64,copy_file_range,ioctl,ftruncate,fsync,fdatasync,"
         "rename,renameat,renameat2"});
    ASSERT_GT(pid, 0);
    const CRunResult result = WaitForRun(pid, std::chrono::seconds(60));
    ASSERT_TRUE(result.exited && result.exitStatus == 0) << result.error;

    const std::string folder = std::filesystem::canonical(sandbox.PicturesFolder()).string();
    const std::string wallpaper = folder + "/wall.bmp";
    const std::vector<CCall> calls = ReadTrace(trace);
    // rename("<folder>/.wall.bmp.calendar-dials-XXXXXX", "<folder>/wall.bmp")
    const std::string temporaryStart = "\"" + folder + "/.wall.bmp.calendar-dials-";
    const std::string target = "\", \"" + wallpaper + "\"";
    std::size_t renameAt = calls.size();
    std::string temporary;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const std::string& arguments = calls[i].arguments;
        if (calls[i].name == "rename" && calls[i].result == 0 &&
            arguments.starts_with(temporaryStart) && arguments.ends_with(target)) {
            renameAt = i;
            temporary = arguments.substr(1, arguments.size() - target.size() - 1);
        }
    }
    ASSERT_LT(renameAt, calls.size()) << "no temporary file was renamed over the wallpaper";

    std::size_t lastWrite = calls.size();
    std::size_t flush = calls.size();
    for (std::size_t i = 0; i < renameAt; ++i) {
        if (IsWrite(calls[i]) &&
            calls[i].arguments.find("<" + temporary + ">") != std::string::npos) {
            lastWrite = i;
            flush = calls.size();
        } else if (IsFlushOf(calls[i], temporary)) {
            flush = i;
        }
    }
    ASSERT_LT(lastWrite, calls.size()) << "nothing was written to " << temporary;
    EXPECT_LT(flush, renameAt)
        << "the content was not flushed after its last write and before the rename";

    bool folderFlushed = false;
    for (std::size_t i = renameAt + 1; i < calls.size(); ++i) {
        folderFlushed = folderFlushed || IsFlushOf(calls[i], folder);
    }
    EXPECT_TRUE(folderFlushed) << "the folder was not flushed after the rename";
}

}  // namespace
