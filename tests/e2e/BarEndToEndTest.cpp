// SPDX-License-Identifier: GPL-3.0-or-later
// The real program in its status-bar mode against the real reference server,
// checked from outside: the lines on its standard output, its exit, the
// stores it leaves.
#include "e2e/EndToEnd.h"
#include "platform/stores/Registry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace cv::e2e;

namespace {

std::vector<std::string> lines(const Child& bar) {
    std::vector<std::string> out;
    std::string text = bar.output();
    for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

// Every line as a JSON object; a line that does not parse fails the test.
std::vector<QJsonObject> objects(const Child& bar) {
    std::vector<QJsonObject> out;
    for (const auto& line : lines(bar)) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_TRUE(doc.isObject()) << "not a JSON object: " << line << " (" << error.errorString().toStdString()
                                    << ")";
        out.push_back(doc.object());
    }
    return out;
}

std::string field(const QJsonObject& o, const char* name) {
    return o.value(QLatin1String(name)).toString().toStdString();
}

// Names, sizes and modification times of everything in the settings folder.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> folderState(const std::string& dir) {
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        out[e.path().string()] = {e.is_regular_file() ? e.file_size() : 0, e.last_write_time()};
    return out;
}

void cache(const std::string& name, const std::string& text) {
    cv::platform::RegValue v{cv::platform::RegType::String, text, static_cast<uint32_t>(text.size())};
    ASSERT_TRUE(cv::platform::registrySetValue(cv::platform::RegRoot::CurrentUser, "Software\\CtlTemper", name, v));
}

class BarMode : public EndToEnd {
protected:
    std::unique_ptr<Child> startBar(const std::string& form, const std::vector<std::pair<int, int>>& fds = {}) {
        return startProgram(false, CV_PROGRAM_PATH, {"--bar", form}, fds);
    }

    ::testing::AssertionResult waitForLines(Child& bar, size_t n, int ms) {
        if (waitFor([&] { return lines(bar).size() >= n || !bar.running(); }, ms) && lines(bar).size() >= n)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "fewer than " << n << " lines within " << ms << " ms:\n"
                                             << bar.output() << "\nerrors:\n"
                                             << bar.errors();
    }

    // SIGTERM ends the run at once, with status 0.
    ::testing::AssertionResult endsOnSigterm(Child& bar) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!bar.signalAndWait(SIGTERM, 1000))
            return ::testing::AssertionFailure() << "still running 1 s after SIGTERM";
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        const int st = bar.status().value_or(-1);
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
            return ::testing::AssertionFailure() << "ended with status " << st << " after " << ms << " ms";
        return ::testing::AssertionSuccess();
    }
};

} // namespace

// The first line is the cached reading, the next the served one, each line a
// JSON object with the shown text, tooltip and class and the reading's own
// fields; nothing in the settings folder is written, and SIGTERM ends it.
TEST_F(BarMode, JsonLinesStartWithTheCachedReadingThenTheServedOneAndWriteNoSetting) {
    cache("Temper", "-3,5");
    cache("Time", "24.10.2012 18:33:00");
    const auto before = folderState(configDir);
    ASSERT_TRUE(startServer({"--temp", "6.5"}));
    auto bar = startBar("json");
    ASSERT_TRUE(bar);
    ASSERT_TRUE(waitForLines(*bar, 2, 8000));
    const auto o = objects(*bar);
    ASSERT_GE(o.size(), 2u);
    EXPECT_EQ(field(o[0], "text"), "-4\u00B0");
    EXPECT_EQ(field(o[0], "tooltip"), "-3.5 \u00B0C 24.10.2012 \u0432 18:33");
    EXPECT_EQ(field(o[0], "class"), "stale");
    EXPECT_EQ(o[0].value("temperature").toDouble(), -3.5);
    EXPECT_EQ(field(o[0], "time"), "2012-10-24T18:33:00");
    EXPECT_GT(o[0].value("age").toDouble(), 1e8);

    ASSERT_FALSE(served().empty());
    const Served s = served().front();
    EXPECT_EQ(field(o[1], "text"), "+7\u00B0");
    EXPECT_EQ(field(o[1], "tooltip"), "+6.5 \u00B0C " + s.tooltipTime());
    EXPECT_EQ(field(o[1], "class"), "fresh");
    EXPECT_EQ(o[1].value("temperature").toDouble(), 6.5);
    EXPECT_EQ(field(o[1], "time"),
              s.date.substr(6, 4) + "-" + s.date.substr(3, 2) + "-" + s.date.substr(0, 2) + "T" + s.time);
    EXPECT_LE(std::abs(o[1].value("age").toDouble()), 5);
    EXPECT_GE(temperatureRequests("CvA_16_0001"), 1) << "the stamp's own request tag";
    EXPECT_EQ(versionRequests(), 0) << "a bar asks for no version";

    EXPECT_TRUE(endsOnSigterm(*bar));
    EXPECT_EQ(folderState(configDir), before) << "a file in the settings folder was written";
    EXPECT_FALSE(fs::exists(fs::path(configDir) / "Calorvane" / "settings.store"));
}

