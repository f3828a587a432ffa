// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClientFixture.h"

#include "protocol/TemperProtocol.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace cv::client {
namespace {

// Plays the server on loopback addresses and steps the loop's clock to check two sides of the
// client: version offers and time keeping. In the version tests a poll is answered with this
// reading, after which the client may ask for a version; the answer to that may start the
// notifier, and most of these tests look for the start in started_. The time tests compare the
// pulse windows in difTimeEvents_, the age text and the poll schedule with the clock. Tests
// advance loop_ themselves before they expect a later poll or window.
const std::string kReading = "24.10.2012 18:33 5";

class VersionCheck : public ClientTest {
protected:
    // A started client as the program runs it: ProgId of code 3, polls every
    // OprosTime seconds, and a notifier file in its program folder.
    ctlTemper& startedClient(const std::string& address, int32_t oprosTime = 600, bool withNotifier = true) {
        auto& c = makeClient();
        if (withNotifier) test::writeFile(programDir_.file("Plovex.dll"), "#!/bin/false\n");
        c.setProgramDir(programDir_.path());
        useEndpoints({address});
        c.setOprosTime(oprosTime);
        c.setProgId("\x03");
        c.setDifTimeEvent(false);
        // Starting comes last because it sends the first poll at once: pollAndAnswer() finds that
        // request without the clock being advanced, so the endpoint has to be set by then.
        c.BeginStart();
        return c;
    }

    // One poll: the request arrives, the reading is answered, and whatever
    // follows (a version request) is returned.
    std::optional<test::LoopbackPeer::Datagram> pollAndAnswer() {
        auto req = requestAt(0);
        if (!req) return std::nullopt;
        EXPECT_EQ(req->bytes.substr(0, 2), "tx");
        answer(0, *req, kReading);
        // After a reading the client either sends a version request or stays silent, and silence
        // becomes an empty optional. Callers take an empty result to mean that no version was
        // asked.
        return peer(0).receive(50);
    }

    test::TempDir programDir_;
};

struct OfferCase {
    const char* name;
    std::string reply;
    const char* argument; // nullptr: nothing is started
};

class VersionOffers : public VersionCheck, public testing::WithParamInterface<OfferCase> {};

TEST_P(VersionOffers, OnlyANewerVersionStartsTheNotifier) {
    const auto& c = GetParam();
    auto& client = startedClient("127.0.30.1");
    auto ask = pollAndAnswer();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->bytes, std::string("v\x03"));
    answer(0, *ask, c.reply);
    if (!c.argument) {
        EXPECT_TRUE(started_.empty());
        return;
    }
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].program, client.AppDir() + "Plovex.dll");
    // Together with the check above, this pins AppDir() to the program folder plus a trailing
    // slash.
    EXPECT_EQ(started_[0].program, programDir_.path() + "/Plovex.dll");
    EXPECT_EQ(started_[0].args, std::vector<std::string>{c.argument});
}

// The part after the point counts as a whole number, not as a decimal fraction: "1.5" is minor 5,
// which is below the 6 of "1.06", so it starts nothing. The argument is written with two minor
// digits and a point, so "2" becomes "/v2.00" and "1,10" becomes "/v1.10".
INSTANTIATE_TEST_SUITE_P(
    Table, VersionOffers,
    testing::Values(OfferCase{"Newer107", "1.07", "/v1.07"}, OfferCase{"Major2", "2", "/v2.00"},
                    OfferCase{"Comma110", "1,10", "/v1.10"}, OfferCase{"Own106", "1.06", nullptr},
                    OfferCase{"MinorFiveIsOlder", "1.5", nullptr}, OfferCase{"Malformed", "abc", nullptr}),
    [](const testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });

TEST_F(VersionCheck, TheVersionIsAskedAtMostOnceAnHourAndANewerOneStartsTheNotifierEachTime) {
    startedClient("127.0.31.1", 600);
    int versionRequests = 0;
    // Polls at 0, 600, ..., 3600 and 4200 s.
    for (int poll = 0; poll <= 7; ++poll) {
        // The first poll was sent by the start, so only later rounds advance the clock, by 600
        // steps of one second each.
        if (poll > 0)
            for (int s = 0; s < 600; ++s)
                loop_.advance(1000);
        auto ask = pollAndAnswer();
        if (ask) {
            ++versionRequests;
            // Poll 6 falls at 6 * 600 = 3600 s, exactly one hour after the first request, and is
            // already allowed to ask. Poll 7 at 4200 s shows that the hour then counts anew.
            EXPECT_TRUE(poll == 0 || poll == 6) << "version asked at poll " << poll;
            answer(0, *ask, "1.07");
        }
    }
    EXPECT_EQ(versionRequests, 2);
    EXPECT_EQ(started_.size(), 2u);
}

