// SPDX-License-Identifier: GPL-3.0-or-later
// The real program against the real reference server, checked only from
// outside: the tooltip lines it prints, the server's log, the stores it leaves
// and, on a private X server, screenshots of the stamp.
#include "e2e/EndToEnd.h"

#include <filesystem>
#include <regex>

namespace fs = std::filesystem;
using namespace cv::e2e;

namespace {

// The shipped first skin is 200 by 100 pixels; the stamp stands at 0,0 until
// a position is stored.
constexpr int kStampW = 200;
constexpr int kStampH = 100;

// The printed form of a tooltip: its line break is printed as two blanks.
std::string tooltipLine(const std::string& temper, const Served& s) {
    return temper + " \u00B0C  " + s.tooltipTime();
}

bool isNotBlack(QRgb c) {
    return (c & 0xffffff) != 0;
}

// What the screenshot shows in the stamp's rectangle at `at`.
struct StampLook {
    int skin = 0;    // pixels of the blue face
    int text = 0;    // pure white pixels of the temperature text
    int sign = 0;    // red pixels in the top-left sign's square
    int outside = 0; // non-black pixels in the band just right of and below the stamp
};

std::string describe(const StampLook& l) {
    return "skin " + std::to_string(l.skin) + ", text " + std::to_string(l.text) + ", sign " +
           std::to_string(l.sign) + ", outside " + std::to_string(l.outside);
}

StampLook look(const QImage& shot, QPoint at) {
    StampLook l;
    const QRect stamp(at, QSize(kStampW, kStampH));
    l.skin = countPixels(shot, stamp, isSkinBlue);
    // The text sits in the middle of the face; the skin's own light edge is
    // half transparent and never pure white here.
    l.text = countPixels(shot, stamp.adjusted(20, 15, -20, -15), isTextWhite);
    // The sign's square: 3 pixels in from the corner, 14 pixels across.
    l.sign = countPixels(shot, QRect(at + QPoint(3, 3), QSize(14, 14)), isSignRed);
    l.outside = countPixels(shot, QRect(stamp.right() + 1, stamp.top(), 40, kStampH + 40), isNotBlack) +
                countPixels(shot, QRect(stamp.left(), stamp.bottom() + 1, kStampW, 40), isNotBlack);
    if (std::getenv("E2E_DEBUG")) fprintf(stderr, "LOOK %s\n", describe(l).c_str());
    return l;
}

struct Age {
    const char* name;
    int seconds;
    bool stale;
};

void PrintTo(const Age& age, std::ostream* os) {
    *os << age.name;
}

class ServedReading : public EndToEnd, public ::testing::WithParamInterface<Age> {};

} // namespace

// Offscreen, the tooltip is all there is to see: the served reading with the
// time the server gave it (not the time it arrived), after the program asked
// with its request tag and then for the newest version.
TEST_P(ServedReading, OffscreenTheTooltipShowsTheServedReadingAndItsTime) {
    ASSERT_TRUE(startServer({"--temp", "-12.04", "--age", std::to_string(GetParam().seconds)}));
    saveSetting("Prov", "0"); // no first run: no options dialog
    auto program = startProgram(false);
    ASSERT_TRUE(program);
    ASSERT_TRUE(waitFor([&] { return !served().empty(); }, 5000)) << "the server saw no request";
    ASSERT_TRUE(waitForTooltip(*program, tooltipLine("-12.0", served().front())));
    EXPECT_GE(temperatureRequests("CvA_16_0001"), 1) << "the request tag of the shipped first skin";
    EXPECT_TRUE(waitFor([&] { return versionRequests() == 1; }, 3000))
        << "one version request after the reading";
    EXPECT_TRUE(endProgram(*program));
}

