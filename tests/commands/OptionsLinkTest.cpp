// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/OptionsLink.h"

#include "platform/desktop/MessageBox.h"
#include "platform/processes/Process.h"
#include "platform/processes/TextChannel.h"
#include "platform/eventloop/VirtualEventLoop.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace cv;
using namespace cv::commands;
namespace fs = std::filesystem;

namespace {

// Checks how the program starts, probes, notifies and forgets its options tool, using a stub
// program that runs as a real process. The fixture links the stub into a temporary program folder,
// and OptionsLink starts it with the program's channel handle. The stub then announces itself over
// the channel, which sets cmds.OptWnd, the handle later probes and notifications go to; zero means
// no tool is known. Tests see the tool's side through the log file it writes, and the program's
// side through this host, the stamp state and the recorded boxes. Incoming texts are handled only
// while the loop is pumped or a send or probe is under way.
struct ToolHost : StampHost {
    std::vector<bool> draws;
    std::vector<int> formatsAsked;
    std::string reading = "-3°"; // the main window's format 6 of -3.46
    void DrawTemper(bool picChange) override { draws.push_back(picChange); }
    void SetZapros(const std::string&) override {}
    std::string TemperText(int format) override {
        formatsAsked.push_back(format);
        return reading;
    }
};

// Sets an environment variable for the tools this test starts.
class ScopedEnv {
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the object; a string
    // literal does. The destructor removes the variable instead of bringing back an earlier value.
    ScopedEnv(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
    ~ScopedEnv() { unsetenv(name_); }

private:
    const char* name_;
};

std::vector<std::string> logLines(const std::string& path) {
    std::istringstream in(test::readFile(path));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class OptionsLinkTest : public testing::Test {
protected:
    OptionsLinkTest() {
        // Boxes are recorded and answered at once with Ok, so a reported error cannot hold up a
        // test.
        previousBox_ = platform::setMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            boxes.push_back(r);
            return platform::MsgResult::Ok;
        });
    }
    ~OptionsLinkTest() override {
        link.reset(); // the tool ends when the program's receiver is gone
        // Also ends a tool that a test has stopped or muted, since SIGKILL needs no cooperation.
        // Every started tool is found by the pid line it logged.
        for (long pid : toolPids())
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        platform::setMessageBoxHandler(previousBox_);
    }

    // Without this call the program folder holds no tool, which is the case the missing-tool test
    // relies on.
    void installTool() { fs::create_symlink(CALORVANE_OPTSTUB, programDir.file(OptionsLink::kToolFile)); }
    void makeLink(platform::TextChannelOptions options = {}) {
        link = std::make_unique<OptionsLink>(cmds, host, programDir.path() + "/", &loop, options);
        ASSERT_GT(link->txtMsgHandle(), 0);
    }
    std::string toolPath() const { return programDir.path() + "/" + OptionsLink::kToolFile; }
    std::vector<std::string> log() const { return logLines(logPath); }
    std::vector<long> toolPids() const {
        std::vector<long> pids;
        // A line such as "pid 1234" is read from its fifth character on, giving 1234. Each start
        // of the stub adds one, so the size of the result also tells how many have run.
        for (const std::string& l : log())
            if (l.rfind("pid ", 0) == 0) pids.push_back(std::atol(l.c_str() + 4));
        return pids;
    }
    // Starts the tool as the menu would and waits until it has announced itself.
    void startToolAndWaitForIt() {
        link->RunOptDll();
        // The tool is a separate process and its announcement arrives through the loop, so OptWnd
        // is still unset when RunOptDll() returns.
        ASSERT_TRUE(loop.pumpUntil([&] { return cmds.OptWnd > 0; }, 5000))
            << "the tool never announced itself";
    }

    test::TempDir programDir;
    test::TempDir logDir;
    // The order of these members matters: logPath needs logDir, logEnv needs logPath, and cmds
    // needs state and host. The link refers to cmds, host and loop, so it is declared after them
    // and destroyed before them.
    std::string logPath = logDir.file("tool.log");
    ScopedEnv logEnv{"CALORVANE_OPTSTUB_LOG", logPath};
    ProgramState state;
    ToolHost host;
    StampCommands cmds{state, host};
    platform::VirtualEventLoop loop;
    std::unique_ptr<OptionsLink> link;
    std::vector<platform::MessageBoxRequest> boxes;

private:
    platform::MessageBoxHandler previousBox_;
};

} // namespace

