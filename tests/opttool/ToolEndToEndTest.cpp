// SPDX-License-Identifier: GPL-3.0-or-later
// The options tool CalorvaneOpt.dll as the real second process: started by the
// real program (a double click on the stamp) or by the test with the program's
// handle, driven through its own widgets (CALORVANE_OPT_DRIVE), and checked
// from outside: the tool's log, the reference server's log, the stores, and
// screenshots of the stamp on a private X server.
#include "e2e/EndToEnd.h"

#include "platform/stores/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace cv::e2e;
using cv::test::TempDir;
using cv::test::readFile;
using cv::test::writeFile;

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// An address no server of these tests listens on: theirs are drawn from
// 127.64.0.0 to 127.126.255.255.
constexpr const char* kSilent = "127.200.7.9";

// START_X_OR_SKIP (EndToEnd.h) fails instead of skipping in CI.

class OptTool : public EndToEnd {
protected:
    ~OptTool() override {
        if (HasFailure()) {
            std::fprintf(stderr, "the tool's log:\n%s", readFile(log).c_str());
            for (int i = 1; i <= tools_; ++i)
                std::fprintf(stderr, "tool %d errors:\n%s", i, readFile(work.file("tool" + std::to_string(i) + ".err")).c_str());
        }
    }

    OptTool() {
        fifo = work.file("drive");
        log = work.file("opt.log");
        mkfifo(fifo.c_str(), 0600);
        extraEnv["CALORVANE_OPT_DRIVE"] = fifo;
        extraEnv["CALORVANE_OPT_LOG"] = log;
        // A program folder of the test's own: the build's, but with the driven
        // tool as CalorvaneOpt.dll, so that the tool the program starts (a
        // double click, "Вид") is the one the test drives; the shipped tool has
        // no such seam.
        const std::string folder = work.file("program");
        std::filesystem::create_directory(folder);
        for (const auto& e : std::filesystem::directory_iterator(CV_BUILD_DIR "/program"))
            if (e.path().filename() != "CalorvaneOpt.dll")
                std::filesystem::create_symlink(e.path(), folder + "/" + e.path().filename().string());
        std::filesystem::create_symlink(CV_TOOL_PATH, folder + "/CalorvaneOpt.dll");
        extraEnv["CALORVANE_PROGRAM_DIR"] = folder;
        saveSetting("Prov", "0"); // no first run: no options dialog
    }

    // The program's txtMsg: its receiver is the only name in the channel folder
    // before a tool starts.
    std::string programHandle() {
        if (!programHandle_.empty()) return programHandle_;
        std::string& found = programHandle_;
        waitFor(
            [&] {
                DIR* d = opendir((runtimeDir + "/calorvane").c_str());
                if (!d) return false;
                // The program's first receiver is txtMsg; it also listens for a
                // second start's hand-over under a later handle.
                while (dirent* e = readdir(d))
                    if (e->d_name[0] >= '1' && e->d_name[0] <= '9' &&
                        (found.empty() || std::stoll(e->d_name) < std::stoll(found)))
                        found = e->d_name;
                closedir(d);
                return !found.empty();
            },
            5000);
        return found;
    }

    // The next program started has a handle of its own.
    void forgetProgram() { programHandle_.clear(); }

    // Starts the tool as the program does, with the program's handle.
    std::unique_ptr<Child> startTool(const std::string& reading = "+7°") {
        const std::string handle = programHandle();
        EXPECT_FALSE(handle.empty()) << "the program has no receiver";
        auto t = std::make_unique<Child>();
        const std::string base = work.file("tool" + std::to_string(++tools_));
        Env env = extraEnv;
        env["XDG_CONFIG_HOME"] = configDir;
        env["XDG_RUNTIME_DIR"] = runtimeDir;
        env["LC_ALL"] = "C.UTF-8";
        // In Russian, the language of the texts these tests look for.
        env["LANGUAGE"] = "ru";
        if (display.empty()) {
            env["QT_QPA_PLATFORM"] = "offscreen";
        } else {
            env["QT_QPA_PLATFORM"] = "xcb";
            env["DISPLAY"] = display;
        }
        const size_t announced = countLog("announced W=");
        EXPECT_TRUE(t->start({CV_TOOL_PATH, handle + "|" + reading}, env, base + ".out", base + ".err"))
            << t->error();
        EXPECT_TRUE(waitFor([&] { return countLog("announced W=") > announced || !t->running(); }, 8000) &&
                    t->running())
            << t->errors();
        return t;
    }

