// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/Autostart.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace cv::test {
namespace {

namespace fs = std::filesystem;
using platform::execValueFor;
using platform::parseExecValue;

// Checks how a command becomes the Exec value of a desktop entry and is read back, and how the
// autostart entry is written, read and removed. A table of awkward paths drives the quoting test
// in both directions, while separate cases cover values that only the parser meets. The entry
// tests work in a ScopedConfigHome, partly through the platform functions and partly on the file
// itself, so that writer and reader are not merely checked against each other. The last test has
// gio launch a written entry.
struct ExecCase {
    const char* name;
    std::vector<std::string> command;
    std::string exec;
};

class ExecQuoting : public testing::TestWithParam<ExecCase> {};

TEST_P(ExecQuoting, WritesTheExecValueByTheDesktopEntryRulesAndReadsItBack) {
    const ExecCase& c = GetParam();
    EXPECT_EQ(execValueFor(c.command), c.exec);
    // Parses the expected text and not the writer's output, so that a wrong value cannot pass
    // because both sides share the same mistake.
    const auto back = parseExecValue(c.exec);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, c.command);
}

// The expected values carry C++ escaping on top of the entry's own. In "Backslash" the one
// backslash of the path becomes two inside the quotes, and the string level doubles these to four,
// which the literal spells as eight. A percent sign is doubled but needs no quotes, and an empty
// argument is written as a pair of quotes so that it does not vanish.
INSTANTIATE_TEST_SUITE_P(
    Folders, ExecQuoting,
    testing::Values(
        ExecCase{"Plain", {"/opt/calorvane/calorvane"}, "/opt/calorvane/calorvane"},
        ExecCase{"Space", {"/home/u/My Programs/calorvane"}, "\"/home/u/My Programs/calorvane\""},
        // '$' is escaped inside the quotes, and that backslash is doubled by the string level.
        ExecCase{"Dollar", {"/home/u/a$b/calorvane"}, "\"/home/u/a\\\\$b/calorvane\""},
        ExecCase{"Percent", {"/home/u/100%/calorvane"}, "/home/u/100%%/calorvane"},
        ExecCase{"Quote", {"/home/u/say \"hi\"/calorvane"}, "\"/home/u/say \\\\\"hi\\\\\"/calorvane\""},
        ExecCase{"Backslash", {"/home/u/back\\slash/calorvane"}, "\"/home/u/back\\\\\\\\slash/calorvane\""},
        ExecCase{"Arguments", {"/p/calorvane", "--x", "", "a b"}, "/p/calorvane --x \"\" \"a b\""},
        ExecCase{"Everything",
                 {"/t/a b$c%d\"e'f`g\\h\ti/calorvane"},
                 "\"/t/a b\\\\$c%%d\\\\\"e'f\\\\`g\\\\\\\\h\\ti/calorvane\""}),
    [](const testing::TestParamInfo<ExecCase>& info) { return std::string(info.param.name); });

TEST(ExecParsing, DropsFieldCodesAndRefusesBrokenValues) {
    // A word that is only a field code disappears altogether and leaves no empty argument.
    EXPECT_EQ(parseExecValue("/p/x %U"), (std::vector<std::string>{"/p/x"}));
    // Inside a longer word only the code goes, and the rest of the word stays.
    EXPECT_EQ(parseExecValue("/p/x --file=%f"), (std::vector<std::string>{"/p/x", "--file="}));
    // The string level is undone first: the \s becomes a space, which then separates two
    // arguments.
    EXPECT_EQ(parseExecValue("/p/x\\s--a"), (std::vector<std::string>{"/p/x", "--a"}));
    // These four are refused as a whole, with no partial command: an open quote, an unquoted
    // reserved character, an empty value and a percent sign with nothing after it.
    EXPECT_FALSE(parseExecValue("\"/p/unclosed").has_value());
    EXPECT_FALSE(parseExecValue("/p/x;rm").has_value());
    EXPECT_FALSE(parseExecValue("").has_value());
    EXPECT_FALSE(parseExecValue("/p/x %").has_value());
}

