// SPDX-License-Identifier: GPL-3.0-or-later
#include "e2e/EndToEnd.h"

#include "platform/stores/Registry.h"
#include "platform/stores/SettingsStore.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cv::e2e {

namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A loopback address that no other test of this run is likely to use; a
// collision only makes the server's bind fail, and then another is drawn.
std::string drawAddress() {
    static std::mt19937 rng(
        static_cast<unsigned>(getpid()) ^
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> second(64, 126), part(1, 254);
    return "127." + std::to_string(second(rng)) + "." + std::to_string(part(rng)) + "." +
           std::to_string(part(rng));
}

} // namespace

bool inCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

std::string Served::tooltipTime() const {
    // "07.05.2018" and "14:05:09" become "7.05.2018 в 14:05".
    std::string day = date.substr(0, 2);
    if (day[0] == '0') day.erase(0, 1);
    return day + date.substr(2) + " \u0432 " + time.substr(0, 5);
}

EndToEnd::EndToEnd() {
    configDir = work.file("config");
    runtimeDir = work.file("runtime");
    mkdir(configDir.c_str(), 0700);
    mkdir(runtimeDir.c_str(), 0700);
    // Without a session bus of the test's own, every client of the bus that
    // finds no address (the program, the tool, the hosts) would have one
    // launched for it on the X server, a daemon per start that lives until
    // the display goes. An address that refuses at once is a desktop without
    // a bus; startBus replaces it with a real one.
    extraEnv["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + work.file("no-session-bus");
    if (const char* p = std::getenv("XDG_CONFIG_HOME")) previousConfig_ = p;
    // The test reads and writes the runs' stores through the store code, which
    // finds them through this variable.
    setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
}

EndToEnd::~EndToEnd() {
    stopServer();
    x_.reset();
    if (!previousConfig_.empty()) setenv("XDG_CONFIG_HOME", previousConfig_.c_str(), 1);
}

::testing::AssertionResult EndToEnd::startServer(const std::vector<std::string>& args) {
    stopServer();
    std::string last;
    for (int attempt = 0; attempt < 5; ++attempt) {
        address = drawAddress();
        // --verbose: the fixture reads the server's line per exchange.
        std::vector<std::string> argv = {CV_SERVER_PATH, "--bind", address, "--verbose"};
        argv.insert(argv.end(), args.begin(), args.end());
        auto s = std::make_unique<Child>();
        const std::string base = work.file("server" + std::to_string(++runs_));
        if (!s->start(argv, {}, base + ".out", base + ".err"))
            return ::testing::AssertionFailure() << s->error();
        const bool up = waitFor(
            [&] { return s->output().find("listening on") != std::string::npos || !s->running(); }, 5000);
        if (up && s->running()) {
            server_ = std::move(s);
            return ::testing::AssertionSuccess();
        }
        last = s->errors();
        s->stop();
    }
    return ::testing::AssertionFailure() << "the reference server did not start: " << last;
}

void EndToEnd::stopServer() {
    if (server_) server_->stop();
}

std::vector<Served> EndToEnd::served() const {
    std::vector<Served> out;
    if (!server_) return out;
    for (const auto& line : splitLines(server_->output())) {
        if (line.find(" temperature \"") == std::string::npos) continue;
        const size_t arrow = line.find("-> \"");
        if (arrow == std::string::npos) continue;
        std::istringstream reply(line.substr(arrow + 4));
        Served s;
        reply >> s.date >> s.time >> s.temper;
        if (!s.temper.empty() && s.temper.back() == '"') s.temper.pop_back();
        if (s.date.size() == 10 && s.time.size() == 8) out.push_back(s);
    }
    return out;
}

int EndToEnd::temperatureRequests(const std::string& tag) const {
    int n = 0;
    if (server_)
        for (const auto& line : splitLines(server_->output()))
            if (line.find(" temperature \"" + tag + "\" -> ") != std::string::npos) ++n;
    return n;
}

int EndToEnd::versionRequests() const {
    int n = 0;
    if (server_)
        for (const auto& line : splitLines(server_->output()))
            if (line.find(" version \"v\\x03\" -> ") != std::string::npos) ++n;
    return n;
}

EndToEnd::XStart EndToEnd::startX(std::string& why) {
    if (Xvfb::path().empty()) {
        why =
            "Xvfb is not installed (scripts/deps.sh installs it): the checks on a real X server are skipped";
        return XStart::Missing;
    }
    if (findInPath("import").empty()) {
        why = "ImageMagick's import is not installed (scripts/deps.sh installs it): no screenshots, the "
              "checks on "
              "a real X server are skipped";
        return XStart::Missing;
    }
    // On a loaded machine a client now and then could not open the display an
    // X server had just reported (seen as a window manager ending with "Failed
    // to open the display"): the server is asked once by a client of its own
    // before the test uses it, and started afresh when that fails. Nothing of
    // the program under test has run yet.
    for (int attempt = 1;; ++attempt) {
        x_ = std::make_unique<Xvfb>();
        if (!x_->start(work.path())) {
            why = "Xvfb did not start: " + x_->error();
            return XStart::Failed;
        }
        display = x_->display();
        Child probe;
        const std::string base = work.file("xprobe" + std::to_string(attempt));
        bool answered = false;
        if (probe.start({"xprop", "-display", display, "-root", "-len", "0", "_NET_SUPPORTED"}, {}, base + ".out",
                        base + ".err")) {
            (void)waitFor([&] { return !probe.running(); }, 10000);
            answered = probe.status() && WIFEXITED(*probe.status()) && WEXITSTATUS(*probe.status()) == 0;
        }
        if (answered) return XStart::Up;
        const std::string said = probe.errors();
        x_->stop();
        if (attempt == 3) {
            why = "no client could open the display the X server reported (" + display + "): " + said;
            return XStart::Failed;
        }
    }
}

void EndToEnd::stopX() {
    if (x_) x_->stop();
}

std::unique_ptr<Child> EndToEnd::startProgram(bool onX, const std::string& program,
                                              const std::vector<std::string>& args,
                                              const std::vector<std::pair<int, int>>& keepFds) {
    Env env = {
        {"XDG_CONFIG_HOME", configDir},
        {"XDG_RUNTIME_DIR", runtimeDir},
        {"XDG_STATE_HOME", configDir + "/state"},
        {"CALORVANE_PRINT_TOOLTIP", "1"},
        // A fixed locale, so that the tooltip's decimal separator is known,
        // and the interface in Russian, the language of its own texts.
        {"LC_ALL", "C.UTF-8"},
        {"LANGUAGE", "ru"},
    };
    if (!address.empty()) env["CALORVANE_ENDPOINTS"] = address;
    // In a sanitizer build, leaks inside system libraries that the program
    // cannot free are suppressed unless the caller brought suppressions of its own.
    const char* lsan = std::getenv("LSAN_OPTIONS");
    const std::string lsanText = lsan ? lsan : "";
    if (lsanText.find("suppressions=") == std::string::npos)
        env["LSAN_OPTIONS"] = lsanText + (lsanText.empty() ? "" : ":") + "suppressions=" CV_LSAN_SUPPRESSIONS;
    for (const auto& [k, v] : extraEnv)
        env[k] = v;
    if (onX) {
        // On a Wayland compositor's display a test may ask for its native platform.
        env["QT_QPA_PLATFORM"] = extraEnv.count("QT_QPA_PLATFORM") ? extraEnv["QT_QPA_PLATFORM"] : "xcb";
        env["DISPLAY"] = display;
    } else {
        env["QT_QPA_PLATFORM"] = "offscreen";
    }
    auto p = std::make_unique<Child>();
    const std::string base = work.file("program" + std::to_string(++runs_));
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!p->start(argv, env, base + ".out", base + ".err", keepFds)) {
        ADD_FAILURE() << p->error();
        return nullptr;
    }
    return p;
}

