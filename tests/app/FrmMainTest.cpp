// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frmMain.h"

#include "client/CacheText.h"
#include "client/ctlTemper.h"
#include "dialogs/ModalRunner.h"
#include "platform/sockets/LoopbackGuard.h"
#include "platform/desktop/MessageBox.h"
#include "platform/stores/Files.h"
#include "platform/stores/Paths.h"
#include "platform/eventloop/VirtualEventLoop.h"
#include "settings/AppSettings.h"
#include "settings/mReg.h"
#include "support/TestEnv.h"

#include <QPointer>
#include <QSystemTrayIcon>
#include <QApplication>
#include <QDialog>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;
using cv::GetOpt;
using cv::SaveOpt;

namespace {

// A program folder of its own for each test: the shipped catalogue and skins
// copied from the build's program folder, or a catalogue the test writes.
class ProgramFolder {
public:
    explicit ProgramFolder(bool withShippedSkins = true) {
        const char* built = CALORVANE_BUILD_PROGRAM_DIR;
        if (withShippedSkins && built) {
            fs::copy(fs::path(built) / "Calorvane.ini", dir_.file("Calorvane.ini"));
            fs::copy(fs::path(built) / "Glyphora", dir_.file("Glyphora"), fs::copy_options::recursive);
        }
        cv::platform::setProgramDirOverride(dir_.path());
    }
    ~ProgramFolder() { cv::platform::setProgramDirOverride(""); }
    std::string file(const std::string& name) const { return dir_.file(name); }

private:
    cv::test::TempDir dir_;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousBox_ = cv::platform::setMessageBoxHandler([this](const cv::platform::MessageBoxRequest& r) {
            boxes.push_back(r);
            return cv::platform::MsgResult::Ok;
        });
        previousModal_ = cv::dialogs::setModalRunner([](QDialog& d) {
            d.show();
            d.hide();
            return 0;
        });
    }
    void TearDown() override {
        main.reset();
        cv::platform::setMessageBoxHandler(previousBox_);
        cv::dialogs::setModalRunner(previousModal_);
    }

    cv::app::frmMain& load(std::optional<bool> trayHost = std::nullopt) {
        main = std::make_unique<cv::app::frmMain>(loop, state);
        if (trayHost) main->trayHostAvailable = [host = *trayHost] { return host; };
        // Nothing listens there, so no server on this machine can answer.
        main->setEndpointOverride("127.0.0.213");
        main->popupMenu = [this](QMenu&) { ++menusShown; };
        main->menuReaderPresent = [this] { return menuReader; };
        main->iconOverBus = [this] { return overBus; };
        main->onUnloaded = [this] { ++unloads; };
        main->Form_Load();
        return *main;
    }

    cv::test::ScopedConfigHome config;
    std::unique_ptr<ProgramFolder> folder = std::make_unique<ProgramFolder>();
    cv::platform::VirtualEventLoop loop;
    cv::ProgramState state;
    std::unique_ptr<cv::app::frmMain> main;
    std::vector<cv::platform::MessageBoxRequest> boxes;
    int menusShown = 0;
    int unloads = 0;
    bool menuReader = false; // a tray host that reads the menu at once
    bool overBus = true;     // a tray icon made now speaks StatusNotifierItem

private:
    cv::platform::MessageBoxHandler previousBox_;
    cv::dialogs::ModalRunner previousModal_;
};

} // namespace

