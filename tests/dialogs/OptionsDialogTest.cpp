// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeHost.h"

#include "base/NumberText.h"
#include "dialogs/frmOptions.h"
#include "platform/desktop/Autostart.h"
#include "platform/desktop/ColorDialog.h"
#include "platform/desktop/DragWindow.h"
#include "settings/AppSettings.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace cv::test {
namespace {

using dialogs::frmOptions;

// Opens the options dialog on a FakeHost and a ProgramState, works its controls and checks what
// reaches the host, the state, the stored options and the autostart entry. SetUp opens one dialog;
// a test that needs other starting values changes host or state and calls open() again, because
// loading reads them. Changes to the correction and the tray look apply at once, after which
// press(0) takes them back and press(1) keeps and stores them. A scroll bar value v stands for a
// correction of (-v - 101) / 10 degrees.
class OptionsDialog : public testing::Test {
protected:
    void SetUp() override {
        state.paths.AppDir = "/opt/My Calorvane/";
        state.tray = TraySettings{};
        // Stands in for the colour dialog. It notes the first custom colour it was handed and then
        // overwrites it, so a second call shows whether the array was kept in between. With no
        // chooserAnswer it returns an empty optional, which is a cancel.
        platform::setColorChooser([this](int32_t initial, QWidget*, platform::CustomColors& custom) {
            ++chooserCalls;
            seenCustom0 = custom[0];
            custom[0] = 0x123456;
            if (chooserAnswer) return std::optional<int32_t>(*chooserAnswer);
            (void)initial;
            return std::optional<int32_t>();
        });
        open();
    }
    void TearDown() override {
        // The chooser captures this fixture and must not outlive it.
        platform::setColorChooser({});
        // The separator is shared by the whole process; CorrectionLabel sets a comma, which later
        // tests must not inherit.
        setDecimalSeparator('.');
    }

    // A fresh dialog, as each opening from the menu gets.
    void open() {
        // The new dialog is built before the assignment destroys the old one. Host, state and
        // dialogs carry over, so whatever a test set in them is what Form_Load sees.
        dlg = std::make_unique<frmOptions>(host, state, dialogs);
        dlg->setProgramCommand("calorvane", {});
        dlg->Form_Load();
    }
    // Index 0 is Cancel and 1 is OK.
    void press(int index) { dlg->chkOkCancel[index]->click(); }
    // The fallback text tells a key that was never stored from one stored as "0" or as empty text.
    std::string stored(const char* key) { return GetOpt(key, "<absent>"); }