TEST_F(OptionsLinkTest, AMissingToolIsReportedAndNothingIsStarted) {
    makeLink();
    int started = 0;
    // Stands in for the real starter, so an attempted start is counted and no process is created.
    auto previous = platform::setProgramStarter([&](const std::string&, const std::vector<std::string>&) {
        ++started;
        return 1L;
    });
    link->RunOptDll();
    platform::setProgramStarter(previous);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Ошибка...");
    EXPECT_EQ(boxes[0].text, "Не найден модуль: \r\n" + toolPath());
    EXPECT_EQ(boxes[0].icon, platform::MsgIcon::Critical);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(cmds.OptWnd, 0);
}

TEST_F(OptionsLinkTest, TheToolGetsTheBoxHandleAndTheReadingAsOneArgument) {
    installTool();
    makeLink();
    std::string program;
    std::vector<std::string> args;
    auto previous = platform::setProgramStarter([&](const std::string& p, const std::vector<std::string>& a) {
        program = p;
        args = a;
        return 1L;
    });
    link->RunOptDll();
    platform::setProgramStarter(previous);

    EXPECT_EQ(program, toolPath());
    // The argument joins the handle and the reading with a bar: for handle 41 it would be
    // "41|-3°". It has to arrive as a single argument.
    EXPECT_EQ(args, std::vector<std::string>{std::to_string(link->txtMsgHandle()) + "|-3°"});
    // Checked before the tool is started for real below, because that start asks for the reading
    // again.
    EXPECT_EQ(host.formatsAsked, std::vector<int>{6});
    EXPECT_TRUE(boxes.empty());

    // The real tool receives exactly that.
    startToolAndWaitForIt();
    EXPECT_TRUE(contains(log(), "args " + std::to_string(link->txtMsgHandle()) + "|-3°"));
}

TEST_F(OptionsLinkTest, ALiveToolAnswersTheProbeInsideItAndAKilledOneIsForgotten) {
    installTool();
    makeLink();
    startToolAndWaitForIt();
    const int32_t tool = cmds.OptWnd;
    EXPECT_EQ(host.draws, std::vector<bool>{false}) << "the announcement is a command and redraws";

    link->CheckOptDll();
    EXPECT_EQ(cmds.OptWnd, tool) << "answered before the probe returned: the menu shows the tick";
    EXPECT_EQ(link->lastSendResult(), platform::SendResult::Delivered);

    ASSERT_EQ(toolPids().size(), 1u);
    ::kill(static_cast<pid_t>(toolPids()[0]), SIGKILL);
    ASSERT_TRUE(loop.pumpUntil(
        [&] {
            // A failed probe sets OptWnd to zero, so the old handle is put back before each
            // attempt; otherwise later rounds would have no tool to probe. Repeating is needed
            // because the killed process may take a moment to disappear.
            cmds.OptWnd = tool;
            link->CheckOptDll();
            return cmds.OptWnd == 0;
        },
        5000))
        << "the next probe forgets the dead tool: the menu shows no tick";
    // Caught while dying it drops the probe unanswered; once gone nobody listens.
    EXPECT_NE(link->lastSendResult(), platform::SendResult::Delivered);
}

TEST_F(OptionsLinkTest, AHungToolCostsABoundedWaitAndIsForgotten) {
    installTool();
    // The short limit bounds the wait for a tool that exists but no longer reads its channel. A
    // stopped process is just that: the send ends as Timeout after about 150 ms instead of failing
    // at once.
    makeLink(platform::TextChannelOptions{.sendTimeoutMs = 150});
    startToolAndWaitForIt();
    ASSERT_EQ(toolPids().size(), 1u);
    const auto pid = static_cast<pid_t>(toolPids()[0]);
    ::kill(pid, SIGSTOP);

    link->CheckOptDll();
    EXPECT_EQ(cmds.OptWnd, 0);
    EXPECT_EQ(link->lastSendResult(), platform::SendResult::Timeout);
    ::kill(pid, SIGKILL);
}