TEST_F(MainWindowTest, FirstRunWithAnEmptyStoreShowsTheDefaults) {
    auto& m = load();
    m.menu();
    ASSERT_NE(m.optionsDialog(), nullptr);
    EXPECT_TRUE(m.optionsDialog()->isVisible()) << "a first run opens the options dialog";
    EXPECT_TRUE(state.FirstRun);
    EXPECT_EQ(m.stamp().pos(), QPoint(0, 0));
    EXPECT_TRUE(m.stamp().isVisible());
    EXPECT_TRUE(m.stamp().isOnTop());
    EXPECT_TRUE(m.mnuTop->isChecked());
    EXPECT_TRUE(m.mnuInd->isChecked());
    EXPECT_TRUE(m.timerRunning());
    EXPECT_EQ(state.ind.Pos, 0);
    EXPECT_FLOAT_EQ(state.ind.Size, 14);
    EXPECT_TRUE(m.mnuIndPos[0]->isChecked());
    EXPECT_TRUE(m.mnuIndSize[0]->isChecked());
    EXPECT_EQ(m.mnuIndPos.size(), 6u);
    EXPECT_EQ(m.mnuFormat.size(), 10u);
    EXPECT_EQ(m.mnuShow->text().toStdString(), "Скрыть");
    m.SetMenu();
    EXPECT_EQ(menusShown, 1);
    EXPECT_TRUE(m.mnuFormat[6]->isChecked());
    EXPECT_EQ(m.mnuFormat[6]->text().toStdString(), "?\u00B0") << "no reading was ever received";
    EXPECT_EQ(m.ZaprosPrefix(), "CvA_16_");
    // The shipped selection is the first picture of the first folder.
    EXPECT_EQ(m.ctlTemper().strZapros(), "CvA_16_0001");
    EXPECT_EQ(m.ctlTemper().OprosTime(), 20);
    EXPECT_EQ(m.ctlTemper().ProgId(), std::string(1, '\x03'));
    EXPECT_FALSE(m.stamp().image().isNull()) << "the shipped skin is drawn";
    EXPECT_EQ(m.stamp().image().size(), QSize(200, 100));
    EXPECT_TRUE(state.stamp.ScaleOn) << "the first picture of a run never switches scaling off";
    EXPECT_TRUE(state.ScaleAutoOff);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, AStoredProviderOutOfRangeIsDeletedAndCountsAsAFirstRun) {
    for (const char* stored : {"2", "7", "-1", "abc"}) {
        SaveOpt("Prov", stored);
        main.reset();
        auto& m = load();
        EXPECT_EQ(GetOpt("Prov", "absent"), "absent") << stored;
        EXPECT_TRUE(state.FirstRun) << stored;
        EXPECT_EQ(m.ctlTemper().Prov(), 0) << stored;
        EXPECT_NE(m.optionsDialog(), nullptr) << stored;
    }
}

TEST_F(MainWindowTest, AStoredProviderInRangeIsUsedAndIsNoFirstRun) {
    // The local provider's addresses are off this machine: only ever recorded.
    ASSERT_TRUE(cv::platform::loopbackGuard());
    SaveOpt("Prov", "1");
    cv::platform::clearGuardedAttempts();
    auto& m = load();
    EXPECT_FALSE(state.FirstRun);
    EXPECT_EQ(m.optionsDialog(), nullptr);
    EXPECT_EQ(m.ctlTemper().Prov(), 1);
    // The local provider's first endpoint is not on this machine: the guard
    // held the request back.
    bool heldBack = false;
    for (const auto& a : cv::platform::guardedAttempts())
        heldBack = heldBack || a.address == "192.168.0.5";
    EXPECT_TRUE(heldBack);
}

TEST_F(MainWindowTest, ACatalogueWithoutASelectionStartsWithoutAPicture) {
    folder = std::make_unique<ProgramFolder>(false);
    cv::test::writeFile(folder->file("Calorvane.ini"), "[Dir0]\r\nPath=Classic\r\nPic1=a.png\r\n");
    auto& m = load();
    EXPECT_TRUE(m.loaded());
    EXPECT_TRUE(m.stamp().image().isNull());
    EXPECT_EQ(m.ctlTemper().strZapros(), "CvA_16_????");
    EXPECT_TRUE(boxes.empty());
}

// The options tool killed during its "Ввод" leaves its temporary copy of the
// per-user catalogue; the next start of the program removes it.
TEST_F(MainWindowTest, AStartRemovesWhatAWriterKilledMidWriteLeftInTheConfigFolder) {
    const std::string folderPath = cv::platform::configDir();
    fs::create_directories(folderPath);
    const std::string left = folderPath + "/Calorvane.ini.tmp-2147483600-Qx7Ab2";
    const std::string running = folderPath + "/Calorvane.ini.tmp-" + std::to_string(getpid()) + "-Qx7Ab2";
    cv::test::writeFile(left, "[General]\r\nSel");
    cv::test::writeFile(running, "[General]\r\n");
    load();
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(running)) << "a writer that still runs keeps its file";
}

