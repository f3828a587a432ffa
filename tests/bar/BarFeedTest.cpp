// SPDX-License-Identifier: GPL-3.0-or-later
// The status-bar feed on the virtual-time loop, against loopback peers that
// stand in for the provider's endpoints.
#include "../client/LoopbackPeer.h"
#include "bar/BarFeed.h"
#include "history/HistoryCsv.h"
#include "client/ctlTemper.h"
#include "net/modSocketCore.h"
#include "platform/eventloop/VirtualEventLoop.h"
#include "platform/stores/Registry.h"
#include "platform/stores/SettingsStore.h"
#include "settings/mReg.h"
#include "support/TestEnv.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace cv::bar {
namespace {

using test::LoopbackPeer;

// Virtual time 0 is 15.01.2024 12:00:00 local time.
DateTime startTime() {
    return DateTime::fromCivil(2024, 1, 15, 12, 0, 0);
}

// Holds one feed, its virtual clock, the peers it polls and the lines it wrote. A test first
// stores settings and cached readings, then calls start(), then moves the clock or has a peer
// reply through answer().
class BarFeedTest : public testing::Test {
protected:
    // The socket layer gets the virtual loop before a feed exists, so the feed's sockets are
    // served by the clock that the tests move.
    BarFeedTest() { net::modSocketCore::setEventLoop(&loop_); }
    // Members die in reverse order, so lines_ would go before feed_, whose callback appends to it.
    // Dropping the feed here ends it while the lines, the peers and the loop still live.
    ~BarFeedTest() override { feed_.reset(); }

    // Endpoints at the given addresses on one free port; the first provider gets them.
    void start(BarForm form, const std::vector<std::string>& addresses) {
        // The port is known to be free on the first address only; the ok() check below catches a
        // peer that could not bind it on another.
        port_ = test::freeUdpPort(addresses.at(0));
        std::string list;
        for (const auto& a : addresses) {
            peers_.push_back(std::make_unique<LoopbackPeer>(a, port_));
            ASSERT_TRUE(peers_.back()->ok()) << a;
            // The feed takes its endpoints as one comma-separated string, in the order they are
            // asked.
            list += (list.empty() ? "" : ",") + a;
        }
        feed_ = std::make_unique<BarFeed>(loop_, form, [this](const std::string& l) { lines_.push_back(l); });
        // The port has to be set before start(), which already sends the first request.
        feed_->client().setServerPort(port_);
        feed_->start(list);
    }

    // The request that reached endpoint i, answered with `reply`, the answer delivered.
    void answer(size_t i, const std::string& reply) {
        auto request = peers_.at(i)->receive(1000);
        ASSERT_TRUE(request) << "no request reached endpoint " << i;
        // Both counts are taken before the reply goes out. Pumping until StatIn passes its old
        // value waits for this very reply and not for an earlier one.
        const size_t before = lines_.size();
        const int32_t in = feed_->client().StatIn();
        peers_.at(i)->replyTo(*request, reply);
        loop_.pumpUntil([&] { return feed_->client().StatIn() > in; }, 2000);
        // A reply need not produce a line, since an unchanged reading writes none, so each test
        // checks the exact count itself.
        EXPECT_GE(lines_.size(), before);
    }