class AutostartEntry : public testing::Test {
protected:
    ScopedConfigHome home;
    std::string folder() const { return home.path() + "/autostart"; }
};

TEST_F(AutostartEntry, LivesUnderTheConfigHomeAndRoundTripsItsCommand) {
    EXPECT_EQ(platform::autostartEntryPath(), folder() + "/Calorvane.desktop");
    EXPECT_FALSE(platform::readAutostartCommand().has_value());

    const std::vector<std::string> command{"/home/u/My $Apps/calorvane", "-x"};
    ASSERT_TRUE(platform::writeAutostartEntry(command));
    // Comparing the optional with a vector also fails when nothing could be read.
    EXPECT_EQ(platform::readAutostartCommand(), command);
    // A program path with '%' goes through env, which the reader looks past.
    const std::vector<std::string> percent{"/home/u/100%/calorvane"};
    ASSERT_TRUE(platform::writeAutostartEntry(percent));
    EXPECT_NE(readFile(platform::autostartEntryPath()).find("Exec=/usr/bin/env /home/u/100%%/calorvane\n"),
              std::string::npos);
    EXPECT_EQ(platform::readAutostartCommand(), percent);
    // Replaces the env form again, so the checks below look at an entry for the first command.
    ASSERT_TRUE(platform::writeAutostartEntry(command));

    const std::string text = readFile(platform::autostartEntryPath());
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
    // Only the entry itself is left in the folder: the temporary file was renamed.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
    struct stat st {};
    ASSERT_EQ(stat(folder().c_str(), &st), 0);
    // The mask drops the file type bits; what remains must give access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_TRUE(platform::removeAutostartEntry());
    EXPECT_FALSE(platform::readAutostartCommand().has_value());
    // A second removal finds nothing to delete and says so with false.
    EXPECT_FALSE(platform::removeAutostartEntry());
}