TEST_F(MainWindowTest, ShutdownSavesEveryKeyOfItsSteps) {
    auto& m = load();
    m.menu();
    state.stamp.ScaleX = 150;
    state.stamp.ScaleY = 75;
    state.stamp.ScaleOn = false;
    state.Trans = 30;
    m.mnuIndPos_Click(3);
    m.mnuIndSize_Click(5);
    m.mnuInd->setChecked(false);
    m.mnuInd_Click();
    m.stamp().move(120, 64);
    const uint64_t written = cv::platform::filesWritten();
    m.mnuExit_Click();
    EXPECT_EQ(cv::platform::filesWritten() - written, 1u) << "the keys go to the store in one rewrite";
    EXPECT_EQ(unloads, 1);
    EXPECT_EQ(GetOpt("PosMain", ""), "120|64");
    EXPECT_EQ(GetOpt("scX", ""), "150");
    EXPECT_EQ(GetOpt("scY", ""), "75");
    EXPECT_EQ(GetOpt("ScaleOn", ""), "0");
    EXPECT_EQ(GetOpt("Trans", ""), "30");
    EXPECT_EQ(GetOpt("IndShow", ""), "0");
    EXPECT_EQ(GetOpt("IndPos", ""), "3");
    EXPECT_EQ(GetOpt("IndSize", ""), "5");
    EXPECT_FALSE(m.tray().isAdded());

    // The next start-up restores them.
    main.reset();
    auto& again = load();
    again.menu();
    EXPECT_EQ(again.stamp().pos(), QPoint(120, 64));
    EXPECT_TRUE(again.mnuIndSize[5]->isChecked());
    EXPECT_FLOAT_EQ(state.ind.Size, 42);
    EXPECT_EQ(state.ind.Pos, 3);
    EXPECT_FALSE(again.mnuInd->isChecked());
    EXPECT_FALSE(again.timerRunning());
}

// The display can go at any moment of the start-up (the stamp is on the
// screen before the tray icon and the client are up). Before the stored place
// is restored a save would put the stamp's first place over it, so nothing is
// saved; from then on the values loaded so far are.
TEST_F(MainWindowTest, ADisplayLostDuringTheStartUpSavesOnceThePlaceIsRestored) {
    SaveOpt("PosMain", "120|64");
    main = std::make_unique<cv::app::frmMain>(loop, state);
    main->SaveOnLostDisplay();
    EXPECT_EQ(GetOpt("PosMain", ""), "120|64") << "lost before the start-up began";
    EXPECT_EQ(GetOpt("IndShow", "absent"), "absent");
    main.reset();

    // The tray host is asked about right after the place is restored, when
    // the stamp is stored as hidden.
    SaveOpt("Show", "False");
    main = std::make_unique<cv::app::frmMain>(loop, state);
    main->setEndpointOverride("127.0.0.213");
    main->trayHostAvailable = [&] {
        main->SaveOnLostDisplay();
        return true;
    };
    main->Form_Load();
    EXPECT_EQ(GetOpt("PosMain", ""), "120|64");
    EXPECT_EQ(GetOpt("IndShow", ""), "1") << "the indicator's switch as loaded";
    EXPECT_EQ(GetOpt("scX", ""), "100");
    // The save ran once: a later exit saves nothing over it.
    SaveOpt("PosMain", "1|2");
    main->SaveOnLostDisplay();
    main->mnuExit_Click();
    EXPECT_EQ(GetOpt("PosMain", ""), "1|2");
}

TEST_F(MainWindowTest, EscOnTheStampEndsTheProgramAsExitDoes) {
    auto& m = load();
    m.stamp().move(33, 44);
    m.Form_KeyDown(65);
    EXPECT_EQ(unloads, 0);
    m.Form_KeyDown(27);
    EXPECT_EQ(unloads, 1);
    EXPECT_EQ(GetOpt("PosMain", ""), "33|44");
    m.mnuExit_Click();
    EXPECT_EQ(unloads, 1) << "the window unloads once";
}