    std::vector<std::string> logLines() const { return linesOf(readFile(log)); }
    size_t countLog(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& l : logLines())
            n += l.rfind(prefix, 0) == 0;
        return n;
    }
    bool hasLog(const std::string& prefix) const {
        for (const auto& l : logLines())
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    ::testing::AssertionResult waitForLog(const std::string& prefix, int ms = 8000) {
        if (waitFor([&] { return hasLog(prefix); }, ms)) return ::testing::AssertionSuccess();
        auto f = ::testing::AssertionFailure() << "no log line \"" << prefix << "\"; the log:\n";
        for (const auto& l : logLines())
            f << "  " << l << "\n";
        return f;
    }

    // One action on the tool's window, waited for.
    ::testing::AssertionResult drive(const std::string& line) {
        // The same line may have been driven before: its answer is the next one.
        const size_t answered = countLog("done " + line) + countLog("failed " + line);
        const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0) return ::testing::AssertionFailure() << "no FIFO";
        const std::string text = line + "\n";
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        if (!written) return ::testing::AssertionFailure() << "the FIFO took nothing";
        if (!waitFor([&] { return countLog("done " + line) + countLog("failed " + line) > answered; }, 8000))
            return ::testing::AssertionFailure() << "the tool did not act on \"" << line << "\"";
        if (countLog("failed " + line)) return ::testing::AssertionFailure() << "the tool failed \"" << line << "\"";
        return ::testing::AssertionSuccess();
    }

    bool exited(Child& c, int ms = 5000) {
        return waitFor([&] { return !c.running(); }, ms);
    }

    std::string userCatalogue() const { return configDir + "/Calorvane/Calorvane.ini"; }

    std::string fifo;
    std::string log;

private:
    int tools_ = 0;
    std::string programHandle_;
};

// The command that starts a window manager ("openbox" or "i3", which
// without a configuration of its own starts its first-run wizard).
std::vector<std::string> windowManager(const std::string& name, cv::test::TempDir& work) {
    if (name != "i3") return {name};
    writeFile(work.file("i3.config"), "font pango:monospace 8\nfocus_follows_mouse no\n");
    return {"i3", "-c", work.file("i3.config")};
}