    // Declared first, so it is set up before the other members and destroyed after them; the
    // stores that the tests write stay in place for the feed's whole life.
    test::ScopedConfigHome home_;
    platform::VirtualEventLoop loop_{startTime()};
    std::vector<std::unique_ptr<LoopbackPeer>> peers_;
    int port_ = 0;
    std::unique_ptr<BarFeed> feed_;
    std::vector<std::string> lines_;
};

// Stores a reading as the text the feed finds at its start. It has to run before start(), because
// in the JSON form the first line is written during that call.
void cacheReading(const std::string& temper, const std::string& time) {
    ASSERT_TRUE(RegSetString(RegRoot::CurrentUser, "Software\\CtlTemper", "Temper", temper));
    ASSERT_TRUE(RegSetString(RegRoot::CurrentUser, "Software\\CtlTemper", "Time", time));
}

TEST_F(BarFeedTest, TheFirstLineIsTheCachedReadingAndTheServedOneFollowsWithItsOwnFields) {
    // The correction of 0,5 is added to cached and served readings alike: -3,5 becomes -3.0, and
    // 6.25 becomes 6.75, shown as +6.8. The ages count from 12:00:00, so 11:58:20 gives 100 and
    // 11:59:30 gives 30.
    cacheReading("-3,5", "15.01.2024 11:58:20");
    ASSERT_TRUE(RegSetString(RegRoot::CurrentUser, "Software\\CtlTemper", "TCorrect", "0,5"));
    ASSERT_TRUE(platform::settingsWrite("Calorvane", "Options", "TmprFrmt", "4"));
    start(BarForm::Json, {"127.0.91.1"});
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0], "{\"text\": \"-3.0 \u00B0C\", \"tooltip\": \"-3.0 \u00B0C 15.01.2024 \u0432 11:58\", "
                         "\"class\": \"fresh\", \"temperature\": -3, \"time\": \"2024-01-15T11:58:20\", \"age\": 100}");

    answer(0, "15.01.2024 11:59:30 6.25");
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_EQ(lines_[1], "{\"text\": \"+6.8 \u00B0C\", \"tooltip\": \"+6.8 \u00B0C 15.01.2024 \u0432 11:59\", "
                         "\"class\": \"fresh\", \"temperature\": 6.75, \"time\": \"2024-01-15T11:59:30\", \"age\": 30}");

    // The same reading again changes nothing that is shown: no line.
    loop_.advance(20'000);
    // The age has grown by 20 s since the last line, yet growth in age alone writes nothing.
    answer(0, "15.01.2024 11:59:30 6.25");
    EXPECT_EQ(lines_.size(), 2u);
}