TEST_F(VersionCheck, NoVersionRequestWithoutPermissionOrProgramIdentifierAndAnUnaskedOfferIsIgnored) {
    auto& c = startedClient("127.0.32.1", 20);
    // The client is already running here, so the permission has to be looked at when the reading
    // arrives, not only at the start.
    c.setCheckVer(false);
    EXPECT_FALSE(pollAndAnswer());
    // A version reply that nobody asked for starts nothing.
    sendToClient(peer(0), "2");
    EXPECT_TRUE(started_.empty());

    auto& d = startedClient("127.0.32.2", 20);
    d.setProgId("");
    EXPECT_FALSE(pollAndAnswer());
}

TEST_F(VersionCheck, AFloodOfVersionRepliesStartsTheNotifierOnceAndOtherPortsAreNotTheServer) {
    auto& c = startedClient("127.0.34.1", 600);
    auto ask = pollAndAnswer();
    ASSERT_TRUE(ask);
    for (int i = 0; i < 300; ++i)
        answer(0, *ask, "2");
    // 300 version replies and the one reading answered in pollAndAnswer() make 301: surplus
    // replies still count as received, although they start nothing.
    EXPECT_EQ(c.StatIn(), 301);
    EXPECT_EQ(started_.size(), 1u) << "one version request, one start";

    // The endpoint's address from another port is not the server.
    test::LoopbackPeer other("127.0.34.1", 0);
    ASSERT_TRUE(other.ok());
    sendToClient(other, "24.10.2012 18:40 9");
    // The one reading is the one from pollAndAnswer(); the value 9 sent from the foreign port must
    // not be added to it.
    EXPECT_EQ(readings_.size(), 1u);
}

TEST_F(VersionCheck, AMissingNotifierStartsNothing) {
    startedClient("127.0.33.1", 600, false);
    auto ask = pollAndAnswer();
    ASSERT_TRUE(ask);
    // 9.99 is newer than the offers that do start the notifier in the table above, so the absent
    // file is the only thing left to prevent a start.
    answer(0, *ask, "9.99");
    EXPECT_TRUE(started_.empty());
}