// A private X server with the window manager `name` (the child `wm`), up
// (its check window on the root) before anything else starts, and the X tools
// that look at it; skips where they are not installed, except in CI.
#define START_WM_OR_SKIP(wm, name)                                                                           \
    do {                                                                                                     \
        for (const std::string tool : {std::string(name), std::string("xdotool"), std::string("xprop")})    \
            if (findInPath(tool).empty()) {                                                                  \
                if (std::getenv("CI")) FAIL() << tool << " is not installed (scripts/deps.sh installs it)";  \
                GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";                   \
            }                                                                                                \
        START_X_OR_SKIP();                                                                                   \
        ASSERT_TRUE((wm).start(windowManager(name, work), {{"DISPLAY", display}}, work.file("wm.out"),         \
                               work.file("wm.err")));                                                        \
        ASSERT_TRUE(waitFor(                                                                                 \
            [&] {                                                                                            \
                return runOnX({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, display, work.file("wmcheck"))  \
                           .find("window id") != std::string::npos;                                          \
            },                                                                                               \
            10000))                                                                                          \
            << name << " did not come up: " << (wm).errors();                                                \
    } while (0)

// The stamp as the screen shows it (at 0,0 until moved).
QImage stampArea(const QImage& shot, QSize size = {200, 100}) {
    return shot.copy(QRect(QPoint(0, 0), size));
}

} // namespace

TEST(OptToolByHand, StartedWithoutArgumentsItSaysWhereItIsStartedFromAndFails) {
    TempDir work;
    Child tool;
    ASSERT_TRUE(tool.start({CV_SHIPPED_TOOL_PATH}, {{"QT_QPA_PLATFORM", "offscreen"}}, work.file("o"), work.file("e")));
    ASSERT_TRUE(waitFor([&] { return !tool.running(); }, 5000));
    EXPECT_TRUE(WIFEXITED(*tool.status()) && WEXITSTATUS(*tool.status()) != 0);
    EXPECT_NE(tool.errors().find("started from the thermometer's menu"), std::string::npos) << tool.errors();
}

// The whole of a session on a real X server: the double click starts the tool
// with the program's handle and reading, every change shows on the stamp at
// once, the preview is the stamp's own face, the next poll carries the new
// picture's tag, and "Отмена" puts back the exact bitmap of before.
TEST_F(OptTool, OnAnXServerTheToolRestylesTheStampLiveAndCancelPutsBackTheExactBitmap) {
    START_X_OR_SKIP();
    ASSERT_TRUE(startServer({"--temp", "6.5"}));
    auto program = startProgram(true);
    ASSERT_TRUE(program);
    // The served reading, not the cached one the stamp shows first.
    ASSERT_TRUE(waitFor([&] { return !served().empty(); }, 5000));
    ASSERT_TRUE(waitForTooltip(*program, "+6.5 \u00B0C  " + served().front().tooltipTime()));
    QImage before;
    ASSERT_TRUE(waitFor(
        [&] {
            before = stampArea(screenshot());
            return countPixels(before, before.rect(), isSkinBlue) > 10000 &&
                   countPixels(before, before.rect(), isTextWhite) > 150;
        },
        6000));

    const std::string handle = programHandle();
    Child click;
    ASSERT_TRUE(click.start({"xdotool", "mousemove", "100", "50", "click", "--repeat", "2", "--delay", "80", "1"},
                            {{"DISPLAY", display}}, work.file("click.out"), work.file("click.err")));
    ASSERT_TRUE(waitForLog("announced W=", 10000)) << program->errors();
    bool argsOk = false;
    for (const auto& l : logLines())
        argsOk = argsOk || std::regex_match(l, std::regex("args " + handle + "\\|\\+7°"));
    EXPECT_TRUE(argsOk) << "the tool gets the txtMsg handle and the reading in format 6";
    // The small screen has room for the tool only over the stamp's corner.
    ASSERT_TRUE(drive("move 230 0"));

    // A change of each kind shows in the stamp's bitmap.
    QImage last = before;
    auto changes = [&](const std::string& line, QSize size = {200, 100}) {
        EXPECT_TRUE(drive(line));
        QImage now;
        const bool changed = waitFor(
            [&] {
                now = stampArea(screenshot(), size);
                return now != last.copy(QRect(QPoint(0, 0), size)) || now.size() != last.size();
            },
            5000);
        last = now;
        return changed;
    };
    EXPECT_TRUE(changes("skin Winter\\frost-180.png", {180, 90})) << "the picture";
    EXPECT_GT(countPixels(last, QRect(0, 0, 180, 90), isSkinBlue), 5000);
    EXPECT_TRUE(changes("set cmbFont DejaVu Serif", {180, 90})) << "the font";
    EXPECT_TRUE(changes("color cmdTextColor 16711680", {180, 90})) << "the colour";
    EXPECT_GT(countPixels(last, QRect(0, 0, 180, 90), isSignRed), 100) << "red text";
    EXPECT_TRUE(changes("set spnLineWidth 6", {180, 90})) << "the outline";
    EXPECT_TRUE(changes("set spnShadowX 6", {180, 90})) << "the shadow";

    // The preview is the stamp's face: on an X server without a compositor the
    // screen shows the face's premultiplied colours over black.
    const std::string png = work.file("preview.png");
    ASSERT_TRUE(drive("preview Winter\\frost-180.png " + png));
    const QImage preview = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(preview.size(), QSize(180, 90));
    // The last change may still be on its way to the screen: the stamp is
    // waited for until it shows the preview's face.
    QImage shown;
    auto differingPixels = [&] {
        shown = stampArea(screenshot(), {180, 90});
        int n = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 180; ++x) {
                const QRgb a = preview.pixel(x, y), b = shown.pixel(x, y);
                if (std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2 ||
                    std::abs(qBlue(a) - qBlue(b)) > 2)
                    ++n;
            }
        return n;
    };
    int differing = -1;
    (void)waitFor([&] { return (differing = differingPixels()) == 0; }, 5000);
    if (const char* keep = std::getenv("E2E_KEEP")) {
        preview.save(QString(keep) + "/preview.png");
        shown.save(QString(keep) + "/shown.png");
        screenshot().save(QString(keep) + "/screen.png");
    }
    EXPECT_EQ(differing, 0) << "pixels where the preview and the stamp differ";

    // The next poll asks with the new picture's code (Winter is Dir1, Pic1).
    EXPECT_TRUE(waitFor([&] { return temperatureRequests("CvA_16_0101") >= 1; }, 25000));

    ASSERT_TRUE(drive("click cmdCancel"));
    QImage after;
    EXPECT_TRUE(waitFor(
        [&] {
            after = stampArea(screenshot());
            return after == before;
        },
        5000))
        << "the stamp shows the bitmap of before again";
    if (const char* keep = std::getenv("E2E_KEEP")) {
        before.save(QString(keep) + "/before.png");
        after.save(QString(keep) + "/after.png");
    }
    EXPECT_TRUE(waitForLog("closed"));
    EXPECT_FALSE(fs::exists(userCatalogue())) << "Cancel keeps nothing";
    EXPECT_TRUE(endProgram(*program));
}

TEST_F(OptTool, OkKeepsTheChoiceAndTheNextStartShowsIt) {
    ASSERT_TRUE(startServer({"--temp", "-2"}));
    auto program = startProgram(false);
    ASSERT_TRUE(program);
    auto tool = startTool();
    ASSERT_TRUE(drive("skin Night\\moon-120.png"));
    ASSERT_TRUE(drive("set spnSize 50"));
    ASSERT_TRUE(drive("click cmdOk"));
    EXPECT_TRUE(waitForLog("kept Night\\moon-120.png|Arial|1|50|"));
    EXPECT_TRUE(exited(*tool)) << "OK closes the tool";
    EXPECT_TRUE(hasLog("closed"));
    ASSERT_TRUE(endProgram(*program));

    // The per-user catalogue holds the choice, in the shipped file's code page.
    const std::string bytes = readFile(userCatalogue());
    EXPECT_NE(bytes.find("Selected=Night\\moon-120.png|Arial|1|50|"), std::string::npos);
    EXPECT_NE(bytes.find("\xCB\xF3\xED\xE0"), std::string::npos) << "the caption Луна in code page 1251";

    auto again = startProgram(false);
    ASSERT_TRUE(again);
    EXPECT_TRUE(waitFor([&] { return temperatureRequests("CvA_16_0302") >= 1; }, 8000))
        << "the restarted program asks with the kept picture's code";
    EXPECT_TRUE(endProgram(*again));
}