TEST_F(AutostartEntry, SwitchedOffOrForeignEntriesCountAsNoCommand) {
    const std::string path = folder() + "/Calorvane.desktop";
    writeFile(path, "[Desktop Entry]\nType=Application\nExec=/p/calorvane\nHidden=true\n");
    EXPECT_FALSE(platform::readAutostartCommand().has_value());
    writeFile(path, "[Desktop Entry]\nExec=/p/calorvane\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_FALSE(platform::readAutostartCommand().has_value());
    // An Exec line outside the [Desktop Entry] group does not count.
    writeFile(path, "[Other]\nExec=/p/calorvane\n");
    EXPECT_FALSE(platform::readAutostartCommand().has_value());
    // Comments and spaces around the equals sign are accepted, and reading stops at the next
    // group, so /q does not replace the command.
    writeFile(path, "# note\n[Desktop Entry]\nExec = /p/calorvane\n[Desktop Action x]\nExec=/q\n");
    EXPECT_EQ(platform::readAutostartCommand(), (std::vector<std::string>{"/p/calorvane"}));
}

TEST_F(AutostartEntry, AnEntryThatIsNotAFileCountsAsNoCommandWithoutBlocking) {
    for (const cv::test::OddFile kind : cv::test::oddFileKinds()) {
        // The previous kind still occupies the entry path and has to go before the next can be
        // made.
        fs::remove_all(folder());
        cv::test::makeOddFile(platform::autostartEntryPath(), kind);
        testing::internal::CaptureStderr();
        // There is no timeout here: a read that blocked would hang the test instead of failing it.
        EXPECT_FALSE(platform::readAutostartCommand().has_value()) << cv::test::oddFileName(kind);
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(AutostartEntry, ARefusedWriteReportsFailureAndLeavesNoTemporaryFile) {
    // A plain file where the folder should be: even root cannot write there.
    writeFile(folder(), "not a folder");
    EXPECT_FALSE(platform::writeAutostartEntry({"/p/calorvane"}));
    fs::remove(folder());

    // An entry path taken by a folder: the rename fails and the temporary goes.
    fs::create_directories(folder() + "/Calorvane.desktop");
    EXPECT_FALSE(platform::writeAutostartEntry({"/p/calorvane"}));
    // The one item left is the folder that took the entry's name.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

// An installed program (<prefix>/lib/calorvane/calorvane) is started through
// its launcher <prefix>/bin/calorvane, and only when that launcher is there
// and may be run; any other program is started as it is.
TEST(AutostartProgram, AnInstalledProgramIsStartedThroughItsLauncher) {
    TempDir base;
    const std::string prefix = base.path() + "/my prefix";
    const std::string program = prefix + "/lib/calorvane/calorvane";
    const std::string launcher = prefix + "/bin/calorvane";
    fs::create_directories(prefix + "/lib/calorvane");
    fs::create_directories(prefix + "/bin");
    writeFile(program, "#!/bin/sh\n");
    fs::permissions(program, fs::perms::owner_all);

    // No launcher yet, then one that may not be run, then a folder in its place.
    EXPECT_EQ(platform::autostartProgramFor(program), program);
    writeFile(launcher, "#!/bin/sh\n");
    fs::permissions(launcher, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(platform::autostartProgramFor(program), program);
    fs::permissions(launcher, fs::perms::owner_all);
    EXPECT_EQ(platform::autostartProgramFor(program), launcher);

    struct Case {
        std::string program;
        std::string expected;
    };
    // These run while the launcher is present and may be run, so an unchanged result is due to the
    // path itself. The last case ends in a slash and so has no program name to look for.
    const Case cases[] = {
        {prefix + "/lib/calorvane/calorvane", launcher},
        // A build tree, another folder name, a program with no launcher of its name.
        {base.path() + "/build/program/calorvane", base.path() + "/build/program/calorvane"},
        {prefix + "/lib/other/calorvane", prefix + "/lib/other/calorvane"},
        {prefix + "/lib/calorvane/CalorvaneOpt.dll", prefix + "/lib/calorvane/CalorvaneOpt.dll"},
        {"calorvane", "calorvane"},
        {prefix + "/lib/calorvane/", prefix + "/lib/calorvane/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::autostartProgramFor(c.program), c.expected) << c.program;

    fs::remove(launcher);
    // A folder usually has its execute bits set, so testing these alone would wrongly accept it as
    // a launcher.
    fs::create_directories(launcher);
    EXPECT_EQ(platform::autostartProgramFor(program), program);
}

// A desktop launcher really starts the program from a folder whose name holds
// a space, "$", "%" and '"', with the arguments intact.
TEST_F(AutostartEntry, ADesktopLauncherStartsTheProgramFromAnAwkwardFolder) {
    if (system("command -v gio >/dev/null 2>&1") != 0) GTEST_SKIP() << "no desktop launcher (gio) installed";
    TempDir base;
    const std::string dir = base.path() + "/my $dir 50% \"q\"";
    fs::create_directories(dir);
    const std::string program = dir + "/calorvane";
    const std::string marker = base.path() + "/started";
    // The script writes its own path and each argument followed by a bar, which makes a split,
    // lost or expanded argument visible. The marker's path comes through the environment, as the
    // entry does not carry it.
    writeFile(program, "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > \"$CALORVANE_MARKER\"\n");
    fs::permissions(program, fs::perms::owner_all);
    // "$HOME" must arrive as these five characters and not as the value of the variable.
    ASSERT_TRUE(platform::writeAutostartEntry({program, "a b", "$HOME"}));

    // Set before the fork, so that gio and the program it starts can inherit it.
    setenv("CALORVANE_MARKER", marker.c_str(), 1);
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("gio", "gio", "launch", platform::autostartEntryPath().c_str(), static_cast<char*>(nullptr));
        // Reached only if gio could not be executed. _exit ends the child without running the test
        // process's exit handlers, and 127 fails the status check below.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    unsetenv("CALORVANE_MARKER");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "gio launch refused the entry";
    // The launched program is a separate process: wait for it, boundedly.
    for (int i = 0; i < 200 && readFile(marker).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // If the wait of about two seconds ran out, the marker is still empty and this comparison
    // fails.
    EXPECT_EQ(readFile(marker), program + "|a b|$HOME|");
}

} // namespace
} // namespace cv::test
