// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/processes/Process.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>

namespace cv::platform {
namespace {

// Waits (bounded, in real time) for a file that another process writes.
bool waitForFile(const std::string& path, int maxMs = 5000) {
    // Only the file's existence is awaited, not the end of the writing.
    return test::waitFor([&] { return std::filesystem::exists(path); }, maxMs);
}

TEST(StartProgram, PassesTheArgumentsAsTheyAreWithoutAShell) {
    test::TempDir dir;
    const std::string out = dir.file("args.txt");
    // The variable tells the started program where to write its arguments. The program receives
    // its environment at the start, so the variable can be removed right after it.
    setenv("CV_ARGDUMP_FILE", out.c_str(), 1);
    const long pid = startProgram(CV_ARGDUMP_PATH, {"/v1.07", "two words", "$(touch x); `y` | z"});
    unsetenv("CV_ARGDUMP_FILE");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForFile(out));
    EXPECT_EQ(test::readFile(out), "/v1.07\ntwo words\n$(touch x); `y` | z\n");
    // Had a shell read the third argument, its $(touch x) would have created this file in the
    // current directory.
    EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST(StartProgram, LeavesNoChildOfOursToReap) {
    test::TempDir dir;
    const std::string out = dir.file("args.txt");
    setenv("CV_ARGDUMP_FILE", out.c_str(), 1);
    const long pid = startProgram(CV_ARGDUMP_PATH, {});
    unsetenv("CV_ARGDUMP_FILE");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForFile(out));
    // The program was handed to the system's reaper: it is not our child, so
    // it can never linger as our zombie, and no intermediate child is left.
    int status = 0;
    EXPECT_EQ(waitpid(static_cast<pid_t>(pid), &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // A pid of -1 asks about any child at all, so ECHILD here also rules out a leftover
    // intermediate process.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(StartProgram, ReportsAProgramThatCannotStart) {
    test::TempDir dir;
    // Cleared first, so that the value checked below comes from this call.
    errno = 0;
    EXPECT_EQ(startProgram(dir.file("missing"), {}), -1);
    EXPECT_EQ(errno, ENOENT);
    const std::string plain = dir.file("not-executable");
    test::writeFile(plain, "just text\n");
    // Mode 0600 has no execute bit, which makes the start fail with EACCES although the file
    // exists.
    chmod(plain.c_str(), 0600);
    errno = 0;
    EXPECT_EQ(startProgram(plain, {}), -1);
    EXPECT_EQ(errno, EACCES);
}

TEST(StartProgram, ARecorderReplacesTheStarterUntilRemoved) {
    std::vector<std::string> seen;
    setProgramStarter([&](const std::string& program, const std::vector<std::string>& args) {
        seen.push_back(program);
        seen.insert(seen.end(), args.begin(), args.end());
        // The recorder's result is handed on as the pid, so 42 comes back for a program that does
        // not exist.
        return 42L;
    });
    EXPECT_EQ(startProgram("/nowhere/Plovex.dll", {"/v2.00"}), 42);
    setProgramStarter({});
    EXPECT_EQ(seen, (std::vector<std::string>{"/nowhere/Plovex.dll", "/v2.00"}));
    // With the recorder removed the same path is really tried, and fails.
    EXPECT_EQ(startProgram("/nowhere/Plovex.dll", {}), -1);
}

} // namespace
} // namespace cv::platform