// The program's "W=0" (here at its shutdown) closes the tool; a tool killed
// outright leaves the stamp working for the next one.
TEST_F(OptTool, TheProgramsW0ClosesTheToolAndAKilledToolLeavesTheStampWorking) {
    ASSERT_TRUE(startServer({"--temp", "1"}));
    auto program = startProgram(false);
    ASSERT_TRUE(program);
    auto first = startTool();
    ASSERT_TRUE(first->signalAndWait(SIGKILL, 3000));

    auto second = startTool();
    ASSERT_TRUE(drive("skin Paper\\note-170.png"));
    EXPECT_TRUE(hasLog("sent P=Paper\\note-170.png|0|100|100|0|0")) << "delivered to the stamp";
    EXPECT_TRUE(program->running());
    EXPECT_TRUE(endProgram(*program));
    EXPECT_TRUE(waitForLog("got W=0"));
    EXPECT_TRUE(exited(*second)) << "the tool closes on W=0";
}

TEST_F(OptTool, TheServerPageChecksEachEndpointAndBadInputStoresNothing) {
    ASSERT_TRUE(startServer({"--temp", "-7.25"}));
    auto program = startProgram(false);
    ASSERT_TRUE(program);
    auto tool = startTool();
    ASSERT_TRUE(drive("set txtEndpoints " + address + ", " + kSilent));
    ASSERT_TRUE(drive("click cmdCheck"));
    EXPECT_TRUE(waitForLog("checked " + std::string(kSilent) + " нет ответа за 2 с", 6000));
    bool answered = false;
    for (const auto& l : logLines())
        answered = answered || std::regex_match(l, std::regex("checked " + std::regex_replace(address, std::regex("\\."), "\\.") +
                                                              " -7\\.[23] °C на \\d+\\.\\d\\d\\.\\d{4} [0-9:]+, за \\d+ мс"));
    EXPECT_TRUE(answered) << "the served reading, its time and the round trip";
    EXPECT_GE(temperatureRequests("CvA_16_0001"), 2) << "the program's poll and the check, with the same tag";

    struct Bad {
        const char* text;
        const char* message;
    } bad[] = {{"1.2.3.4.5", "«1.2.3.4.5» — не адрес IPv4 и не имя узла. Ничего не сохранено."},
               {"a,b,c,d,e", "Адресов не больше четырёх, а указано 5. Ничего не сохранено."}};
    for (const Bad& b : bad) {
        ASSERT_TRUE(drive(std::string("set txtEndpoints ") + b.text));
        ASSERT_TRUE(drive("click cmdSaveEndpoints"));
        EXPECT_TRUE(waitForLog(std::string("endpoints ") + b.message));
        EXPECT_FALSE(setting("Endpoints")) << b.text;
    }
    ASSERT_TRUE(drive("set txtEndpoints " + address));
    ASSERT_TRUE(drive("click cmdSaveEndpoints"));
    EXPECT_EQ(setting("Endpoints"), address);
    ASSERT_TRUE(drive("click cmdCancel"));
    EXPECT_TRUE(exited(*tool));
    EXPECT_EQ(setting("Endpoints"), address) << "the endpoints are saved by their own button";
    EXPECT_TRUE(endProgram(*program));
}

// The page says which addresses the thermometer asks and when the
// environment decides them; an endpoint with its own port is checked there.
TEST_F(OptTool, TheServerPageShowsTheAddressesInUseAndChecksAnEndpointWithItsPort) {
    ASSERT_TRUE(startServer({"--temp", "4.5", "--port", "25602"}));
    const std::string endpoint = address + ":25602";
    extraEnv["CALORVANE_ENDPOINTS"] = endpoint;
    auto program = startProgram(false);
    ASSERT_TRUE(program);
    auto tool = startTool();
    ASSERT_TRUE(drive("text lblEndpointsInUse"));
    EXPECT_TRUE(hasLog("done text lblEndpointsInUse Термометр спрашивает: " + endpoint +
                       " (из переменной окружения CALORVANE_ENDPOINTS; она важнее сохранённых адресов)."));
    ASSERT_TRUE(drive("set txtEndpoints " + endpoint));
    ASSERT_TRUE(drive("click cmdCheck"));
    EXPECT_TRUE(waitForLog("checked " + endpoint + " +4.5 °C на ", 6000));
    ASSERT_TRUE(drive("click cmdSaveEndpoints"));
    EXPECT_TRUE(waitForLog("endpoints Сохранено. Действует со следующего запуска термометра. Пока задана "
                           "переменная окружения CALORVANE_ENDPOINTS, термометр спрашивает её адреса."));
    EXPECT_EQ(setting("Endpoints"), endpoint);
    ASSERT_TRUE(drive("click cmdCancel"));
    EXPECT_TRUE(exited(*tool));
    EXPECT_TRUE(endProgram(*program));

}