TEST_F(MainWindowTest, TheStaleSignAppearsOneSecondAfter1020SecondsWithOneRedraw) {
    auto& m = load();
    m.ctlTemper().setValTime(loop.localNow().addSeconds(-1019));
    const int before = m.redrawCount();
    loop.advance(1000); // age 1020: not stale
    EXPECT_FALSE(state.ind.Stale);
    EXPECT_EQ(m.redrawCount(), before);
    loop.advance(1000); // age 1021: stale, one redraw
    EXPECT_TRUE(state.ind.Stale);
    EXPECT_EQ(m.redrawCount(), before + 1);
    loop.advance(3000);
    EXPECT_EQ(m.redrawCount(), before + 1) << "no redraw while the state stays";
}

TEST_F(MainWindowTest, TheStaleCheckWakesOnlyAtItsDeadlineAndCountsRealTimeWhateverTheClockSays) {
    auto& m = load();
    m.ctlTemper().BeginStop(); // only the stale check is left to wake the loop
    loop.advance(3000);        // past the start's wait for the first reply
    m.ctlTemper().setValTime(loop.localNow());
    loop.advance(0);
    const uint64_t before = loop.timersFired();
    loop.advance(1020 * 1000); // up to an age of 1020 s
    EXPECT_FALSE(state.ind.Stale);
    EXPECT_EQ(loop.timersFired(), before) << "the loop woke before the deadline";
    loop.advance(1000);
    EXPECT_TRUE(state.ind.Stale);
    EXPECT_EQ(loop.timersFired(), before + 1);
    // A clock set back does not make a reading that came 1021 s ago fresh.
    loop.setLocalTime(loop.localNow().addSeconds(-3600));
    loop.advance(0);
    EXPECT_TRUE(state.ind.Stale);

    // A fresh reading whose time stamp a clock set forward puts an hour back
    // is stale at once (its time is more than 1020 s past); the clock set
    // back again makes it fresh, since it came only now.
    m.ctlTemper().setValTime(loop.localNow());
    loop.advance(0);
    EXPECT_FALSE(state.ind.Stale);
    loop.setLocalTime(loop.localNow().addSeconds(3600));
    loop.advance(0);
    EXPECT_TRUE(state.ind.Stale);
    loop.setLocalTime(loop.localNow().addSeconds(-3600));
    loop.advance(0);
    EXPECT_FALSE(state.ind.Stale);
    const uint64_t quiet = loop.timersFired();
    loop.advance(600 * 1000);
    EXPECT_EQ(loop.timersFired(), quiet) << "a fresh reading wakes the loop for nothing";
}

TEST_F(MainWindowTest, TheIndicatorSwitchShowsOrRemovesTheMarkAtOnce) {
    SaveOpt("IndShow", "0");
    auto& m = load();
    m.menu();
    m.ctlTemper().setValTime(loop.localNow().addSeconds(-5000));
    loop.advance(3000);
    EXPECT_FALSE(state.ind.Stale) << "with the indicator off the timer does not run";
    m.mnuInd->setChecked(true);
    m.mnuInd_Click();
    EXPECT_TRUE(state.ind.Stale);
    EXPECT_TRUE(m.timerRunning());
    m.mnuInd->setChecked(false);
    m.mnuInd_Click();
    EXPECT_FALSE(state.ind.Stale);
    EXPECT_FALSE(m.timerRunning());
}