// On an X server the stamp is a real window: its face is the skin with the
// temperature text, and the red sign shows in its top-left corner exactly when
// the reading is older than 17 minutes.
TEST_P(ServedReading, OnAnXServerTheStampShowsTheSkinTheTextAndTheSignWhenStale) {
    START_X_OR_SKIP();
    ASSERT_TRUE(startServer({"--temp", "6.5", "--age", std::to_string(GetParam().seconds)}));
    saveSetting("Prov", "0");
    auto program = startProgram(true);
    ASSERT_TRUE(program);
    ASSERT_TRUE(waitFor([&] { return !served().empty(); }, 5000)) << "the server saw no request";
    ASSERT_TRUE(waitForTooltip(*program, tooltipLine("+6.5", served().front())));
    EXPECT_GE(temperatureRequests("CvA_16_0001"), 1);

    // The stale check runs once a second, so the sign may take that long.
    StampLook l;
    const bool shown = waitFor(
        [&] {
            l = look(screenshot(), {0, 0});
            return l.skin > kStampW * kStampH / 2 && l.text > 150 && (l.sign > 40) == GetParam().stale;
        },
        6000);
    EXPECT_TRUE(shown) << describe(l);
    EXPECT_GT(l.skin, kStampW * kStampH / 2) << "the blue face covers most of the stamp";
    EXPECT_GT(l.text, 150) << "the white temperature text is drawn on the face";
    if (GetParam().stale)
        EXPECT_GT(l.sign, 40) << "the red disc of the sign";
    else
        EXPECT_EQ(l.sign, 0) << "no sign on a fresh reading";
    EXPECT_EQ(l.outside, 0) << "nothing is drawn beyond the stamp's 200 by 100 pixels";
    EXPECT_TRUE(endProgram(*program));
}

INSTANTIATE_TEST_SUITE_P(Ages, ServedReading,
                         ::testing::Values(Age{"Fresh", 0, false}, Age{"EighteenMinutesOld", 1080, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndToEnd, AfterARestartWithoutTheServerTheCachedReadingIsShown) {
    ASSERT_TRUE(startServer({"--temp", "3.74"}));
    saveSetting("Prov", "0");
    auto first = startProgram(false);
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitFor([&] { return !served().empty(); }, 5000));
    const Served reading = served().front();
    const std::string line = tooltipLine("+3.7", reading);
    ASSERT_TRUE(waitForTooltip(*first, line));
    ASSERT_TRUE(endProgram(*first));
    stopServer();

    // Nothing answers at the address now; the stored reading is shown at once.
    auto second = startProgram(false);
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitForTooltip(*second, line, 5000));
    EXPECT_EQ(tooltips(*second).front(), line) << "the cached reading is the first thing shown";
    EXPECT_TRUE(endProgram(*second));
}

// A new user whose server is silent is shown no reading and, after the
// round, what went unanswered; once a server answers, its reading; and a
// later run with the server gone shows that cached reading and the silence.
TEST_F(EndToEnd, ANewUserSeesNoReadingUntilTheServerAnswersAndIsToldWhatWentUnanswered) {
    const std::string noAnswer = "\u043D\u0435\u0442 \u043E\u0442\u0432\u0435\u0442\u0430: ";
    ASSERT_TRUE(startServer({"--temp", "1"}));
    stopServer(); // its address stays, with nobody behind it
    saveSetting("Prov", "0");
    auto silent = startProgram(false);
    ASSERT_TRUE(silent);
    ASSERT_TRUE(waitForTooltip(*silent, "? \u00B0C  " + noAnswer + address + ":25002"));
    EXPECT_EQ(tooltips(*silent).front(), "? \u00B0C") << "no believable number first";
    ASSERT_TRUE(endProgram(*silent));

    ASSERT_TRUE(startServer({"--temp", "-2.5"}));
    auto answered = startProgram(false);
    ASSERT_TRUE(answered);
    ASSERT_TRUE(waitFor([&] { return !served().empty(); }, 5000));
    const std::string line = tooltipLine("-2.5", served().front());
    ASSERT_TRUE(waitForTooltip(*answered, line));
    ASSERT_TRUE(endProgram(*answered));

    stopServer();
    auto cached = startProgram(false);
    ASSERT_TRUE(cached);
    ASSERT_TRUE(waitForTooltip(*cached, line + "  " + noAnswer + address + ":25002"));
    EXPECT_EQ(tooltips(*cached).front(), line);
    EXPECT_TRUE(endProgram(*cached));
}

// A server on a port of its own is read through the endpoint's ":PORT"; a
// text that is no endpoint is refused with one line on stderr, and the next
// source in line (here the setting) is used.
TEST_F(EndToEnd, AServerOnAnotherPortIsReadThroughTheEndpointsPortAndABadTextIsRefused) {
    ASSERT_TRUE(startServer({"--temp", "4.5", "--port", "25602"}));
    saveSetting("Prov", "0");
    extraEnv["CALORVANE_ENDPOINTS"] = address + ":25602";
    auto program = startProgram(false);
    ASSERT_TRUE(program);
    ASSERT_TRUE(waitFor([&] { return !served().empty(); }, 5000)) << program->errors();
    EXPECT_TRUE(waitForTooltip(*program, tooltipLine("+4.5", served().front())));
    EXPECT_TRUE(endProgram(*program));

    saveSetting("Endpoints", address + ":25602");
    extraEnv["CALORVANE_ENDPOINTS"] = "bad_name!";
    const size_t before = served().size();
    program = startProgram(false);
    ASSERT_TRUE(program);
    ASSERT_TRUE(waitFor([&] { return served().size() > before; }, 5000)) << program->errors();
    EXPECT_NE(program->errors().find("calorvane: CALORVANE_ENDPOINTS \"bad_name!\" is not used: \"bad_name!\" is "
                                     "neither a dotted IPv4 address nor a host name; the setting Endpoints is used "
                                     "instead\n"),
              std::string::npos)
        << program->errors();
    EXPECT_TRUE(endProgram(*program));
}