// The setting points the first provider at the server; the environment
// variable wins over it; a bad stored value is not used and says so.
TEST_F(OptTool, TheEndpointsSettingPointsTheThermometerAtTheServerAndTheEnvironmentWins) {
    ASSERT_TRUE(startServer({"--temp", "4"}));
    struct Case {
        const char* name;
        std::string stored;
        bool viaEnvironment;
    } cases[] = {
        {"the setting alone", address, false},
        {"the environment over a silent setting", kSilent, true},
    };
    for (const Case& c : cases) {
        const int before = temperatureRequests("CvA_16_0001");
        extraEnv["CALORVANE_ENDPOINTS"] = c.viaEnvironment ? address : ""; // empty: unset for the program
        saveSetting("Endpoints", c.stored);
        auto program = startProgram(false);
        ASSERT_TRUE(program);
        EXPECT_TRUE(waitFor([&] { return temperatureRequests("CvA_16_0001") > before; }, 5000)) << c.name;
        EXPECT_TRUE(endProgram(*program)) << c.name;
    }
    extraEnv["CALORVANE_ENDPOINTS"] = "";
    saveSetting("Endpoints", "127.0.0.1,no such host!");
    auto program = startProgram(false);
    ASSERT_TRUE(program);
    EXPECT_TRUE(waitFor([&] { return program->errors().find("the setting Endpoints \"127.0.0.1,no such host!\" is not used") != std::string::npos; }, 5000))
        << program->errors();
    EXPECT_TRUE(endProgram(*program));
}

TEST_F(OptTool, ADamagedUserCatalogueFallsBackToTheShippedOneWithALineOnStderr) {
    ASSERT_TRUE(startServer({"--temp", "3"}));
    fs::create_directories(configDir + "/Calorvane");
    writeFile(userCatalogue(), std::string("[General]\r\nSelected=\0\0\x01garbage", 22));
    auto program = startProgram(false);
    ASSERT_TRUE(program);
    EXPECT_TRUE(waitFor([&] { return temperatureRequests("CvA_16_0001") >= 1; }, 5000))
        << "the shipped selection's tag";
    EXPECT_NE(program->errors().find("Calorvane.ini is not a text file (it holds NUL bytes); the shipped one is used"),
              std::string::npos)
        << program->errors();
    EXPECT_TRUE(endProgram(*program));
}

// Where the choice cannot be kept the tool says so and stays open; the live
// look still reaches the stamp, and Cancel puts it back.
TEST_F(OptTool, AConfigFolderThatCannotBeWrittenKeepsNothingButTheLookStillChanges) {
    ASSERT_TRUE(startServer({"--temp", "3"}));
    auto program = startProgram(false);
    ASSERT_TRUE(program);
    // A file where the folder should be: nothing can be made inside it, even
    // by a user whom permissions do not stop.
    const std::string store = configDir + "/Calorvane";
    fs::remove_all(store);
    writeFile(store, "not a folder");
    auto tool = startTool();
    ASSERT_TRUE(drive("text lblStatus"));
    EXPECT_TRUE(hasLog("done text lblStatus Папка настроек закрыта для записи"));
    ASSERT_TRUE(drive("skin Glass\\pill-220.png"));
    EXPECT_TRUE(hasLog("sent P=Glass\\pill-220.png|0|100|100|0|0")) << "delivered to the stamp";
    ASSERT_TRUE(drive("click cmdOk"));
    EXPECT_TRUE(waitForLog("not kept: "));
    EXPECT_TRUE(tool->running()) << "the window stays with the reason";
    ASSERT_TRUE(drive("text lblStatus"));
    EXPECT_TRUE(hasLog("done text lblStatus Выбор не сохранён"));
    ASSERT_TRUE(drive("click cmdCancel"));
    EXPECT_TRUE(waitForLog("sent A=Classic\\panel-200.png|"));
    EXPECT_TRUE(exited(*tool));
    fs::remove(store);
    EXPECT_TRUE(endProgram(*program));
}