TEST_F(MainWindowTest, MenuCommandsSaveTheirKeysAtOnce) {
    auto& m = load();
    m.menu();
    m.mnuTop->setChecked(false);
    m.mnuTop_Click();
    EXPECT_EQ(GetOpt("WinTop", ""), "False");
    EXPECT_FALSE(m.stamp().isOnTop());

    m.mnuShow_Click();
    EXPECT_EQ(GetOpt("Show", ""), "False");
    EXPECT_FALSE(m.stamp().isVisible());
    EXPECT_EQ(m.mnuShow->text().toStdString(), "Показать");
    m.mnuShow_Click();
    EXPECT_EQ(GetOpt("Show", ""), "True");
    EXPECT_EQ(m.mnuShow->text().toStdString(), "Скрыть");

    m.ctlTemper().setValTemper(-12.04);
    m.mnuFormat_Click(8);
    EXPECT_EQ(GetOpt("TmprFrmt", ""), "8");
    EXPECT_EQ(m.Reading, -12.04);
    EXPECT_EQ(state.stamp.Text, "-12\u00B0C");
    m.SetMenu();
    EXPECT_TRUE(m.mnuFormat[8]->isChecked());
    EXPECT_FALSE(m.mnuFormat[6]->isChecked());
    EXPECT_EQ(m.mnuFormat[0]->text().toStdString(), "-12.0");
    EXPECT_EQ(m.mnuFormat[9]->text().toStdString(), "-12 \u00B0C");
}

TEST_F(MainWindowTest, TheTrayTogglesTheStampUnlessTheScaleDialogIsOpen) {
    auto& m = load();
    m.TrayMessage(0x201);
    EXPECT_FALSE(m.stamp().isVisible());
    EXPECT_EQ(GetOpt("Show", ""), "False");
    m.TrayMessage(0x201);
    EXPECT_TRUE(m.stamp().isVisible());
    m.dialogsState().SliderOpen = true;
    m.TrayMessage(0x201);
    EXPECT_TRUE(m.stamp().isVisible()) << "the open scale dialog keeps the stamp as it is";
    m.TrayMessage(0x205);
    EXPECT_EQ(menusShown, 1);
}

TEST_F(MainWindowTest, AReadingReachesTheStampTheTrayAndTheTooltip) {
    auto& m = load();
    m.ctlTemper().setValTemper(6.5);
    m.ctlTemper_TemperReceive(6.5, cv::DateTime::fromCivil(2018, 5, 7, 14, 5, 0));
    EXPECT_EQ(state.stamp.Text, "+7\u00B0");
    EXPECT_EQ(m.tray().tip(), "+6.5 \u00B0C\r\n7.05.2018 \u0432 14:05");
    EXPECT_FALSE(m.tray().icon().isNull());
}

// A hidden stamp comes back only through the tray icon; with no tray host it
// is shown at start (the stored choice stays for a desktop with a tray), and a
// second start's hand-over shows it too.
TEST_F(MainWindowTest, AHiddenStampIsShownWithoutATrayHostAndOnAHandOver) {
    SaveOpt("Prov", "0");
    SaveOpt("Show", "False");
    const struct {
        bool trayHost;
        bool visible;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trayHost ? "a tray host" : "no tray host");
        auto& m = load(c.trayHost);
        m.menu();
        EXPECT_EQ(m.stamp().isVisible(), c.visible);
        EXPECT_EQ(m.mnuShow->text(), QString::fromUtf8(c.visible ? "Скрыть" : "Показать"));
        EXPECT_EQ(GetOpt("Show", ""), "False");
        main.reset();
        SaveOpt("Show", "False");
    }
    auto& m = load(true);
    m.menu();
    ASSERT_FALSE(m.stamp().isVisible());
    m.HandOver();
    EXPECT_TRUE(m.stamp().isVisible());
    EXPECT_EQ(GetOpt("Show", ""), "True") << "shown as \"Показать\" shows it";
    m.HandOver();
    EXPECT_TRUE(m.stamp().isVisible()) << "a visible stamp is only raised";
}

// A tray host opens the menu itself (over D-Bus, or Qt on an XEmbed tray);
// the menu is brought up to date as it opens, as SetMenu does.
TEST_F(MainWindowTest, AMenuOpenedByTheTrayHostIsRefreshedAsItOpens) {
    auto& m = load();
    m.menu();
    state.FormatNumber = 3;
    m.Reading = -4.25;
    emit m.menu().aboutToShow();
    EXPECT_TRUE(m.mnuFormat[3]->isChecked());
    EXPECT_FALSE(m.mnuFormat[6]->isChecked());
    EXPECT_EQ(m.mnuFormat[0]->text().toStdString(), "-4.3");
    EXPECT_EQ(menusShown, 0) << "the host shows it; the program opens no menu of its own";
}

