// SPDX-License-Identifier: GPL-3.0-or-later
// What the stamp and the tray tooltip say about the reading, against loopback
// peers that stand in for the server: no reading yet, a round gone unanswered,
// replies that make no sense, and the stale sign in real time under a zone
// with summer time.
#include "../client/LoopbackPeer.h"
#include "app/frmMain.h"

#include "protocol/TemperProtocol.h"
#include "client/ctlTemper.h"
#include "dialogs/ModalRunner.h"
#include "platform/desktop/MessageBox.h"
#include "platform/eventloop/VirtualEventLoop.h"
#include "platform/stores/Paths.h"
#include "settings/AppSettings.h"
#include "settings/mReg.h"
#include "support/TestEnv.h"

#include <QDialog>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using cv::DateTime;
using cv::platform::VirtualEventLoop;
using cv::test::LoopbackPeer;

namespace {

constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

class ReadingDisplayTest : public ::testing::Test {
protected:
    ReadingDisplayTest() {
        const fs::path built = CALORVANE_BUILD_PROGRAM_DIR;
        fs::copy(built / "Calorvane.ini", folder_.file("Calorvane.ini"));
        fs::copy(built / "Glyphora", folder_.file("Glyphora"), fs::copy_options::recursive);
        cv::platform::setProgramDirOverride(folder_.path());
        previousBox_ = cv::platform::setMessageBoxHandler(
            [](const cv::platform::MessageBoxRequest&) { return cv::platform::MsgResult::Ok; });
        previousModal_ = cv::dialogs::setModalRunner([](QDialog& d) {
            d.show();
            d.hide();
            return 0;
        });
        cv::SaveOpt("Prov", "0"); // no first run: no options dialog
    }
    ~ReadingDisplayTest() override {
        main_.reset();
        cv::platform::setMessageBoxHandler(previousBox_);
        cv::dialogs::setModalRunner(previousModal_);
        cv::platform::setProgramDirOverride("");
    }

    // The loop starts at `start`, local time, in the zone given.
    void makeLoop(DateTime start, VirtualEventLoop::Zone zone = VirtualEventLoop::Zone::Utc) {
        loop_ = std::make_unique<VirtualEventLoop>(start, zone);
    }
    // Peers at the addresses, all on one free port, are the first provider's endpoints.
    cv::app::frmMain& load(const std::vector<std::string>& addresses) {
        if (!loop_) makeLoop(DateTime::fromCivil(2024, 1, 15, 12, 0, 0));
        port_ = cv::test::freeUdpPort(addresses.at(0));
        std::string list;
        for (const auto& a : addresses) {
            peers_.push_back(std::make_unique<LoopbackPeer>(a, port_));
            EXPECT_TRUE(peers_.back()->ok()) << a;
            list += (list.empty() ? "" : ",") + a;
        }
        main_ = std::make_unique<cv::app::frmMain>(*loop_, state_);
        main_->trayHostAvailable = [] { return true; };
        main_->menuReaderPresent = [] { return false; };
        main_->popupMenu = [](QMenu&) {};
        main_->onTooltipChanged = [this](const std::string& tip) { tips_.push_back(tip); };
        main_->setEndpointOverride(list);
        main_->ctlTemper().setServerPort(port_);
        main_->Form_Load();
        return *main_;
    }
    // The request waiting at endpoint i, answered with `reply`, the answer taken in.
    void answer(size_t i, const std::string& reply) {
        auto request = peers_.at(i)->receive(1000);
        ASSERT_TRUE(request) << "no request reached endpoint " << i;
        const int32_t in = main_->ctlTemper().StatIn();
        peers_.at(i)->replyTo(*request, reply);
        ASSERT_TRUE(loop_->pumpUntil([&] { return main_->ctlTemper().StatIn() > in; }, 3000));
    }
    std::string endpoint(size_t i) const { return peers_.at(i)->address() + ":" + std::to_string(port_); }
    // Red pixels of the stale sign in the stamp's face.
    int signPixels() {
        const QImage face = main_->stamp().image().convertToFormat(QImage::Format_ARGB32);
        int n = 0;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x) {
                const QRgb c = face.pixel(x, y);
                n += qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60 && qAlpha(c) > 200;
            }
        return n;
    }

    cv::test::ScopedConfigHome config_;
    cv::test::TempDir folder_;
    std::unique_ptr<VirtualEventLoop> loop_;
    cv::ProgramState state_;
    std::vector<std::unique_ptr<LoopbackPeer>> peers_;
    int port_ = 0;
    std::unique_ptr<cv::app::frmMain> main_;
    std::vector<std::string> tips_; // every tooltip, in order

private:
    cv::platform::MessageBoxHandler previousBox_;
    cv::dialogs::ModalRunner previousModal_;
};