// A kept family that is not installed shows as missing in the tool, and the
// stamp tells the tool with "F=" which family it really draws with.
TEST_F(OptTool, AFamilyThatIsNotInstalledShowsAsMissingAndTheStampTellsWhatItDrawsWith) {
    ASSERT_TRUE(startServer({"--temp", "3"}));
    fs::create_directories(configDir + "/Calorvane");
    writeFile(userCatalogue(), readFile(fs::path(CV_PROGRAM_PATH).parent_path() / "Calorvane.ini"));
    Child edit;
    ASSERT_TRUE(edit.start({"sed", "-i", "s/|Arial|/|No Such Family 7|/", userCatalogue()}, {}, work.file("sed.out"),
                           work.file("sed.err")));
    ASSERT_TRUE(waitFor([&] { return !edit.running(); }, 5000));
    ASSERT_NE(readFile(userCatalogue()).find("|No Such Family 7|"), std::string::npos);
    auto program = startProgram(false);
    ASSERT_TRUE(program);
    auto tool = startTool();
    ASSERT_TRUE(drive("text lblFont"));
    EXPECT_TRUE(hasLog("done text lblFont Шрифт «No Such Family 7» не установлен"));
    ASSERT_TRUE(drive("set spnSize 41"));
    ASSERT_TRUE(drive("click cmdCancel"));
    EXPECT_TRUE(waitForLog("got F=Arial")) << "the stamp drew the configuration of before in Arial";
    EXPECT_TRUE(exited(*tool));
    EXPECT_TRUE(endProgram(*program));
}

namespace {

// Runs a program on the X server to its end and gives its output.
std::string runOnX(const std::vector<std::string>& argv, const std::string& display, const std::string& base) {
    Child c;
    if (!c.start(argv, {{"DISPLAY", display}}, base + ".out", base + ".err")) return {};
    waitFor([&] { return !c.running(); }, 10000);
    return c.output();
}

} // namespace

// Under a real window manager: the double click on the stamp probes the tool
// and asks it to the front ("W=2", then "W=1"), which brings a minimised tool
// back, active.
TEST_F(OptTool, UnderAWindowManagerADoubleClickBringsTheMinimisedToolBackToTheFront) {
    Child wm;
    START_WM_OR_SKIP(wm, "openbox");
    ASSERT_TRUE(startServer({"--temp", "2"}));
    auto program = startProgram(true);
    ASSERT_TRUE(program);
    ASSERT_TRUE(waitFor([&] { return temperatureRequests("CvA_16_0001") >= 1; }, 5000));
    // The click goes to the stamp once it is on the screen.
    ASSERT_TRUE(waitFor(
        [&] {
            return !runOnX({"xdotool", "search", "--onlyvisible", "--name", "^Calorvane$"}, display,
                           work.file("stamp"))
                        .empty();
        },
        5000))
        << "the stamp is not on the screen:\n"
        << runOnX({"xwininfo", "-root", "-tree"}, display, work.file("tree")) << program->errors();
    auto doubleClick = [&] {
        return runOnX({"xdotool", "mousemove", "100", "50", "click", "--repeat", "2", "--delay", "80", "1"}, display,
                      work.file("click"));
    };
    doubleClick();
    ASSERT_TRUE(waitForLog("announced W=", 10000));
    std::string window;
    ASSERT_TRUE(waitFor(
        [&] {
            window = runOnX({"xdotool", "search", "--name", "вид термометра"}, display, work.file("search"));
            return !window.empty();
        },
        5000));
    window = window.substr(0, window.find('\n'));
    auto active = [&] { return runOnX({"xdotool", "getactivewindow"}, display, work.file("active")); };
    auto state = [&] { return runOnX({"xprop", "-id", window, "WM_STATE"}, display, work.file("state")); };

    runOnX({"xdotool", "windowminimize", window}, display, work.file("min"));
    ASSERT_TRUE(waitFor([&] { return state().find("Iconic") != std::string::npos; }, 5000)) << state();
    doubleClick();
    EXPECT_TRUE(waitForLog("got W=1"));
    EXPECT_TRUE(hasLog("got W=2")) << "the probe comes first";
    EXPECT_TRUE(waitFor([&] { return state().find("Normal") != std::string::npos; }, 5000)) << state();
    EXPECT_TRUE(waitFor([&] { return active().rfind(window, 0) == 0; }, 5000)) << active() << " is not " << window;
    EXPECT_TRUE(endProgram(*program));
}