// The menu is made when first needed, showing the state of the commands used
// before it existed; a tray host that reads menus as soon as the icon is
// there has it from start-up, on the icon.
TEST_F(MainWindowTest, TheMenuIsMadeWhenFirstNeededAndShowsTheStateAsItStands) {
    auto& m = load(true);
    EXPECT_FALSE(m.menuMade());
    EXPECT_EQ(m.tray().systemTrayIcon()->contextMenu(), nullptr);
    m.mnuTop_Click();      // "Впереди" off
    m.mnuInd_Click();      // the indicator switched (stored as on: off now)
    m.mnuIndPos_Click(4);
    m.mnuIndSize_Click(2);
    m.mnuFormat_Click(8);
    m.mnuShow_Click();     // hidden
    EXPECT_FALSE(m.menuMade());
    EXPECT_EQ(GetOpt("WinTop", ""), "False");
    EXPECT_FLOAT_EQ(state.ind.Size, 23);
    EXPECT_FALSE(m.timerRunning());

    m.SetMenu();
    ASSERT_TRUE(m.menuMade());
    EXPECT_EQ(menusShown, 1);
    EXPECT_EQ(m.tray().systemTrayIcon()->contextMenu(), &m.menu());
    EXPECT_FALSE(m.mnuTop->isChecked());
    EXPECT_FALSE(m.mnuInd->isChecked());
    ASSERT_EQ(m.mnuIndPos.size(), 6u);
    ASSERT_EQ(m.mnuIndSize.size(), 6u);
    ASSERT_EQ(m.mnuFormat.size(), 10u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m.mnuIndPos[i]->isChecked(), i == 4) << i;
        EXPECT_EQ(m.mnuIndSize[i]->isChecked(), i == 2) << i;
    }
    EXPECT_EQ(m.mnuIndPos[4]->text().toStdString(), "Центр-Сверху");
    EXPECT_EQ(m.mnuIndSize[2]->text().toStdString(), "23");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(m.mnuFormat[i]->isChecked(), i == 8) << i;
    EXPECT_EQ(m.mnuShow->text().toStdString(), "Показать");

    // Once made, the items carry the ticks again.
    m.mnuTop->trigger();
    EXPECT_EQ(GetOpt("WinTop", ""), "True");
    m.mnuInd->trigger();
    EXPECT_TRUE(m.timerRunning());
    m.mnuIndSize[5]->trigger();
    EXPECT_FLOAT_EQ(state.ind.Size, 42);
    EXPECT_FALSE(m.mnuIndSize[2]->isChecked());

    main.reset();
    menuReader = true;
    auto& read = load(true);
    ASSERT_TRUE(read.menuMade());
    EXPECT_EQ(read.tray().systemTrayIcon()->contextMenu(), &read.menu());
    EXPECT_TRUE(read.mnuTop->isChecked());
    EXPECT_TRUE(read.mnuIndSize[5]->isChecked());
}

TEST_F(MainWindowTest, AReadingThatIsNotANumberStillShowsOnEveryDisplay) {
    ASSERT_TRUE(cv::RegSetString(cv::RegRoot::CurrentUser, "Software\\CtlTemper", "Temper", "1"));
    ASSERT_TRUE(cv::RegSetString(cv::RegRoot::CurrentUser, "Software\\CtlTemper", "Time", "07.05.2018 14:05:00"));
    auto& m = load();
    ASSERT_TRUE(m.loaded());
    m.ctlTemper_TemperReceive(std::nan(""), cv::DateTime::fromCivil(2018, 5, 7, 14, 5, 0));
    EXPECT_EQ(state.stamp.Text, "?\u00B0");
    EXPECT_EQ(m.tray().tip(), "? \u00B0C\r\n7.05.2018 \u0432 14:05");
    // A command's redraw and a format change go through the same text.
    m.txtMsg().setText("C=255");
    m.Reading = std::nan("");
    m.DrawTemper(false);
    EXPECT_EQ(state.stamp.Text, "?\u00B0");
}