std::vector<std::string> EndToEnd::tooltips(const Child& program) {
    return splitLines(program.output());
}

::testing::AssertionResult EndToEnd::waitForTooltip(Child& program, const std::string& expected, int ms) {
    auto seen = [&] {
        for (const auto& line : tooltips(program))
            if (line == expected) return true;
        return false;
    };
    if (waitFor([&] { return seen() || !program.running(); }, ms) && seen())
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure()
                   << "no tooltip \"" << expected << "\" " << within(ms) << "; printed:";
    for (const auto& line : tooltips(program))
        failure << "\n  \"" << line << "\"";
    failure << "\nprogram errors:\n" << program.errors();
    if (server_) failure << "\nserver log:\n" << server_->output();
    return failure;
}

::testing::AssertionResult EndToEnd::endProgram(Child& program) {
    if (!program.signalAndWait(SIGTERM, 5000))
        return ::testing::AssertionFailure() << "the program did not end " << within(5000) << " of SIGTERM";
    const int st = program.status().value_or(-1);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
        return ::testing::AssertionFailure() << "the program ended with status " << st << ":\n"
                                             << program.errors();
    return ::testing::AssertionSuccess();
}

void EndToEnd::saveSetting(const std::string& key, const std::string& value) {
    ASSERT_TRUE(platform::settingsWrite("Calorvane", "Options", key, value)) << key;
}

std::optional<std::string> EndToEnd::setting(const std::string& key) {
    return platform::settingsRead("Calorvane", "Options", key);
}

std::optional<std::string> EndToEnd::cachedValue(const std::string& name) {
    auto v = platform::registryQueryValue(platform::RegRoot::CurrentUser, "Software\\CtlTemper", name);
    if (!v) return std::nullopt;
    return v->data;
}

QImage EndToEnd::screenshot() {
    const std::string file = work.file("shot" + std::to_string(++runs_) + ".png");
    Child grab;
    if (!grab.start({"import", "-window", "root", "png:" + file}, {{"DISPLAY", display}}, file + ".out",
                    file + ".err"))
        return {};
    if (!waitFor([&] { return !grab.running(); }, 10000)) return {};
    QImage image(QString::fromStdString(file));
    return image.convertToFormat(QImage::Format_RGB32);
}

bool isSkinBlue(QRgb c) {
    return qBlue(c) > 90 && qBlue(c) > qRed(c) + 40 && qGreen(c) < qBlue(c);
}
bool isTextWhite(QRgb c) {
    return qRed(c) >= 235 && qGreen(c) >= 235 && qBlue(c) >= 235;
}
bool isSignRed(QRgb c) {
    return qRed(c) >= 200 && qGreen(c) <= 60 && qBlue(c) <= 60;
}

} // namespace cv::e2e