void cacheReading(const std::string& temper, const std::string& time) {
    ASSERT_TRUE(cv::RegSetString(cv::RegRoot::CurrentUser, "Software\\CtlTemper", "Temper", temper));
    ASSERT_TRUE(cv::RegSetString(cv::RegRoot::CurrentUser, "Software\\CtlTemper", "Time", time));
}

} // namespace

TEST_F(ReadingDisplayTest, AFreshUserSeesNoReadingUntilTheFirstAndIsToldWhatWentUnanswered) {
    auto& m = load({"127.0.92.1"});
    EXPECT_FALSE(m.ctlTemper().hasReading());
    EXPECT_EQ(state_.stamp.Text, "?\u00B0");
    EXPECT_EQ(m.tray().tip(), "? \u00B0C") << "no time that was never measured";
    // The first request goes unanswered: after its reply wait the tooltip says so.
    ASSERT_TRUE(peers_[0]->receive(1000));
    loop_->advance(1999);
    EXPECT_EQ(m.tray().tip(), "? \u00B0C");
    loop_->advance(1);
    EXPECT_EQ(m.tray().tip(), "? \u00B0C\r\n\u043D\u0435\u0442 \u043E\u0442\u0432\u0435\u0442\u0430: " + endpoint(0));
    EXPECT_EQ(state_.stamp.Text, "?\u00B0");
    // The next poll is answered: the reading, and nothing of the silence.
    loop_->advance(18'000);
    answer(0, "15.01.2024 12:00:20 6.5");
    EXPECT_EQ(state_.stamp.Text, "+7\u00B0");
    EXPECT_EQ(m.tray().tip(), "+6.5 \u00B0C\r\n15.01.2024 \u0432 12:00");
    EXPECT_EQ(tips_, (std::vector<std::string>{"? \u00B0C",
                                               "? \u00B0C\r\n\u043D\u0435\u0442 \u043E\u0442\u0432\u0435\u0442\u0430: " + endpoint(0),
                                               "+6.5 \u00B0C\r\n15.01.2024 \u0432 12:00"}))
        << "no tooltip in between";
}

TEST_F(ReadingDisplayTest, ACachedReadingStaysInViewWhenARoundGoesUnansweredAndTheTooltipKeepsItsLength) {
    cacheReading("-3,5", "15.01.2024 11:59:00");
    auto& m = load({"127.0.92.2", "127.0.92.3", "127.0.92.4", "127.0.92.5"});
    EXPECT_EQ(state_.stamp.Text, "-4\u00B0");
    // Requests at 0, 2, 4 and 6 s; the round ends at 8 s.
    loop_->advance(7'999);
    EXPECT_EQ(m.tray().tip(), "-3.5 \u00B0C\r\n15.01.2024 \u0432 11:59");
    loop_->advance(1);
    const std::string tip = m.tray().tip();
    const std::string head = "-3.5 \u00B0C\r\n15.01.2024 \u0432 11:59\r\n\u043D\u0435\u0442 \u043E\u0442\u0432\u0435\u0442\u0430: " +
                             endpoint(0) + ", ";
    EXPECT_EQ(tip.rfind(head, 0), 0u) << tip;
    EXPECT_EQ(QString::fromStdString(tip).toUcs4().size(), 63) << "cut to the tray's 63 characters";
    EXPECT_EQ(tip.substr(tip.size() - 3), "\u2026") << tip;
    EXPECT_EQ(state_.stamp.Text, "-4\u00B0") << "the last reading stays";
    for (auto& p : peers_)
        p->drain(20);
    // The next poll (at 26 s) is answered by the first endpoint: the silence is over.
    loop_->advance(18'000);
    const size_t before = tips_.size();
    answer(0, "15.01.2024 12:00:26 -1");
    EXPECT_EQ(m.tray().tip(), "-1.0 \u00B0C\r\n15.01.2024 \u0432 12:00");
    EXPECT_EQ(tips_.size(), before + 1) << "the reading's tooltip, and nothing in between";
}

TEST_F(ReadingDisplayTest, AReplyThatMakesNoSenseIsNoReadingAndIsSaidOnceOnStderr) {
    auto& m = load({"127.0.92.6"});
    const char* const fields[] = {"1e300", "1e18", "nan", "inf", "0x1p3", "151", "-151", "abc"};
    testing::internal::CaptureStderr();
    for (const char* field : fields) {
        SCOPED_TRACE(field);
        answer(0, std::string("15.01.2024 12:00:00 ") + field);
        EXPECT_FALSE(m.ctlTemper().hasReading());
        EXPECT_EQ(state_.stamp.Text, "?\u00B0");
        EXPECT_EQ(m.tray().tip().rfind("? \u00B0C", 0), 0u) << m.tray().tip();
        loop_->advance(20'000);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = said.find("is no reading"); at != std::string::npos; at = said.find("is no reading", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << said;
    EXPECT_NE(said.find("\"15.01.2024 12:00:00 1e300\""), std::string::npos) << said;
    // A sound reply after them is shown, and was cached.
    answer(0, "15.01.2024 12:02:40 -150");
    EXPECT_EQ(state_.stamp.Text, "-150\u00B0");
}

// The server's clock may run ahead (an hour, or to 2099): the reading then
// counts from its arrival, and the sign comes 1021 s after the last one.
TEST_F(ReadingDisplayTest, AReadingDatedLaterThanItsArrivalTurnsStale1021SecondsAfterItCame) {
    for (const char* stamp : {"15.01.2024 13:00:00", "01.01.2099 00:00:00"}) {
        SCOPED_TRACE(stamp);
        main_.reset();
        peers_.clear();
        loop_.reset();
        load({"127.0.92.7"});
        ASSERT_TRUE(peers_[0]->receive(1000)); // the first request goes unanswered
        loop_->advance(20'000);
        answer(0, std::string(stamp) + " 4");
        EXPECT_EQ(state_.stamp.Text, "+4\u00B0");
        // Nothing answers from here on.
        loop_->advance(1'020'000);
        EXPECT_FALSE(state_.ind.Stale);
        EXPECT_EQ(signPixels(), 0);
        loop_->advance(1'000);
        EXPECT_TRUE(state_.ind.Stale);
        EXPECT_GT(signPixels(), 20) << "the sign is drawn";
    }
}

TEST_F(ReadingDisplayTest, AtStartTheCachedReadingIsShownWithoutTheSignWhileTheFirstRequestWaits) {
    // Cached the evening before: stale by the time the program starts.
    cacheReading("2", "14.01.2024 22:00:00");
    load({"127.0.92.8"});
    loop_->advance(0);
    EXPECT_FALSE(state_.ind.Stale) << "the first frame carries no sign";
    EXPECT_EQ(signPixels(), 0);
    answer(0, "15.01.2024 12:00:00 3");
    loop_->advance(5'000);
    EXPECT_FALSE(state_.ind.Stale) << "the answer came: the sign never showed";
    EXPECT_EQ(state_.stamp.Text, "+3\u00B0");

    // Against a silent server the sign comes once the first reply wait is over.
    main_.reset();
    peers_.clear();
    loop_.reset();
    cacheReading("2", "14.01.2024 22:00:00");
    load({"127.0.92.9"});
    loop_->advance(1'999);
    EXPECT_FALSE(state_.ind.Stale);
    loop_->advance(1);
    EXPECT_TRUE(state_.ind.Stale);
    EXPECT_GT(signPixels(), 20);
}

// Under Central European rules, with nothing answering after one reading:
// the sign comes 1021 s of real time after it, whether the clocks sprang
// forward or fell back meanwhile, and whichever pass of the repeated hour the
// reading was stamped in; the stale check wakes the loop no more than the
// poll does.
TEST_F(ReadingDisplayTest, UnderSummerTimeRulesTheSignComes1021SecondsAfterTheReadingAcrossEitherChange) {
    cv::test::ScopedZone zone(kCentralEurope);
    const struct {
        const char* name;
        int64_t utcHour, utcMinute; // the moment of the reading (25.10 or 29.03.2026)
        int month, day;
        const char* stamp; // as the server's local clock reads it then
    } cases[] = {
        {"spring: 01:55 winter time, then 03:00 summer time", 0, 55, 3, 29, "29.03.2026 01:55:00"},
        {"autumn: 02:50 summer time, then 02:00 winter time", 0, 50, 10, 25, "25.10.2026 02:50:00"},
        {"autumn: 02:30 on the second pass", 1, 30, 10, 25, "25.10.2026 02:30:00"},
        {"autumn: 02:59 on the second pass", 1, 59, 10, 25, "25.10.2026 02:59:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        main_.reset();
        peers_.clear();
        loop_ = std::make_unique<VirtualEventLoop>(DateTime::fromCivil(2026, 1, 1), VirtualEventLoop::Zone::System);
        const int64_t at = cv::platform::utcMoments(DateTime::fromCivil(2026, c.month, c.day, static_cast<int>(c.utcHour),
                                                                         static_cast<int>(c.utcMinute), 0))
                               .earlier;
        loop_->setClockMs(at * 1000);
        EXPECT_EQ(loop_->localNow(), *cv::protocol::parseReplyDateTime(std::string(c.stamp).substr(0, 10),
                                                                      std::string(c.stamp).substr(11)));
        auto& m = load({"127.0.92.10"});
        answer(0, std::string(c.stamp) + " 1");
        loop_->advance(3000);
        EXPECT_FALSE(state_.ind.Stale);
        const uint64_t before = loop_->timersFired();
        loop_->advance(1'017'000); // 1020 s after the reading
        EXPECT_FALSE(state_.ind.Stale);
        EXPECT_LE(loop_->timersFired() - before, 60u) << "the loop woke about once per poll, no more";
        loop_->advance(1'000);
        EXPECT_TRUE(state_.ind.Stale);
        EXPECT_EQ(m.ctlTemper().readingAgeMs() / 1000, 1021);
    }
}