// A server on a port of its own, named with the endpoint's ":PORT".
TEST_F(BarMode, AServerOnAnotherPortIsReadThroughTheEndpointsPort) {
    ASSERT_TRUE(startServer({"--temp", "-7.5", "--port", "25602"}));
    extraEnv["CALORVANE_ENDPOINTS"] = address + ":25602";
    auto bar = startBar("json");
    ASSERT_TRUE(bar);
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& o : objects(*bar))
                if (o.value("temperature").toDouble() == -7.5 && field(o, "class") == "fresh") return true;
            return false;
        },
        8000))
        << bar->output() << bar->errors();
    EXPECT_EQ(bar->errors(), "");
    EXPECT_TRUE(endsOnSigterm(*bar));
}

TEST_F(BarMode, AnEighteenMinuteOldServedReadingIsStale) {
    ASSERT_TRUE(startServer({"--temp", "-12.04", "--age", "1080"}));
    auto bar = startBar("json");
    ASSERT_TRUE(bar);
    ASSERT_TRUE(waitForLines(*bar, 2, 8000));
    const auto o = objects(*bar);
    EXPECT_EQ(field(o[1], "text"), "-12\u00B0");
    EXPECT_EQ(field(o[1], "class"), "stale");
    EXPECT_NEAR(o[1].value("age").toDouble(), 1080, 5);
    EXPECT_TRUE(endsOnSigterm(*bar));
}

// One endpoint, nobody answering: its round is the one 2-s wait.
TEST_F(BarMode, ASilentServerIsOfflineAfterOneFullRound) {
    ASSERT_TRUE(startServer({"--temp", "1"}));
    stopServer(); // its address stays, with nobody behind it
    const auto t0 = std::chrono::steady_clock::now();
    auto bar = startBar("json");
    ASSERT_TRUE(bar);
    ASSERT_TRUE(waitForLines(*bar, 2, 8000));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    const auto o = objects(*bar);
    EXPECT_EQ(field(o[1], "class"), "offline");
    EXPECT_EQ(field(o[1], "text"), field(o[0], "text")) << "the last reading stays in view";
    EXPECT_GE(ms, 2000) << "offline before the round was over";
    EXPECT_TRUE(endsOnSigterm(*bar));
}

// A bar that goes away closes the pipe; the run ends at once, not at the next
// change of the reading.
TEST_F(BarMode, TheTextFormEndsWhenItsOutputIsClosed) {
    ASSERT_TRUE(startServer({"--temp", "-0.3"}));
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    auto bar = startBar("text", {{fds[1], 1}});
    close(fds[1]);
    ASSERT_TRUE(bar);
    std::string got;
    ASSERT_TRUE(waitFor(
        [&] {
            char buf[256];
            fcntl(fds[0], F_SETFL, O_NONBLOCK);
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<size_t>(n));
            return got.find("-0\u00B0\n") != std::string::npos;
        },
        8000))
        << got;
    EXPECT_EQ(got.substr(0, got.find('\n')), "-0\u00B0") << "the first line waits for the first answer";
    close(fds[0]);
    ASSERT_TRUE(waitFor([&] { return !bar->running(); }, 1000)) << "still running with its output closed";
    const int st = bar->status().value_or(-1);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
}

TEST_F(BarMode, AnUnknownFormIsRefusedWithStatus2) {
    auto bar = startBar("xml");
    ASSERT_TRUE(bar);
    ASSERT_TRUE(waitFor([&] { return !bar->running(); }, 5000));
    EXPECT_EQ(WEXITSTATUS(bar->status().value_or(0)), 2);
    EXPECT_NE(bar->errors().find("--bar takes \"json\" or \"text\""), std::string::npos) << bar->errors();
}

// --- The README's bar snippets, run as they stand there -------------------------