TEST_F(BarFeedTest, AReadingTurnsStaleTheSecondAfter1020SecondsAndTheTextFormSaysNothingOfIt) {
    for (const BarForm form : {BarForm::Json, BarForm::Text}) {
        SCOPED_TRACE(form == BarForm::Json ? "json" : "text");
        // The feed goes before its peers and lines, and the clock is set back to noon, because the
        // first pass has moved it by 6 s and the ages below count from noon.
        feed_.reset();
        peers_.clear();
        lines_.clear();
        loop_.setLocalTime(startTime());
        start(form, {form == BarForm::Json ? "127.0.91.2" : "127.0.91.3"});
        // Served 1015 s old. The bare form's first line waited for it.
        answer(0, "15.01.2024 11:43:05 2");
        // The JSON form has already written a line without a reading at the start, so the answer
        // is its second line; for the text form it is the first.
        const size_t first = form == BarForm::Json ? 2u : 1u;
        ASSERT_EQ(lines_.size(), first);
        loop_.advance(5'000); // 1020 s: not yet
        EXPECT_EQ(lines_.size(), first);
        loop_.advance(1'000); // 1021 s
        if (form == BarForm::Json) {
            ASSERT_EQ(lines_.size(), 3u);
            EXPECT_NE(lines_[2].find("\"class\": \"stale\""), std::string::npos) << lines_[2];
            EXPECT_NE(lines_[2].find("\"age\": 1021"), std::string::npos) << lines_[2];
        } else {
            // The bare text has no place for the class, so turning stale changes nothing in it and
            // no second line comes.
            EXPECT_EQ(lines_, (std::vector<std::string>{"+2\u00B0"})) << "the first line is the first answer";
        }
    }
}

// A bar that reads its command's output a chunk at a time shows the first
// line of a chunk: the bare form writes no line before the first answer for
// one reply window, then what it has (here the cached reading).
TEST_F(BarFeedTest, TheBareFormsFirstLineWaitsOneReplyWindowForTheFirstAnswer) {
    cacheReading("1", "15.01.2024 11:59:00");
    start(BarForm::Text, {"127.0.91.12"});
    EXPECT_TRUE(lines_.empty());
    // The reply window is 2000 ms: nothing is written at 1999, and the cached reading comes out at
    // 2000.
    loop_.advance(1'999);
    EXPECT_TRUE(lines_.empty());
    loop_.advance(1);
    EXPECT_EQ(lines_, (std::vector<std::string>{"+1\u00B0"}));
    // The unanswered request is still queued at the peer. Without draining it, answer() would
    // reply to that old one and not to the next poll.
    peers_[0]->drain(20);
    loop_.advance(18'000); // the next poll
    answer(0, "15.01.2024 12:00:25 -4");
    EXPECT_EQ(lines_, (std::vector<std::string>{"+1\u00B0", "-4\u00B0"}));
}

TEST_F(BarFeedTest, ASilentProviderIsOfflineAfterOneFullRoundOfItsEndpointsAndBackWithTheNextReading) {
    // Each of the four endpoints gets 2 s to reply, so the feed may call the provider offline only
    // after 4 x 2 = 8 s. The cached reading gives the first line, which stands until then.
    cacheReading("1", "15.01.2024 11:59:00");
    start(BarForm::Json, {"127.0.91.4", "127.0.91.5", "127.0.91.6", "127.0.91.7"});
    // Requests at 0, 2, 4 and 6 s; the round ends at 8 s.
    loop_.advance(7'999);
    ASSERT_EQ(lines_.size(), 1u);
    loop_.advance(1);
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_NE(lines_[1].find("\"class\": \"offline\""), std::string::npos) << lines_[1];
    EXPECT_NE(lines_[1].find("\"text\": \"+1\u00B0\""), std::string::npos) << "the last reading stays in view";
    // Requests left over from the silent round are removed, so that the next answer() picks up the
    // poll at 26 s.
    for (auto& p : peers_)
        p->drain(20);

    // The next poll goes to the first endpoint at 26 s, and it answers.
    loop_.advance(18'000);
    answer(0, "15.01.2024 12:00:25 -1");
    ASSERT_EQ(lines_.size(), 3u);
    EXPECT_NE(lines_[2].find("\"class\": \"fresh\""), std::string::npos) << lines_[2];

    // It falls silent: the poll at 46 s and its round go unanswered.
    loop_.advance(20'000 + 1'000 + 8'000 - 1);
    EXPECT_EQ(lines_.size(), 3u);
    // One millisecond completes the 29 s wait, which pins the moment of the change and not just
    // the fact of it.
    loop_.advance(1);
    ASSERT_EQ(lines_.size(), 4u);
    EXPECT_NE(lines_[3].find("\"class\": \"offline\""), std::string::npos) << lines_[3];
}

TEST_F(BarFeedTest, NeitherTheSettingsStoreNorTheReadingCacheIsWritten) {
    cacheReading("1", "15.01.2024 11:59:00");
    ASSERT_TRUE(platform::settingsWrite("Calorvane", "Options", "Prov", "7")); // out of range: provider 0
    // The snapshots are taken after the test's own writes and before the feed starts, so a
    // difference can only come from the feed.
    const std::string settings = test::readFile(platform::settingsStorePath());
    const std::string cache = test::readFile(platform::registryStorePath());
    start(BarForm::Json, {"127.0.91.8"});
    answer(0, "15.01.2024 12:00:00 4");
    // Two lines show that the feed did read the cache and take an answer, so the unchanged files
    // below mean something.
    ASSERT_EQ(lines_.size(), 2u);
    // The client falls back to provider 0 in memory, while the stored 7 stays as it was.
    EXPECT_EQ(feed_->client().Prov(), 0);
    EXPECT_EQ(test::readFile(platform::settingsStorePath()), settings);
    EXPECT_EQ(test::readFile(platform::registryStorePath()), cache);
}

TEST_F(BarFeedTest, TheServerChosenInTheEndpointsSettingIsAsked) {
    ASSERT_TRUE(platform::settingsWrite("Calorvane", "Options", "Endpoints", "127.0.91.10"));
    peers_.push_back(std::make_unique<LoopbackPeer>("127.0.91.10", test::freeUdpPort("127.0.91.10")));
    ASSERT_TRUE(peers_.back()->ok());
    // The feed is built by hand because the fixture's start() passes an address list. Here start()
    // is called without one, and the endpoints come from the setting written above.
    feed_ = std::make_unique<BarFeed>(loop_, BarForm::Json, [this](const std::string& l) { lines_.push_back(l); });
    feed_->client().setServerPort(peers_.back()->port());
    feed_->start();
    answer(0, "15.01.2024 11:59:50 -7");
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_NE(lines_[1].find("\"text\": \"-7\u00B0\""), std::string::npos) << lines_[1];
}

TEST_F(BarFeedTest, WithoutAReadingTheBarIsOfflineWithNullsAndSaysWhatWentUnanswered) {
    start(BarForm::Json, {"127.0.91.11"});
    const std::string asked = "127.0.91.11:" + std::to_string(port_);
    ASSERT_EQ(lines_.size(), 1u);
    // With no reading at all the text shows a question mark, and the three value fields are null
    // but still present, so a consumer finds the same keys in every state.
    EXPECT_EQ(lines_[0], "{\"text\": \"?\u00B0\", \"tooltip\": \"? \u00B0C\", \"class\": \"offline\", "
                         "\"temperature\": null, \"time\": null, \"age\": null}");
    // Takes the request without replying, which also leaves the queue empty for the later
    // answer().
    ASSERT_TRUE(peers_[0]->receive(1000));
    loop_.advance(2'000); // the round of the one endpoint
    ASSERT_EQ(lines_.size(), 2u);
    // Once the round has failed, the tooltip names the endpoint and port that did not answer.
    EXPECT_NE(lines_[1].find("\"tooltip\": \"? \u00B0C \u043D\u0435\u0442 \u043E\u0442\u0432\u0435\u0442\u0430: " +
                             asked + "\""),
              std::string::npos)
        << lines_[1];
    // 2 s have passed, so 18 more reach the poll at 20 s. The reply is dated 12:00:20, the clock's
    // own time, hence the age of 0.
    loop_.advance(18'000);
    answer(0, "15.01.2024 12:00:20 -2");
    ASSERT_EQ(lines_.size(), 3u);
    EXPECT_EQ(lines_[2], "{\"text\": \"-2\u00B0\", \"tooltip\": \"-2.0 \u00B0C 15.01.2024 \u0432 12:00\", "
                         "\"class\": \"fresh\", \"temperature\": -2, \"time\": \"2024-01-15T12:00:20\", \"age\": 0}");
}

TEST_F(BarFeedTest, AReplyThatMakesNoSenseChangesNothingAndALaterDateCountsFromItsArrival) {
    cacheReading("5", "15.01.2024 11:59:00");
    start(BarForm::Json, {"127.0.91.12"});
    ASSERT_EQ(lines_.size(), 1u);
    testing::internal::CaptureStderr();
    // Covers numbers far too large, non-finite values, hexadecimal notation and values just past
    // 150 on either side. After each one the cached 5 must still be the current temperature.
    for (const char* field : {"1e300", "1e18", "nan", "inf", "0x1p3", "151", "-151"}) {
        SCOPED_TRACE(field);
        answer(0, std::string("15.01.2024 12:00:00 ") + field);
        EXPECT_DOUBLE_EQ(feed_->current().temperature, 5);
        // Moves on to the next poll, so that each field answers a request of its own.
        loop_.advance(20'000);
    }
    // Ends the capture and drops its text; gtest allows only one stderr capture at a time.
    testing::internal::GetCapturedStderr();
    // No reply was a reading: the bar went offline after the first round, with
    // the cached reading in view.
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_NE(lines_[1].find("\"class\": \"offline\", \"temperature\": 5,"), std::string::npos) << lines_[1];
    // Dated 2099: shown, and stale 1021 s after it came, with nothing answering.
    answer(0, "01.01.2099 00:00:00 3");
    // The reading is dated far ahead of the clock, so its age counts from its arrival: 0 now, 1020
    // and still not stale after 1,020,000 ms, 1021 a second later.
    ASSERT_EQ(lines_.size(), 3u);
    EXPECT_NE(lines_[2].find("\"class\": \"fresh\""), std::string::npos) << lines_[2];
    EXPECT_NE(lines_[2].find("\"age\": 0"), std::string::npos) << lines_[2];
    loop_.advance(1'020'000);
    EXPECT_EQ(feed_->current().age, 1020);
    EXPECT_EQ(lines_.back().find("\"class\": \"stale\""), std::string::npos);
    loop_.advance(1'000);
    EXPECT_EQ(feed_->current().age, 1021);
    // Offline by now (nothing answered), and stale underneath.
    EXPECT_EQ(feed_->current().cls, BarClass::Offline);
    EXPECT_GE(feed_->client().readingAgeMs(), 1'021'000);
}

TEST(BarJsonLine, QuotesAndControlCharactersAreEscapedAndANonFiniteReadingIsNull) {
    BarState s;
    s.text = "a\"b\\c\td";
    s.tooltip = "x\ny";
    s.cls = BarClass::Offline;
    s.temperature = std::numeric_limits<double>::quiet_NaN();
    s.time = DateTime::fromCivil(2026, 12, 18, 20, 42, 5);
    // A negative age is written as it is, without clamping.
    s.age = -3;
    EXPECT_EQ(jsonLine(s), "{\"text\": \"a\\\"b\\\\c\\u0009d\", \"tooltip\": \"x\\u000ay\", \"class\": \"offline\", "
                           "\"temperature\": null, \"time\": \"2026-12-18T20:42:05\", \"age\": -3}");
    // JSON has no notation for infinity or NaN, so both must come out as null.
    s.temperature = std::numeric_limits<double>::infinity();
    EXPECT_NE(jsonLine(s).find("\"temperature\": null"), std::string::npos);
}

TEST(BarJsonLine, TheDaysLowAndHighFollowWhenTheHistoryHasThem) {
    BarState s;
    s.text = "+6";
    s.time = DateTime::fromCivil(2026, 12, 18, 20, 42, 5);
    // Without a day's range the keys are left out altogether, unlike the missing temperature,
    // which is written as null.
    EXPECT_EQ(jsonLine(s).find("\"min"), std::string::npos);
    s.day = history::LowHigh{-4.5, 9.3, DateTime::fromCivil(2026, 12, 18, 3, 10), DateTime::fromCivil(2026, 12, 18, 14)};
    EXPECT_NE(jsonLine(s).find(", \"age\": 0, \"min\": -4.5, \"max\": 9.3, \"min_time\": \"2026-12-18T03:10:00\", "
                               "\"max_time\": \"2026-12-18T14:00:00\"}"),
              std::string::npos)
        << jsonLine(s);
}

TEST_F(BarFeedTest, TheDaysLowAndHighComeFromTheStampsHistory) {
    const DateTime now = loop_.localNow();
    const DateTime midnight = history::startOfDay(now);
    // The -20 lies one minute before midnight and belongs to yesterday. Today's low is therefore
    // -3.5 at 00:01 and its high 2 at 00:02.
    std::vector<history::Record> rs = {*history::readingRecord(-20, midnight.addSeconds(-60)),
                                       *history::readingRecord(-3.5, midnight.addSeconds(60)),
                                       *history::readingRecord(2.0, midnight.addSeconds(120))};
    // The history has to be on disk before start(), since the first line already carries the low
    // and the high.
    test::writeFile(history::historyPath(), history::fileBytes(rs));
    start(BarForm::Json, {"127.0.91.7"});
    // The first line is already in lines_, so removing the file cannot affect the checks below.
    std::remove(history::historyPath().c_str());
    ASSERT_FALSE(lines_.empty());
    EXPECT_NE(lines_[0].find("\"min\": -3.5, \"max\": 2, \"min_time\": \"" + history::isoTime(midnight.addSeconds(60))),
              std::string::npos)
        << lines_[0];
}

} // namespace
} // namespace cv::bar
