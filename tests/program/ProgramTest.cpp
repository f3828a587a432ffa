// SPDX-License-Identifier: GPL-3.0-or-later
// The program started from a terminal: --help, --version and unknown options
// answered before anything else, an offscreen start that prints only what a
// user can act on, and scripts/run-program.sh ending with the program's status.
#include "e2e/EndToEnd.h"

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace cv::e2e;
using cv::test::writeFile;

namespace {

class Program : public EndToEnd {
protected:
    // Runs the program to its end with `args`, with the fixture's folders but
    // neither a display nor a Qt platform: a run that opened a display would fail.
    struct Run {
        std::optional<int> status;
        std::string out, err;
    };
    Run runProgram(const std::vector<std::string>& args) {
        Child c;
        std::vector<std::string> argv = {CV_PROGRAM_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string base = work.file("run" + std::to_string(++runs_));
        Run r;
        if (!c.start(argv, {{"XDG_CONFIG_HOME", configDir}, {"XDG_RUNTIME_DIR", runtimeDir}}, base + ".out",
                     base + ".err")) {
            ADD_FAILURE() << c.error();
            return r;
        }
        EXPECT_TRUE(waitFor([&] { return !c.running(); }, 10000));
        if (c.status() && WIFEXITED(*c.status())) r.status = WEXITSTATUS(*c.status());
        r.out = c.output();
        r.err = c.errors();
        return r;
    }

private:
    int runs_ = 0;
};

size_t lineCount(const std::string& text) {
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

} // namespace

// With a thermometer running, --help and --version print and end with 0 and
// hand nothing over; an unknown option ends with 2 and one line; a plain
// argument still starts the program, which hands over to the running one.
TEST_F(Program, HelpAndVersionAnswerBeforeAnyDisplayLockOrHandOver) {
    ASSERT_TRUE(startServer({"--temp", "4"}));
    saveSetting("Prov", "0");
    auto running = startProgram(false);
    ASSERT_TRUE(running);
    ASSERT_TRUE(waitFor([&] { return temperatureRequests("CvA_16_0001") >= 1; }, 5000));

    const Run help = runProgram({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: calorvane [--bar json|text]\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const Run version = runProgram({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "calorvane 1.6.0\n");
    EXPECT_EQ(version.err, "");
    for (const char* option : {"-x", "--frobnicate", "--help=no"}) {
        const Run bad = runProgram({option});
        EXPECT_EQ(bad.status, 2) << option;
        EXPECT_EQ(bad.out, "") << option;
        EXPECT_EQ(lineCount(bad.err), 1u) << bad.err;
        EXPECT_NE(bad.err.find(option), std::string::npos) << bad.err;
        EXPECT_NE(bad.err.find("calorvane --help"), std::string::npos) << bad.err;
    }
    const Run word = runProgram({"from-autostart"});
    EXPECT_EQ(word.status, 0);
    EXPECT_NE(word.out.find("brought forward"), std::string::npos) << word.out << word.err;
    EXPECT_TRUE(running->running());
    EXPECT_TRUE(endProgram(*running));
}

// An offscreen start prints the readings and nothing about a tray that the
// platform cannot have.
TEST_F(Program, AnOffscreenStartPrintsNoWarningAUserCannotActOn) {
    ASSERT_TRUE(startServer({"--temp", "4"}));
    saveSetting("Prov", "0");
    auto program = startProgram(false);
    ASSERT_TRUE(program);
    ASSERT_TRUE(waitFor([&] { return !served().empty(); }, 5000));
    ASSERT_TRUE(waitForTooltip(*program, "+4.0 \u00B0C  " + served().front().tooltipTime()));
    EXPECT_TRUE(endProgram(*program));
    EXPECT_EQ(program->errors().find("QObject::connect"), std::string::npos) << program->errors();
    EXPECT_EQ(program->errors().find("systemTrayWindowChanged"), std::string::npos) << program->errors();
}

namespace {

// A program folder for run-program.sh whose "calorvane" is `program`, with
// no reference server in it.
std::string folderWith(cv::test::TempDir& work, const std::string& name, const std::string& program) {
    const std::string dir = work.file(name);
    fs::create_directories(dir);
    writeFile(dir + "/calorvane", program);
    fs::permissions(dir + "/calorvane", fs::perms::owner_all);
    return dir;
}

} // namespace

// run-program.sh ends with the program's status: a failure or a crash is not
// turned into success, and Ctrl+C, which the program takes to save and end,
// gives 0.
TEST_F(Program, TheRunScriptEndsWithTheProgramsStatusAndCtrlCGivesZero) {
    const std::string script = std::string(CV_SOURCE_DIR) + "/scripts/run-program.sh";
    struct Case {
        const char* name;
        const char* program;
        int status;
    } cases[] = {{"fails", "#!/bin/sh\nexit 3\n", 3},
                 {"crashes", "#!/bin/sh\nkill -SEGV $$\n", 128 + SIGSEGV},
                 {"ends", "#!/bin/sh\nexit 0\n", 0}};
    for (const Case& c : cases) {
        Child run;
        ASSERT_TRUE(run.start({"bash", script, folderWith(work, c.name, c.program)}, {},
                              work.file(std::string(c.name) + ".out"),
                              work.file(std::string(c.name) + ".err")));
        ASSERT_TRUE(waitFor([&] { return !run.running(); }, 10000)) << c.name;
        ASSERT_TRUE(run.status() && WIFEXITED(*run.status())) << c.name;
        EXPECT_EQ(WEXITSTATUS(*run.status()), c.status) << c.name << ": " << run.errors();
    }

    // The real program, and Ctrl+C as a terminal sends it: SIGINT to the
    // script's whole process group.
    ASSERT_TRUE(startServer({"--temp", "4"}));
    saveSetting("Prov", "0");
    const std::string dir = work.file("real");
    fs::create_directories(dir);
    fs::create_symlink(CV_PROGRAM_PATH, dir + "/calorvane");
    Child run;
    ASSERT_TRUE(run.start({"setsid", "bash", script, dir},
                          {{"XDG_CONFIG_HOME", configDir},
                           {"XDG_RUNTIME_DIR", runtimeDir},
                           {"CALORVANE_ENDPOINTS", address},
                           {"LC_ALL", "C.UTF-8"}},
                          work.file("real.out"), work.file("real.err")));
    ASSERT_TRUE(waitFor([&] { return !served().empty(); }, 8000)) << run.output() << run.errors();
    ASSERT_TRUE(waitFor([&] { return run.output().find("+4.0 \u00B0C") != std::string::npos; }, 5000))
        << run.output() << run.errors();
    ASSERT_EQ(::kill(-run.pid(), SIGINT), 0);
    ASSERT_TRUE(waitFor([&] { return !run.running(); }, 10000));
    ASSERT_TRUE(run.status() && WIFEXITED(*run.status())) << run.errors();
    EXPECT_EQ(WEXITSTATUS(*run.status()), 0) << run.errors();
}