namespace {

// The fenced block of the README that contains `marker`.
std::string readmeSnippet(const std::string& marker) {
    const std::string text = [] {
        std::ifstream in(CV_SOURCE_DIR "/README.md");
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }();
    for (size_t open = text.find("```"); open != std::string::npos;) {
        const size_t body = text.find('\n', open) + 1;
        const size_t close = text.find("\n```", body);
        if (close == std::string::npos) break;
        const std::string block = text.substr(body, close + 1 - body);
        if (block.find(marker) != std::string::npos) return block;
        open = text.find("```", close + 4);
    }
    return {};
}

// A bar program that is not installed fails the test in CI and skips it elsewhere.
#define REQUIRE_TOOL(path, name)                                                                             \
    do {                                                                                                     \
        if ((path).empty()) {                                                                                \
            if (std::getenv("CI")) FAIL() << name << " is not installed (scripts/deps.sh installs it)";      \
            GTEST_SKIP() << name << " is not installed (scripts/deps.sh installs it)";                       \
        }                                                                                                    \
    } while (0)

class BarSnippet : public BarMode {
protected:
    // The environment of a bar program: the stores and server of this test,
    // and the build's program folder first in PATH, where `calorvane` is.
    Env barEnv() const {
        const std::string programDir = fs::path(CV_PROGRAM_PATH).parent_path().string();
        const char* path = std::getenv("PATH");
        return {{"XDG_CONFIG_HOME", configDir},
                {"XDG_RUNTIME_DIR", runtimeDir},
                {"CALORVANE_ENDPOINTS", address},
                {"LC_ALL", "C.UTF-8"},
                {"LANGUAGE", "ru"},
                {"HOME", work.path()},
                {"PATH", programDir + ":" + (path ? path : "/usr/bin:/bin")}};
    }
};

} // namespace

TEST_F(BarSnippet, TheI3blocksSnippetShowsTheServedReading) {
    const std::string i3blocks = findInPath("i3blocks");
    REQUIRE_TOOL(i3blocks, "i3blocks");
    const std::string snippet = readmeSnippet("command=calorvane --bar text");
    ASSERT_FALSE(snippet.empty()) << "no i3blocks snippet in the README";
    const std::string conf = work.file("i3blocks.conf");
    cv::test::writeFile(conf, snippet);
    ASSERT_TRUE(startServer({"--temp", "6.5"}));
    Child bar;
    ASSERT_TRUE(bar.start({i3blocks, "-c", conf}, barEnv(), work.file("i3blocks.out"), work.file("i3blocks.err")))
        << bar.error();
    EXPECT_TRUE(waitFor([&] { return bar.output().find("\"full_text\":\"+7\u00B0\"") != std::string::npos; }, 8000))
        << bar.output() << bar.errors();
    bar.stop();
}

TEST_F(BarSnippet, ThePolybarSnippetDrawsTheReadingOnTheBar) {
    const std::string polybar = findInPath("polybar");
    REQUIRE_TOOL(polybar, "polybar");
    std::string why;
    const auto x = startX(why);
    if (x == XStart::Missing) REQUIRE_TOOL(std::string(), why);
    ASSERT_EQ(x, XStart::Up) << why;
    const std::string snippet = readmeSnippet("[module/calorvane]");
    ASSERT_FALSE(snippet.empty()) << "no polybar snippet in the README";
    // The README's module on a dark bar across the top of the screen.
    const std::string conf = work.file("polybar.ini");
    cv::test::writeFile(conf, "[bar/top]\nwidth = 100%\nheight = 30\nbackground = #000000\nforeground = #ffffff\n"
                              "font-0 = Liberation Sans:size=14;3\nmodules-right = calorvane\n\n" +
                                  snippet);
    ASSERT_TRUE(startServer({"--temp", "-12.04"}));
    Env env = barEnv();
    env["DISPLAY"] = display;
    Child bar;
    ASSERT_TRUE(bar.start({polybar, "-c", conf, "top"}, env, work.file("polybar.out"), work.file("polybar.err")))
        << bar.error();
    // White text at the right end of the bar, where nothing else is drawn.
    int text = 0;
    const bool drawn = waitFor(
        [&] {
            text = countPixels(screenshot(), QRect(520, 0, 120, 30), isTextWhite);
            return text > 30;
        },
        10000);
    EXPECT_TRUE(drawn) << text << " white pixels\n" << bar.errors();
    bar.stop();
}