    ScopedConfigHome home;
    FakeHost host;
    ProgramState state;
    dialogs::DialogsState dialogs;
    // Declared after home, host, state and dialogs, and therefore destroyed before them.
    std::unique_ptr<frmOptions> dlg;
    int chooserCalls = 0;
    // Starts at -1 because the real custom colours start at 0, so an untouched value cannot pass
    // for a seen one.
    int32_t seenCustom0 = -1;
    std::optional<int32_t> chooserAnswer;
};

TEST_F(OptionsDialog, HasItsControlsCaptionsAndRanges) {
    EXPECT_TRUE(dlg->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(dlg->isModal());
    // 201 positions, a tenth of a degree apart: -201 is +10.0, -101 is 0.0 and -1 is -10.0. The
    // bar's smaller values are the higher corrections.
    EXPECT_EQ(dlg->scrlT->minimum(), -201);
    EXPECT_EQ(dlg->scrlT->maximum(), -1);
    EXPECT_EQ(dlg->scrlT->singleStep(), 1);
    EXPECT_EQ(dlg->scrlT->pageStep(), 5);
    EXPECT_EQ(dlg->lblTCor->toolTip().toStdString(), "Коррекция температуры от -10 до +10 °C");
    EXPECT_EQ(dlg->chkVer->text().toStdString(), "Версия");
    EXPECT_EQ(dlg->chkVer->toolTip().toStdString(), "Вкл/Выкл проверку новой верии термометра");
    EXPECT_EQ(dlg->chkAutoRun->text().toStdString(), "Автозапуск");
    EXPECT_EQ(dlg->optIconTray[0]->text().toStdString(), "Классический");
    EXPECT_EQ(dlg->optIconTray[1]->text().toStdString(), "Цифровой");
    EXPECT_EQ(dlg->chkOkCancel[1]->text().toStdString(), "Ввод");
    EXPECT_EQ(dlg->chkOkCancel[0]->text().toStdString(), "Отмена");
    EXPECT_EQ(dlg->fram[0]->title().toStdString(), "Настройки программы");
    EXPECT_TRUE(dlg->fram[0]->font().bold());
    EXPECT_TRUE(dlg->cmbProv->font().bold());
    EXPECT_EQ(dlg->cmbProv->toolTip().toStdString(), "Выбор провайдера сети получения температуры");
}

TEST_F(OptionsDialog, ListsTheProvidersAndSelectsTheCurrentOne) {
    ASSERT_EQ(dlg->cmbProv->count(), 2);
    EXPECT_EQ(dlg->cmbProv->itemText(0).toStdString(), "Интернет");
    EXPECT_EQ(dlg->cmbProv->currentIndex(), 1);
    EXPECT_EQ(host.prov, 1);
    // Loading passes through provider 0 before it settles on 1. FakeHost takes over each value at
    // once, so the final value has to be checked as well as the sequence.
    EXPECT_EQ(host.provSets, (std::vector<int32_t>{0, 1, 1}));
}

// A bar position with the label text and the correction it must give. For -116 that is 116 - 101 =
// 15 tenths, so "1.5" and 1.5.
struct CorrectionCase {
    const char* name;
    int value;
    const char* label;
    double correction;
};

// Uses WithParamInterface because OptionsDialog already derives from testing::Test, which
// TestWithParam would bring in a second time.
class CorrectionLabel : public OptionsDialog, public testing::WithParamInterface<CorrectionCase> {};

TEST_P(CorrectionLabel, ShowsThePointAlsoUnderACommaLocaleAndAppliesTheCorrectionLive) {
    setDecimalSeparator(',');
    const CorrectionCase& c = GetParam();
    // Forgets readings from the opening, so that only the bar's movement can satisfy the check
    // below.
    host.receives = 0;
    dlg->scrlT->setValue(c.value);
    if (c.value == -101) { // the design value: move away and back, so that the bar changes
        // Setting a Qt scroll bar to the value it already has emits no change, so nothing would be
        // applied.
        dlg->scrlT->setValue(-100);
        dlg->scrlT->setValue(-101);
    }
    EXPECT_EQ(dlg->lblTCor->text().toStdString(), c.label);
    EXPECT_DOUBLE_EQ(host.cor, c.correction);
    EXPECT_GE(host.receives, 1);
    // The host is handed the raw reading plus the correction: with 1.5 that is -3.46 + 1.5 =
    // -1.96.
    EXPECT_DOUBLE_EQ(host.lastReceived, host.temper + c.correction);
}

INSTANTIATE_TEST_SUITE_P(Values, CorrectionLabel,
                         testing::Values(CorrectionCase{"Top", -201, "10.0", 10.0},
                                         CorrectionCase{"Middle", -101, "0.0", 0.0},
                                         CorrectionCase{"Bottom", -1, "-10.0", -10.0},
                                         CorrectionCase{"OneStepUp", -102, "0.1", 0.1},
                                         CorrectionCase{"Fraction", -116, "1.5", 1.5},
                                         CorrectionCase{"Negative", -78, "-2.3", -2.3}),
                         [](const testing::TestParamInfo<CorrectionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(OptionsDialog, TheUpArrowRaisesTheCorrectionByATenth) {
    dlg->show();
    dlg->scrlT->setFocus();
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    // One single step up takes the bar from -101 to -102, which is +0.1. sendEvent delivers the
    // key directly, without waiting for an event loop.
    QApplication::sendEvent(dlg->scrlT, &up);
    EXPECT_EQ(dlg->lblTCor->text().toStdString(), "0.1");
    QKeyEvent pageUp(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    // A page is five steps: -102 becomes -107, and 107 - 101 = 6 tenths.
    QApplication::sendEvent(dlg->scrlT, &pageUp);
    EXPECT_EQ(dlg->lblTCor->text().toStdString(), "0.6");
    EXPECT_DOUBLE_EQ(host.cor, 0.6);
}

TEST_F(OptionsDialog, OpeningShowsTheCorrectionWithoutApplyingIt) {
    host.cor = 0.05; // -101.5 on the bar: halves go to the even step
    host.corSets.clear();
    host.receives = 0;
    open();
    EXPECT_EQ(dlg->scrlT->value(), -102);
    EXPECT_EQ(dlg->lblTCor->text().toStdString(), "0.1");
    // Opening must not write the rounded value back, or merely looking at the dialog would turn
    // 0.05 into 0.1.
    EXPECT_TRUE(host.corSets.empty());
    EXPECT_EQ(host.receives, 0);

    host.cor = 25; // beyond the bar (an edited cache) shows at its end
    open();
    // A correction of 25 would be -351, which the bar limits to its minimum of -201. The host
    // keeps its 25 as long as the bar is not moved.
    EXPECT_EQ(dlg->scrlT->value(), -201);
    EXPECT_EQ(dlg->lblTCor->text().toStdString(), "10.0");
    EXPECT_DOUBLE_EQ(host.cor, 25);
}

TEST_F(OptionsDialog, CancelRestoresTheCorrectionAndTheTrayLook) {
    host.cor = 1.0;
    // Opened again after host.cor was set, because the value found at loading is the one that
    // Cancel returns to.
    open();
    // A copy, since the live changes below alter state.tray itself.
    const TraySettings before = state.tray;
    dlg->scrlT->setValue(-131); // +3.0
    EXPECT_DOUBLE_EQ(host.cor, 3.0);
    chooserAnswer = 0x00FF00;
    dlg->picTIconColor_Click(2);
    EXPECT_EQ(state.tray.TrCol[2], 0x00FF00);
    dlg->chkFontBold->setChecked(true);
    dlg->optIconTray[0]->setChecked(true);
    EXPECT_FALSE(state.tray.TrCif);
    EXPECT_TRUE(state.tray.TrBold);

    // Counts only what Cancel does from here on; moving the bar has already sent readings.
    host.receives = 0;
    press(0);
    EXPECT_DOUBLE_EQ(host.cor, 1.0);
    EXPECT_EQ(state.tray.TrCol, before.TrCol);
    EXPECT_EQ(state.tray.TrBold, before.TrBold);
    EXPECT_EQ(state.tray.TrCif, before.TrCif);
    EXPECT_EQ(state.tray.TrTrans, before.TrTrans);
    // The stamp and the tray show the reading with the restored correction.
    EXPECT_EQ(host.receives, 1);
    EXPECT_DOUBLE_EQ(host.lastReceived, host.temper + 1.0);
    // Nothing but the position is stored, and the button pops back up.
    EXPECT_EQ(stored("TrCol2"), "<absent>");
    EXPECT_EQ(stored("Prov"), "<absent>");
    EXPECT_EQ(stored("ARun"), "<absent>");
    EXPECT_NE(stored("PosOpt"), "<absent>");
    EXPECT_FALSE(dlg->chkOkCancel[0]->isChecked());
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(OptionsDialog, ShowingAnOpenDialogOnlyBringsItUp) {
    host.cor = 1.0;
    // Show also loads the dialog when it is closed, unlike the plain Qt show() used in other
    // tests, which only makes it visible.
    dlg->Show();
    dlg->scrlT->setValue(-131); // +3.0
    // Loading again here would take the unsaved 3.0 as the value to return to, and the Cancel
    // below would no longer bring back 1.0.
    dlg->Show();
    EXPECT_EQ(dlg->lblTCor->text().toStdString(), "3.0");
    press(0);
    EXPECT_DOUBLE_EQ(host.cor, 1.0);
    // Once closed, showing it loads it afresh.
    host.cor = 2.0;
    dlg->Show();
    EXPECT_EQ(dlg->lblTCor->text().toStdString(), "2.0");
    press(0);
}

TEST_F(OptionsDialog, OkKeepsAndStoresEverything) {
    dlg->cmbProv->setCurrentIndex(0);
    dlg->chkVer->setChecked(false);
    dlg->chkFontBold->setChecked(true);
    dlg->chkTransparent->setChecked(false);
    // The mask leaves the low 24 bits of -1, 0xFFFFFF, which is stored below as the decimal
    // 16777215.
    chooserAnswer = -1 & 0xFFFFFF; // white
    dlg->picTIconColor_Click(1);
    dlg->scrlT->setValue(-96); // -0.5
    // Drops the calls made by loading and by the selection above, so that the one left is made by
    // OK.
    host.provSets.clear();

    press(1);
    EXPECT_EQ(state.ProvSel, 0);
    EXPECT_EQ(host.provSets, (std::vector<int32_t>{0}));
    EXPECT_FALSE(state.VerChk);
    EXPECT_DOUBLE_EQ(host.cor, -0.5);
    EXPECT_EQ(stored("Prov"), "0");
    EXPECT_EQ(stored("VerChk"), "0");
    EXPECT_EQ(stored("TrCif"), "1");
    EXPECT_EQ(stored("TrBold"), "1");
    EXPECT_EQ(stored("TrTrans"), "0");
    // Colours are stored as decimal numbers. Only TrCol1 was chosen here; the other three are the
    // untouched defaults, stored all the same.
    EXPECT_EQ(stored("TrCol0"), "255");
    EXPECT_EQ(stored("TrCol1"), "16777215");
    EXPECT_EQ(stored("TrCol2"), "16711680");
    EXPECT_EQ(stored("TrCol3"), "65535");
    EXPECT_EQ(stored("ARun"), "0");
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(OptionsDialog, OnTheFirstRunCancelStoresToo) {
    // Has to be set before the dialog is opened again and closed.
    state.FirstRun = true;
    open();
    dlg->chkFontBold->setChecked(true);
    dlg->scrlT->setValue(-111); // +1.0
    // On a first run Cancel works like OK: the bold font and the +1.0 stay in force and are
    // stored, and the flag is cleared so that the next Cancel is an ordinary one.
    press(0);
    EXPECT_FALSE(state.FirstRun);
    EXPECT_EQ(stored("Prov"), "1");
    EXPECT_EQ(stored("TrBold"), "1");
    EXPECT_EQ(stored("TrCol0"), "255");
    EXPECT_EQ(stored("ARun"), "0");
    EXPECT_TRUE(state.tray.TrBold);
    EXPECT_DOUBLE_EQ(host.cor, 1.0);
}

TEST_F(OptionsDialog, TheClassicViewGreysTransparentAndBold) {
    // Set in the state before loading, so this checks that the greying also happens at opening and
    // not just on a click.
    state.tray.TrCif = false;
    open();
    EXPECT_TRUE(dlg->optIconTray[0]->isChecked());
    EXPECT_FALSE(dlg->chkTransparent->isEnabled());
    EXPECT_FALSE(dlg->chkFontBold->isEnabled());

    // Taken after opening, so that redraws made by loading do not count.
    const int draws = host.trayDraws;
    dlg->optIconTray[1]->click();
    EXPECT_TRUE(state.tray.TrCif);
    EXPECT_TRUE(dlg->chkTransparent->isEnabled());
    EXPECT_TRUE(dlg->chkFontBold->isEnabled());
    EXPECT_GT(host.trayDraws, draws);
}

TEST_F(OptionsDialog, EachTraySettingRedrawsTheTrayAtOnce) {
    // The exact steps of one below show that a click causes a single redraw, not merely at least
    // one.
    int draws = host.trayDraws;
    dlg->chkFontBold->click();
    EXPECT_EQ(host.trayDraws, draws + 1);
    EXPECT_TRUE(state.tray.TrBold);
    dlg->chkTransparent->click();
    EXPECT_EQ(host.trayDraws, draws + 2);
    EXPECT_FALSE(state.tray.TrTrans);
}

TEST_F(OptionsDialog, TheColourChooserKeepsItsCustomColoursAndACancelLeavesTheColour) {
    const int draws = host.trayDraws;
    // chooserAnswer is still unset, so the chooser reports a cancel: the state, the colour field
    // and the redraw count all stay as they were.
    dlg->picTIconColor_Click(0); // cancelled
    EXPECT_EQ(chooserCalls, 1);
    EXPECT_EQ(seenCustom0, 0);
    EXPECT_EQ(state.tray.TrCol[0], 255);
    EXPECT_EQ(dlg->picTIconColor[0]->color(), 255);
    EXPECT_EQ(host.trayDraws, draws);

    // Choosing the colour already in use must not cause a redraw either.
    chooserAnswer = 255; // the same colour: nothing changes
    dlg->picTIconColor_Click(0);
    EXPECT_EQ(host.trayDraws, draws);
    EXPECT_EQ(seenCustom0, 0x123456); // kept from the first use

    chooserAnswer = 0x0000FF00;
    dlg->picTIconColor_Click(3);
    EXPECT_EQ(dlg->picTIconColor[3]->color(), 0xFF00);
    EXPECT_EQ(state.tray.TrCol[3], 0xFF00);
    EXPECT_EQ(host.trayDraws, draws + 1);
}

TEST_F(OptionsDialog, EscActsAsCancelAndEnterAsOk) {
    dlg->show();
    dlg->scrlT->setValue(-121); // +2.0
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to the combo box and not to the dialog, because Esc has to work whichever control has
    // the focus.
    QApplication::sendEvent(dlg->cmbProv, &esc);
    EXPECT_DOUBLE_EQ(host.cor, 0.0);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(stored("Prov"), "<absent>");

    // Esc has closed the dialog, so a fresh one is needed to see Enter keep the same +2.0.
    open();
    dlg->show();
    dlg->scrlT->setValue(-121);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The check box receives the key, but the dialog must still take it as OK.
    QApplication::sendEvent(dlg->chkVer, &enter);
    EXPECT_DOUBLE_EQ(host.cor, 2.0);
    EXPECT_EQ(stored("Prov"), "1");
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(OptionsDialog, ClosingByTheWindowSystemTakesTheChangesBackAsCancel) {
    dlg->show();
    dlg->scrlT->setValue(-121);
    // Goes through the close event and neither button, yet the correction has to return to 0.0 and
    // the position has to be stored.
    dlg->close();
    EXPECT_DOUBLE_EQ(host.cor, 0.0);
    EXPECT_EQ(stored("Prov"), "<absent>");
    EXPECT_NE(stored("PosOpt"), "<absent>");
}

TEST_F(OptionsDialog, ItsPositionIsStoredAtClosingAndRestoredAtOpening) {
    dlg->move(120, 87);
    press(1);
    // The stored form is x, a bar and y.
    EXPECT_EQ(stored("PosOpt"), "120|87");
    open();
    EXPECT_EQ(dlg->pos(), QPoint(120, 87));
}

TEST_F(OptionsDialog, PressingOnTheFormOrAFrameDragsTheDialog) {
    std::vector<QWidget*> dragged;
    // Records the widget to be dragged in place of a real window move. The hook refers to the
    // local vector, so it is removed before the test ends.
    platform::setDragWindowHook([&](QWidget* w) {
        dragged.push_back(w);
        return true;
    });
    dlg->show();
    const QPointF at(3, 3);
    // The event needs the point in both systems: local to the widget pressed, and global as mapped
    // from it.
    QMouseEvent onFrame(QEvent::MouseButtonPress, at, dlg->fram[4]->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg->fram[4], &onFrame);
    QMouseEvent onForm(QEvent::MouseButtonPress, at, dlg->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &onForm);
    platform::setDragWindowHook({});
    // Both presses name the dialog: dragging by a frame must move the window and not the frame.
    EXPECT_EQ(dragged, (std::vector<QWidget*>{dlg.get(), dlg.get()}));
}

// Start with the system.
class AutoRun : public OptionsDialog {
protected:
    // The expected command: the program's name in the AppDir that SetUp put into the state, as one
    // argument in spite of the space.
    std::vector<std::string> runLine() const { return {"/opt/My Calorvane/calorvane"}; }
    // Sets the tick and closes the dialog, by OK unless told otherwise. A test that needs the
    // dialog afterwards calls open() again.
    void answer(bool tick, int button = 1) {
        dlg->chkAutoRun->setChecked(tick);
        press(button);
    }
};

TEST_F(AutoRun, TickingWritesTheEntryWithTheRunLine) {
    answer(true);
    EXPECT_EQ(dlg->RunLine(), runLine());
    EXPECT_EQ(platform::readAutostartCommand(), runLine());
    EXPECT_TRUE(state.AutoRun);
    EXPECT_EQ(stored("ARun"), "1");
    // A fresh dialog has to show the tick again.
    open();
    EXPECT_TRUE(dlg->chkAutoRun->isChecked());
}

TEST_F(AutoRun, TheRunLineCarriesTheProgramsArguments) {
    // Set on the dialog that is already open, because open() resets the command to one without
    // arguments. The folder given here does not reach the entry: AppDir supplies the folder, and
    // only the file name and the arguments are taken over.
    dlg->setProgramCommand("./build/program/calorvane", {"--x", "a b"});
    answer(true);
    EXPECT_EQ(platform::readAutostartCommand(),
              (std::vector<std::string>{"/opt/My Calorvane/calorvane", "--x", "a b"}));
}

TEST_F(AutoRun, UntickingDeletesOnlyAnEntryThatIsStillOurs) {
    // The entry and the flag are set up by hand, as if an earlier session had ticked the box.
    ASSERT_TRUE(platform::writeAutostartEntry(runLine()));
    state.AutoRun = true;
    open();
    answer(false);
    EXPECT_FALSE(platform::readAutostartCommand().has_value());
    EXPECT_FALSE(std::filesystem::exists(platform::autostartEntryPath()));
    EXPECT_EQ(stored("ARun"), "0");

    const std::vector<std::string> foreign{"/elsewhere/calorvane"};
    ASSERT_TRUE(platform::writeAutostartEntry(foreign));
    open();
    // The command differs from the run line, so the file stays, but the user's answer is still
    // recorded as off.
    answer(false);
    EXPECT_EQ(platform::readAutostartCommand(), foreign);
    EXPECT_FALSE(state.AutoRun);
    EXPECT_EQ(stored("ARun"), "0");
}

TEST_F(AutoRun, TickingOverwritesAForeignEntry) {
    ASSERT_TRUE(platform::writeAutostartEntry({"/elsewhere/calorvane"}));
    answer(true);
    EXPECT_EQ(platform::readAutostartCommand(), runLine());
    EXPECT_EQ(stored("ARun"), "1");
}

// Installed, the entry names the launcher in <prefix>/bin; an entry of an
// earlier version, naming the program in its folder, still counts as ours.
TEST_F(AutoRun, AnInstalledProgramsEntryNamesItsLauncher) {
    TempDir prefix;
    // The program itself is not created: the shape of AppDir and a launcher that may be run are
    // enough for the launcher to be chosen.
    std::filesystem::create_directories(prefix.path() + "/lib/calorvane");
    std::filesystem::create_directories(prefix.path() + "/bin");
    const std::string launcher = prefix.path() + "/bin/calorvane";
    writeFile(launcher, "#!/bin/sh\n");
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
    state.paths.AppDir = prefix.path() + "/lib/calorvane/";
    open();
    answer(true);
    EXPECT_EQ(platform::readAutostartCommand(), (std::vector<std::string>{launcher}));
    EXPECT_EQ(stored("ARun"), "1");

    // The entry names the program directly, which is not the run line any more. Unticking must
    // recognise this form too, or the entry would be left behind and still start the program.
    ASSERT_TRUE(platform::writeAutostartEntry({prefix.path() + "/lib/calorvane/calorvane"}));
    open();
    answer(false);
    EXPECT_FALSE(std::filesystem::exists(platform::autostartEntryPath()));
    EXPECT_EQ(stored("ARun"), "0");

    // Ticked again over the older entry, the entry is written afresh.
    ASSERT_TRUE(platform::writeAutostartEntry({prefix.path() + "/lib/calorvane/calorvane"}));
    open();
    answer(true);
    EXPECT_EQ(platform::readAutostartCommand(), (std::vector<std::string>{launcher}));
}

TEST_F(AutoRun, CancelLeavesTheEntryAlone) {
    // Ticks the box and then cancels: neither the entry nor the option may be written, since the
    // tick takes effect only with OK.
    answer(true, 0);
    EXPECT_FALSE(platform::readAutostartCommand().has_value());
    EXPECT_EQ(stored("ARun"), "<absent>");
}

TEST_F(AutoRun, ARefusedWriteLeavesARunAtZero) {
    // A plain file takes the folder's place, so the entry cannot be written.
    writeFile(home.path() + "/autostart", "a file where the folder belongs");
    answer(true);
    // The state follows what was achieved and not what was ticked; otherwise the next opening
    // would show an autostart that does not exist.
    EXPECT_FALSE(state.AutoRun);
    EXPECT_EQ(stored("ARun"), "0");
    open();
    EXPECT_FALSE(dlg->chkAutoRun->isChecked());
}

} // namespace
} // namespace cv::test