TEST_F(MainWindowTest, TheStoredFormatIsTheNumericValueOfItsText) {
    struct Case {
        const char* stored;
        int16_t format;
        const char* text; // of a reading of 6.5
    };
    const Case cases[] = {
        {"12", 12, "+7"}, {"-1", -1, "+6.5"}, {"7x", 7, "+7 \u00B0"}, {"3", 3, "+6.5\u00B0C"}, {"6.5", 6, "+7\u00B0"},
    };
    for (const auto& c : cases) {
        SaveOpt("TmprFrmt", c.stored);
        auto& m = load();
        EXPECT_EQ(state.FormatNumber, c.format) << c.stored;
        m.ctlTemper().setValTemper(6.5);
        m.ctlTemper_TemperReceive(6.5, cv::DateTime::fromCivil(2018, 5, 7, 14, 5, 0));
        EXPECT_EQ(state.stamp.Text, c.text) << c.stored;
        main.reset();
    }
}

// An icon made while no StatusNotifierItem host was registered speaks XEmbed
// only: once a host is there, and only then, it leaves the XEmbed tray and is
// handed over, with its picture and tooltip, to an item of the program's own
// on the bus, which a restarted watcher gets again; an icon that was over the
// bus from the start is only put back for a new watcher.
namespace {

struct RecordingSink : cv::render::TrayItemSink {
    struct Log {
        int shows = 0, registrations = 0, hides = 0;
        QString tip;
        bool icon = false;
    };
    explicit RecordingSink(Log& log) : log(log) {}
    void show(const QIcon& i, const QString& t, bool all) override {
        ++log.shows;
        log.registrations += all ? 1 : 0;
        log.tip = t;
        log.icon = !i.isNull();
    }
    void hide() override { ++log.hides; }
    Log& log;
};

} // namespace

TEST_F(MainWindowTest, AStatusNotifierHostThatComesLaterGetsTheIconHandedOverOnce) {
    using Event = cv::app::TrayHostWatcher::Event;
    RecordingSink::Log log;
    int made = 0;
    overBus = false;
    auto& m = load(true);
    m.makeBusTrayItem = [&] {
        ++made;
        return std::make_unique<RecordingSink>(log);
    };
    QSystemTrayIcon* const xembed = m.tray().systemTrayIcon();
    ASSERT_NE(xembed, nullptr);

    m.TrayHostCame(Event::WatcherCame); // a watcher still waiting for its host
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(m.tray().handedOver());

    overBus = true;
    m.TrayHostCame(Event::HostRegistered);
    ASSERT_EQ(made, 1);
    EXPECT_TRUE(m.tray().handedOver());
    EXPECT_FALSE(xembed->isVisible()) << "off the XEmbed tray: one icon on a host that speaks both";
    EXPECT_EQ(log.registrations, 1);
    EXPECT_TRUE(log.icon);
    EXPECT_EQ(log.tip, xembed->toolTip());

    m.TrayHostCame(Event::HostRegistered); // another host: the watcher has the item
    EXPECT_EQ(log.registrations, 1);
    m.TrayHostCame(Event::WatcherCame); // a restarted panel's watcher
    EXPECT_EQ(log.registrations, 2);
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(xembed->isVisible());

    m.mnuExit_Click();
    EXPECT_EQ(log.hides, 1) << "the item leaves the bus with the program";
}

TEST_F(MainWindowTest, AnIconOverTheBusFromTheStartIsOnlyPutBackForANewWatcher) {
    using Event = cv::app::TrayHostWatcher::Event;
    int made = 0;
    auto& m = load(true);
    m.makeBusTrayItem = [&]() -> std::unique_ptr<cv::render::TrayItemSink> {
        ++made;
        return nullptr;
    };
    m.TrayHostCame(Event::HostRegistered);
    m.TrayHostCame(Event::WatcherCame);
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(m.tray().handedOver());
    ASSERT_TRUE(m.menuMade()) << "a new watcher's hosts read the menu at once";
}