// "Сбросить" returns to the shipped look exactly: after a kept look of
// another picture and family, the stamp shows a new user's bitmap again, pixel
// for pixel, and "Ввод" leaves the user's catalogue equal to the shipped one.
TEST_F(OptTool, ResetShowsANewUsersStampPixelForPixelAndOkKeepsTheShippedCatalogue) {
    START_X_OR_SKIP();
    ASSERT_TRUE(startServer({"--temp", "6.5"}));
    const std::string shipped = readFile(fs::path(CV_PROGRAM_PATH).parent_path() / "Calorvane.ini");
    ASSERT_FALSE(shipped.empty());
    auto program = startProgram(true);
    ASSERT_TRUE(program);
    ASSERT_TRUE(waitFor([&] { return !served().empty(); }, 5000));
    ASSERT_TRUE(waitForTooltip(*program, "+6.5 \u00B0C  " + served().front().tooltipTime()));
    QImage newUser;
    ASSERT_TRUE(waitFor(
        [&] {
            newUser = stampArea(screenshot());
            return countPixels(newUser, newUser.rect(), isSkinBlue) > 10000 &&
                   countPixels(newUser, newUser.rect(), isTextWhite) > 150;
        },
        6000))
        << "a new user's stamp";

    // The shipped family is no installed one here: the font list holds it as
    // an entry of its own, the case in which the reset went astray.
    auto tool = startTool();
    ASSERT_TRUE(drive("move 230 0"));
    ASSERT_TRUE(drive("skin Night\\slate-190.png"));
    ASSERT_TRUE(drive("set spnSize 30"));
    ASSERT_TRUE(drive("set spnHue 40"));
    ASSERT_TRUE(waitFor([&] { return stampArea(screenshot()) != newUser; }, 5000));
    ASSERT_TRUE(drive("click cmdReset"));
    QImage reset;
    EXPECT_TRUE(waitFor(
        [&] {
            reset = stampArea(screenshot());
            return reset == newUser;
        },
        5000))
        << "the stamp shows a new user's bitmap";
    if (const char* keep = std::getenv("E2E_KEEP")) {
        newUser.save(QString(keep) + "/new-user.png");
        reset.save(QString(keep) + "/reset.png");
        screenshot().save(QString(keep) + "/reset-screen.png");
        EXPECT_TRUE(drive("tab 1"));
        EXPECT_TRUE(drive(std::string("shot ") + keep + "/reset-text-page.png"));
        EXPECT_TRUE(drive("tab 0"));
    }
    ASSERT_TRUE(drive("click cmdOk"));
    EXPECT_TRUE(waitForLog("kept Classic\\panel-200.png|Arial|1|40|"));
    EXPECT_TRUE(exited(*tool));
    EXPECT_EQ(readFile(userCatalogue()), shipped) << "the shipped catalogue, byte for byte";
    ASSERT_TRUE(endProgram(*program));

    // The next start reads the kept catalogue and shows the same face.
    forgetProgram();
    auto again = startProgram(true);
    ASSERT_TRUE(again);
    EXPECT_TRUE(waitFor([&] { return stampArea(screenshot()) == newUser; }, 5000));
    EXPECT_TRUE(endProgram(*again));
}

namespace {

// The visible windows whose name matches `pattern`, as xdotool finds them.
std::vector<std::string> windowsNamed(const std::string& pattern, const std::string& display,
                                      const std::string& base) {
    return linesOf(runOnX({"xdotool", "search", "--onlyvisible", "--name", pattern}, display, base));
}

// Where a window stands in the window manager's stacking order (bottom first),
// -1 when it is not listed.
int stackingPlace(const std::string& window, const std::string& display, const std::string& base) {
    const std::string list = runOnX({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}, display, base);
    std::regex id("0x[0-9a-fA-F]+");
    int place = 0;
    for (auto it = std::sregex_iterator(list.begin(), list.end(), id); it != std::sregex_iterator(); ++it, ++place)
        if (std::stoul(it->str(), nullptr, 16) == std::stoul(window)) return place;
    return -1;
}

} // namespace

// Under a real window manager, a message box and the graphics error window
// that an action in the tool brings up open above the tool with the keyboard,
// the box names the file as the file system spells it, and Esc closes each;
// Esc in the tool then is "Отмена".
class OptToolUnderAWindowManager : public OptTool, public ::testing::WithParamInterface<const char*> {};