// A run ended normally saves its keys; a run killed with SIGKILL after a new
// reading arrived must leave those keys intact, the stores readable, and the
// next run must stand where the first one stood and show the last reading.
TEST_F(EndToEnd, AKillNineLosesNoSettingsThatWereSaved) {
    START_X_OR_SKIP();
    ASSERT_TRUE(startServer({"--temp", "-1.5"}));
    saveSetting("Prov", "0");
    saveSetting("PosMain", "40|30");
    saveSetting("IndPos", "2");
    saveSetting("IndSize", "3");
    saveSetting("TmprFrmt", "2");

    auto first = startProgram(true);
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitFor([&] { return !served().empty(); }, 5000));
    ASSERT_TRUE(waitForTooltip(*first, tooltipLine("-1.5", served().front())));
    ASSERT_TRUE(endProgram(*first));

    const char* const keys[] = {"PosMain", "scX",    "scY",     "Trans",    "ScaleOn",
                                "IndShow", "IndPos", "IndSize", "TmprFrmt", "Prov"};
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* k : keys)
        saved[k] = setting(k);
    EXPECT_EQ(saved["PosMain"], "40|30") << "the stored position is where the stamp stood and is saved again";
    EXPECT_EQ(saved["IndPos"], "2");
    EXPECT_EQ(saved["IndSize"], "3");
    EXPECT_EQ(saved["IndShow"], "1") << "shutdown saves the indicator's switch";
    EXPECT_EQ(saved["scX"], "100");

    // The second run gets a new reading, which it caches, and is killed.
    stopServer();
    ASSERT_TRUE(startServer({"--temp", "8.3"}));
    auto second = startProgram(true);
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitFor([&] { return !served().empty(); }, 5000));
    const Served last = served().front();
    ASSERT_TRUE(waitForTooltip(*second, tooltipLine("+8.3", last)));
    // The cache writes the hour without its leading zero, and midnight as the date alone.
    const std::string cachedTime = last.time == "00:00:00" ? last.date
                                   : last.date + " " + (last.time[0] == '0' ? last.time.substr(1) : last.time);
    // The reading reaches its cache from the stores' background writer, a
    // moment after it is shown; the kill comes once it is there.
    EXPECT_TRUE(waitFor([&] { return cachedValue("Temper") == "8,3" && cachedValue("Time") == cachedTime; }, 5000))
        << "the reading is cached";
    ASSERT_TRUE(second->signalAndWait(SIGKILL, 5000));
    stopServer();

    for (const char* k : keys)
        EXPECT_EQ(setting(k), saved[k]) << k;
    EXPECT_EQ(cachedValue("Temper"), "8,3") << "the reading cached before the kill";
    EXPECT_EQ(cachedValue("Time"), cachedTime) << "the reading cached before the kill";
    for (const auto& entry : fs::directory_iterator(fs::path(configDir) / "Calorvane"))
        EXPECT_EQ(entry.path().string().find(".damaged"), std::string::npos)
            << "a store was found damaged: " << entry.path();

    // The third run, without a server, stands at the saved position and shows
    // the cached reading.
    auto third = startProgram(true);
    ASSERT_TRUE(third);
    ASSERT_TRUE(waitForTooltip(*third, tooltipLine("+8.3", last)));
    StampLook l;
    QImage shot;
    EXPECT_TRUE(waitFor(
        [&] {
            shot = screenshot();
            l = look(shot, {40, 30});
            return l.skin > kStampW * kStampH / 2 && l.text > 150;
        },
        6000))
        << describe(l);
    EXPECT_EQ(countPixels(shot, QRect(0, 0, 40, 30), isNotBlack), 0) << "nothing stands at 0,0 any more";
    EXPECT_TRUE(endProgram(*third));
}