TEST_F(OptionsLinkTest, AToolThatNeverAnswersTheProbeIsForgotten) {
    installTool();
    // Must be set before the tool starts, as the tool inherits it. The muted tool still announces
    // itself, so the test gets as far as the probe.
    ScopedEnv mute("CALORVANE_OPTSTUB_MUTE", "1");
    makeLink();
    startToolAndWaitForIt();
    link->CheckOptDll();
    EXPECT_EQ(cmds.OptWnd, 0);
    // Delivery alone is not enough: the probe reached the tool, but without an answer the tool is
    // forgotten all the same.
    EXPECT_EQ(link->lastSendResult(), platform::SendResult::Delivered);
}

TEST_F(OptionsLinkTest, ShutdownTellsAKnownToolToCloseAndNobodyOtherwise) {
    installTool();
    makeLink();
    startToolAndWaitForIt();
    const int32_t tool = cmds.OptWnd;

    // The tool withdraws itself; shutdown then sends nothing.
    ASSERT_EQ(link->channel().send(link->txtMsgHandle(), "W=0"), platform::SendResult::Delivered);
    ASSERT_EQ(cmds.OptWnd, 0);
    link->SendText("W=0");
    EXPECT_FALSE(contains(log(), "got W=0"));

    // Known again: shutdown's "W=0" reaches it and it ends.
    cmds.OptWnd = tool;
    link->SendText("W=0");
    EXPECT_EQ(link->lastSendResult(), platform::SendResult::Delivered);
    EXPECT_TRUE(contains(log(), "got W=0"));
    // An open channel has an entry in the channel folder named after its handle, so the entry's
    // disappearance shows that the tool has closed.
    const std::string name = platform::TextChannel::folder() + "/" + std::to_string(tool);
    EXPECT_TRUE(loop.pumpUntil([&] { return !fs::exists(name); }, 5000)) << "the tool has ended";
}

TEST_F(OptionsLinkTest, TheToolRestylesTheStampAndHearsTheNotifications) {
    installTool();
    ScopedEnv commands("CALORVANE_OPTSTUB_COMMANDS", "C=&HFF\nF=Шрифт\nZ=ignored\n");
    makeLink();
    startToolAndWaitForIt();
    // The font command stands after the colour command in the list, so once the font has changed
    // the colour can be checked without another wait.
    ASSERT_TRUE(loop.pumpUntil([&] { return state.stamp.FontName == "Шрифт"; }, 5000))
        << "a Cyrillic name survives the 8-bit code page";
    EXPECT_EQ(state.stamp.TextColor, 0xFF);

    link->SendText("F=Arial");
    link->SendText("W=1");
    EXPECT_TRUE(contains(log(), "got F=Arial"));
    EXPECT_TRUE(contains(log(), "got W=1"));
}

TEST_F(OptionsLinkTest, AnUnsafeChannelFolderIsReportedInsteadOfStartingAToolThatCannotAnswer) {
    installTool();
    // A channel folder that other users may enter is never used.
    test::TempDir rt;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied because the pointer from getenv may no longer be valid once setenv changes the same
    // variable.
    std::string savedValue = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", rt.path().c_str(), 1);
    fs::create_directory(rt.file("calorvane"));
    // Set explicitly, since the mode of a newly created folder is cut down by the umask and might
    // not be open to others.
    fs::permissions(rt.file("calorvane"), fs::perms::all);

    // Built directly because makeLink() insists on a working handle, while here the refused folder
    // must leave it at 0. The variable has to be changed before this point, as the link opens its
    // channel on construction.
    link = std::make_unique<OptionsLink>(cmds, host, programDir.path() + "/", &loop);
    EXPECT_EQ(link->txtMsgHandle(), 0);
    int started = 0;
    auto previous = platform::setProgramStarter([&](const std::string&, const std::vector<std::string>&) {
        ++started;
        return 1L;
    });
    link->RunOptDll();
    platform::setProgramStarter(previous);
    setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);

    // The tool is installed in this test, so the missing start comes from the unusable channel and
    // not from an absent file.
    EXPECT_EQ(started, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Ошибка...");
    EXPECT_NE(boxes[0].text.find("open to other users"), std::string::npos) << boxes[0].text;
}