TEST_F(VersionCheck, TheNotifierRunsAsAProgramWithTheVersionAsItsOneArgumentEvenWithBlanksInTheFolder) {
    platform::setProgramStarter({}); // the real starter
    const std::string folder = programDir_.path() + "/Program Files";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(CV_ARGDUMP_PATH, folder + "/Plovex.dll");
    const std::string out = programDir_.file("args.txt");
    // Set before the version reply arrives, because the started program inherits the environment
    // as it is at that moment.
    setenv("CV_ARGDUMP_FILE", out.c_str(), 1);
    auto& c = makeClient();
    c.setProgramDir(folder);
    useEndpoints({"127.0.34.1"});
    c.setProgId("\x03");
    c.BeginStart();
    auto ask = pollAndAnswer();
    ASSERT_TRUE(ask);
    answer(0, *ask, "1.07");
    // A real process does not follow the loop's clock, so this waits in real time, at most 500 *
    // 10 ms = 5 s, and ends early once the output file exists.
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) {
        timespec ts{0, 10 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    unsetenv("CV_ARGDUMP_FILE");
    EXPECT_EQ(test::readFile(out), "/v1.07\n");
}

class DifTime : public ClientTest {
protected:
    // Leaves BeginStart() to the test, so that the period, window length or poll interval can be
    // set before anything runs.
    ctlTemper& startedClient() {
        auto& c = makeClient();
        useEndpoints({"127.0.35.1"});
        return c;
    }
    void runSeconds(int n) {
        for (int i = 0; i < n; ++i)
            loop_.advance(1000);
    }
};

TEST_F(DifTime, WindowsOpenFifteenSecondsAfterTheStartAndThenEverySixteen) {
    auto& c = startedClient();
    c.BeginStart();
    runSeconds(48);
    // The 15 seconds are counted from the start and then from each close: the window closed at 16
    // s is followed by one at 16 + 15 = 31 s. With the one second it stays open, that gives a
    // cycle of 16 s.
    const std::vector<std::pair<int64_t, bool>> expected = {{15000, true},  {16000, false}, {31000, true},
                                                            {32000, false}, {47000, true},  {48000, false}};
    EXPECT_EQ(difTimeEvents_, expected);
}

TEST_F(DifTime, SwitchingThePulsesOffResetsTheCountButAnOpenWindowStillCloses) {
    auto& c = startedClient();
    c.BeginStart();
    runSeconds(10);
    c.setDifTimeEvent(false);
    runSeconds(1);
    c.setDifTimeEvent(true);
    // Runs up to 25 s. Had the count merely paused while the pulses were off, its first 10 s would
    // still stand and a window would have opened by now.
    runSeconds(14);
    EXPECT_TRUE(difTimeEvents_.empty()); // counting began anew at 11 s
    runSeconds(1);
    ASSERT_EQ(difTimeEvents_.size(), 1u);
    // 11 s, when the pulses came back on, plus the full 15 s.
    EXPECT_EQ(difTimeEvents_[0], std::make_pair(int64_t{26000}, true));
    // Switched off while the window is open: the close at 27 s must still come, and the following
    // 60 s must bring no new window.
    c.setDifTimeEvent(false);
    runSeconds(1);
    ASSERT_EQ(difTimeEvents_.size(), 2u);
    EXPECT_EQ(difTimeEvents_[1], std::make_pair(int64_t{27000}, false));
    runSeconds(60);
    EXPECT_EQ(difTimeEvents_.size(), 2u);
}

TEST_F(DifTime, APeriodOfOneOpensAWindowAtEveryFirstTickAfterTheLastClosed) {
    auto& c = startedClient();
    c.setDifTimePeriod(1);
    c.setDifTimeDlit(500);
    c.BeginStart();
    // Half-second steps make a 500 ms window visible. The one-second wait starts again at the
    // close, so after 1500 the next window opens at 2500 and not at 2000.
    for (int i = 0; i < 6; ++i)
        loop_.advance(500);
    const std::vector<std::pair<int64_t, bool>> expected = {
        {1000, true}, {1500, false}, {2500, true}, {3000, false}};
    EXPECT_EQ(difTimeEvents_, expected);
}

TEST_F(DifTime, BeginStopEndsAnOpenWindowWithoutClosingIt) {
    auto& c = startedClient();
    c.BeginStart();
    runSeconds(15);
    ASSERT_EQ(difTimeEvents_.size(), 1u);
    c.BeginStop();
    // 30 s reach past both the close that was due at 16 s and the next opening at 31 s, so neither
    // may be reported after the stop.
    runSeconds(30);
    EXPECT_EQ(difTimeEvents_.size(), 1u);
}

TEST_F(DifTime, TheAgeTextCountsMinuteBoundaries) {
    auto& c = makeClient();
    const DateTime now = loop_.localNow();
    struct Case {
        int64_t secondsAgo;
        const char* text;
    };
    // Hours and minutes each keep their own sign for a reading from the future: 150 minutes ahead
    // gives -150 / 60 = -2 and a remainder of -30, hence "-2:-30". The day part appears only from
    // 24 hours on.
    for (const Case& k : {Case{45 * 60, "0:45"}, Case{(2 * 24 * 60 + 5 * 60 + 7) * 60, "2д. 5:07"},
                          Case{24 * 3600, "1д. 0:00"}, Case{0, "0:00"}, Case{-5 * 60, "0:-05"},
                          Case{-(2 * 60 + 30) * 60, "-2:-30"}})
        EXPECT_EQ(c.DifTimeText(now.addSeconds(-k.secondsAgo)), k.text) << k.secondsAgo;

    // valTime at 12:00:30 with the clock at 12:00:59: the next boundary
    // counts one minute, one second later.
    loop_.setLocalTime(DateTime::fromCivil(2024, 1, 15, 12, 0, 59));
    c.setValTime(DateTime::fromCivil(2024, 1, 15, 12, 0, 30));
    EXPECT_EQ(c.DifTimeStr(), "0:00");
    loop_.advance(1000);
    EXPECT_EQ(c.DifTimeStr(), "0:01");
    // Now it is 12:01:30, a full minute after valTime, yet still only one minute boundary has been
    // crossed.
    loop_.advance(30000);
    EXPECT_EQ(c.DifTimeStr(), "0:01");
}

TEST_F(DifTime, AWallClockSetBackDoesNotStopThePolls) {
    auto& c = startedClient();
    c.setOprosTime(20);
    c.BeginStart();
    ASSERT_TRUE(requestAt(0));
    runSeconds(10);
    // A schedule kept in wall-clock time would now wait another hour. The poll is still expected
    // 20 s after the first one, at the end of the next 10 s.
    loop_.setLocalTime(loop_.localNow().addSeconds(-3600));
    runSeconds(10);
    EXPECT_TRUE(requestAt(0)) << "no poll after the clock went back an hour";
    // Only 1 s of the new 20 s interval passes after this jump, so a request now could only come
    // from the changed wall clock.
    loop_.setLocalTime(loop_.localNow().addSeconds(7200));
    runSeconds(1);
    EXPECT_TRUE(quiet()) << "the clock going forward hurried a poll";
}

} // namespace
} // namespace cv::client