TEST_P(OptToolUnderAWindowManager, ErrorWindowsOpenAboveTheToolWithTheKeyboardAndEscClosesThem) {
    Child wm;
    START_WM_OR_SKIP(wm, GetParam());
    ASSERT_TRUE(startServer({"--temp", "2"}));

    // The user's catalogue: the shipped one with a picture that is missing and
    // one that is no picture at all, beside the shipped pictures.
    const fs::path programDir = fs::path(CV_PROGRAM_PATH).parent_path();
    const std::string bad = work.file("bad.png");
    writeFile(bad, "not a picture at all");
    const std::string toBad = fs::relative(work.path(), programDir / "Glyphora" / "Classic").string() + "/bad.png";
    std::string catalogue = readFile(programDir / "Calorvane.ini");
    const size_t dir1 = catalogue.find("\r\n[Dir1]");
    ASSERT_NE(dir1, std::string::npos);
    catalogue.insert(dir1, "\r\nPic4=missing.png|missing\r\nPic5=" + toBad + "|bad");
    fs::create_directories(configDir + "/Calorvane");
    writeFile(userCatalogue(), catalogue);

    auto program = startProgram(true);
    ASSERT_TRUE(program);
    ASSERT_TRUE(waitFor([&] { return temperatureRequests("CvA_16_0001") >= 1; }, 5000));
    auto tool = startTool();
    std::vector<std::string> found;
    ASSERT_TRUE(waitFor([&] { return !(found = windowsNamed("вид термометра", display, work.file("s"))).empty(); },
                        5000));
    const std::string toolWindow = found.front();
    auto active = [&] {
        const auto l = linesOf(runOnX({"xdotool", "getactivewindow"}, display, work.file("active")));
        return l.empty() ? std::string() : l.front();
    };
    // The user time of a window (X server milliseconds), or 0.
    auto userTime = [&](const std::string& window) -> unsigned long {
        std::string holder = window;
        std::smatch m;
        const std::string w = runOnX({"xprop", "-id", window, "_NET_WM_USER_TIME_WINDOW"}, display, work.file("utw"));
        if (std::regex_search(w, m, std::regex("window id # (0x[0-9a-fA-F]+)"))) holder = m[1];
        const std::string t = runOnX({"xprop", "-id", holder, "_NET_WM_USER_TIME"}, display, work.file("ut"));
        return std::regex_search(t, m, std::regex("= ([0-9]+)")) ? std::stoul(m[1]) : 0;
    };
    // The user works in the tool for a while, as a user does before the
    // action that fails: clicks on its current page's tab for two and a half
    // seconds of the X server's clock. The thermometer's last input is older
    // then, the case in which a window manager's focus-stealing prevention
    // keeps a new window of the thermometer behind the tool.
    auto useTool = [&] {
        runOnX({"xdotool", "windowactivate", toolWindow}, display, work.file("activate"));
        if (!waitFor([&] { return active() == toolWindow; }, 5000)) return false;
        unsigned long first = 0;
        return waitFor(
            [&] {
                runOnX({"xdotool", "mousemove", "--window", toolWindow, "30", "22", "click", "1"}, display,
                       work.file("click"));
                const unsigned long now = userTime(toolWindow);
                if (!first) first = now;
                return first && now >= first + 2500;
            },
            10000);
    };

    struct Case {
        const char* skin;
        const char* title;
        const char* shot;
    } cases[] = {{"skin Classic\\missing.png", "^Ошибка\\.\\.\\.$", "message-box"},
                 {nullptr, "^Error GDI\\+$", "error-window"}};
    const std::string badSkin = "skin Classic\\" + toBad;
    for (const Case& c : cases) {
        const std::string action = c.skin ? c.skin : badSkin;
        ASSERT_TRUE(useTool()) << "the tool has the keyboard before " << action;
        ASSERT_TRUE(drive(action));
        std::string window;
        ASSERT_TRUE(waitFor(
            [&] {
                const auto w = windowsNamed(c.title, display, work.file("s"));
                window = w.empty() ? "" : w.front();
                return !window.empty();
            },
            8000))
            << c.title << " did not open";
        EXPECT_TRUE(waitFor([&] { return active() == window; }, 5000)) << c.title << " has no keyboard";
        EXPECT_TRUE(waitFor(
            [&] {
                return stackingPlace(window, display, work.file("stack")) >
                       stackingPlace(toolWindow, display, work.file("stack"));
            },
            5000))
            << c.title << " is not above the tool";
        if (const char* keep = std::getenv("E2E_KEEP")) screenshot().save(QString(keep) + "/" + c.shot + ".png");
        runOnX({"xdotool", "key", "Escape"}, display, work.file("esc"));
        EXPECT_TRUE(waitFor([&] { return windowsNamed(c.title, display, work.file("s")).empty(); }, 5000))
            << "Esc closes " << c.title;
    }
    // The program names the picture in its own program folder (the test's).
    const std::string missing =
        (fs::path(extraEnv.at("CALORVANE_PROGRAM_DIR")) / "Glyphora" / "Classic" / "missing.png").string();
    EXPECT_NE(program->errors().find("calorvane: Ошибка...: Файл: " + missing + " Нет доступа!"), std::string::npos)
        << program->errors();

    // Esc in the tool, a real key on the desktop, is "Отмена": the look of
    // before goes back to the stamp and the tool closes.
    runOnX({"xdotool", "windowactivate", toolWindow}, display, work.file("activate"));
    ASSERT_TRUE(waitFor([&] { return active() == toolWindow; }, 5000));
    runOnX({"xdotool", "key", "Escape"}, display, work.file("esc"));
    EXPECT_TRUE(exited(*tool)) << "Esc closes the tool";
    EXPECT_TRUE(hasLog("sent A=Classic\\panel-200.png|Arial|1|40|"));
    EXPECT_TRUE(program->running());
    EXPECT_TRUE(endProgram(*program));
}

INSTANTIATE_TEST_SUITE_P(Desktops, OptToolUnderAWindowManager, ::testing::Values("openbox", "i3"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });
