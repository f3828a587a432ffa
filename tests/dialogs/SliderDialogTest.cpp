// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeHost.h"

#include "dialogs/ModalRunner.h"
#include "dialogs/frmSlider.h"
#include "settings/AppSettings.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace cv::test {
namespace {

using dialogs::frmSlider;

// Drives a real frmSlider against a fake host and checks what its controls do to the program
// state, the stored options and the number of stamp redraws. The modal runner only shows the
// dialog and returns, so after openFrom a test goes on with the dialog open and works its controls
// directly. Options and state a test wants loaded must be set before openFrom, since the values
// are read at opening, not when SetUp builds the dialog. Closing or destroying the open dialog
// writes the keys back, which stored() then reads. The dialog is declared last because it uses the
// members above it and must be destroyed before them.
class SliderDialog : public testing::Test {
protected:
    void SetUp() override {
        state.stamp.ScaleX = 100;
        state.stamp.ScaleY = 100;
        state.stamp.ScaleOn = true;
        state.Trans = 0;
        state.TransOn = true;
        // The modal loop would wait for the user; the test is the user.
        dialogs::setModalRunner([this](QDialog& d) {
            // Counts the openings, so a test can tell that ShowModal went through the runner.
            ++modalRuns;
            d.show();
            return 0;
        });
        dlg = std::make_unique<frmSlider>(host, state, dialogs);
    }
    void TearDown() override {
        // Needs a dialog to exist: a test that destroys it has to build another before it ends.
        if (dlg->isVisible()) dlg->close();
        // The runner captured this fixture, so it must not stay installed once the fixture is
        // gone.
        dialogs::setModalRunner({});
    }
    void openFrom(int16_t focus) {
        // Read while the dialog opens: 0 puts the focus on the transparency slider, 1 on the first
        // scale slider.
        dialogs.SliderFocus = focus;
        dlg->ShowModal();
    }
    void clickOn(QWidget* w) {
        // A press without a release is enough for the labels to react.
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // The fallback text tells a key that was never written from one stored as "0".
    std::string stored(const char* key) { return GetOpt(key, "<absent>"); }

    ScopedConfigHome home;
    FakeHost host;
    ProgramState state;
    dialogs::DialogsState dialogs;
    std::unique_ptr<frmSlider> dlg;
    int modalRuns = 0;
};

TEST_F(SliderDialog, HasItsCaptionsRangesAndTooltips) {
    openFrom(0);
    EXPECT_EQ(modalRuns, 1);
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Регулирование: клавиши стрелок, PgUp, PgDn");
    EXPECT_EQ(dlg->framTrans->title().toStdString(), "Прозрачность %  (0-82)");
    EXPECT_EQ(dlg->framScale->title().toStdString(), "Масштаб % (25-300)");
    // The slider counts alpha steps while the caption gives percent: 210 of 255 is 82.35, shown as
    // 82.
    EXPECT_EQ(dlg->scrlTrans->maximum(), 210);
    EXPECT_EQ(dlg->scrlTrans->pageStep(), 10);
    EXPECT_EQ(dlg->scrlScale[1]->minimum(), 25);
    EXPECT_EQ(dlg->scrlScale[1]->maximum(), 300);
    EXPECT_EQ(dlg->chkScaleSinc->text().toStdString(), "Ш+В");
    EXPECT_EQ(dlg->lblScale[0]->toolTip().toStdString(), "Клик мыши устанавливает значение по умолчанию");
    EXPECT_EQ(dlg->lblScale[1]->toolTip(), dlg->lblTrans->toolTip());
    EXPECT_EQ(dlg->chkScaleAutoOff->toolTip().toStdString(),
              "Автоматически отключает масштабирование при смене шаблона");
}

TEST_F(SliderDialog, Slider210Shows82AndGivesTheStampAlpha45) {
    openFrom(0);
    // Counting starts after the opening, so only the slider's own redraws are seen.
    host.stampDraws = 0;
    dlg->scrlTrans->setValue(210);
    EXPECT_EQ(dlg->lblTrans->text().toStdString(), "82");
    EXPECT_EQ(state.Trans, 210);
    // Works out the alpha from the state alone, 255 - 210 = 45; SliderWithRenderer checks the
    // value the renderer passes on.
    EXPECT_EQ(255 - (state.TransOn ? state.Trans : 0), 45);
    EXPECT_EQ(host.stampDraws, 1);

    // A click on the label brings it back to 0: opaque.
    clickOn(dlg->lblTrans);
    EXPECT_EQ(dlg->scrlTrans->value(), 0);
    EXPECT_EQ(dlg->lblTrans->text().toStdString(), "0");
    EXPECT_EQ(state.Trans, 0);
    // The count runs on from the slider move: one redraw for that, one for the click.
    EXPECT_EQ(host.stampDraws, 2);
}

TEST_F(SliderDialog, TheTransparencyAndScaleSwitchesRedrawAndTheAutoOffDoesNot) {
    openFrom(0);
    host.stampDraws = 0;
    dlg->chkTrans->click();
    EXPECT_FALSE(state.TransOn);
    dlg->chkScale->click();
    EXPECT_FALSE(state.stamp.ScaleOn);
    EXPECT_EQ(host.stampDraws, 2);
    dlg->chkScaleAutoOff->click();
    // Compared with the box and not with a fixed value, because the test does not set how it
    // starts.
    EXPECT_EQ(state.ScaleAutoOff, dlg->chkScaleAutoOff->isChecked());
    EXPECT_EQ(host.stampDraws, 2);
}

TEST_F(SliderDialog, AClickOnAScaleLabelGoesBackTo100AndTheOtherAxisFollows) {
    openFrom(1);
    // No ScaleSinc is stored here, so this also holds the default: sync is on.
    ASSERT_TRUE(dlg->chkScaleSinc->isChecked());
    dlg->scrlScale[0]->setValue(180);
    EXPECT_EQ(state.stamp.ScaleX, 180);
    EXPECT_EQ(state.stamp.ScaleY, 180);
    EXPECT_EQ(dlg->lblScale[1]->text().toStdString(), "180");

    // The click is on the second axis, so the first can only return to 100 by following it.
    clickOn(dlg->lblScale[1]);
    EXPECT_EQ(state.stamp.ScaleY, 100);
    EXPECT_EQ(state.stamp.ScaleX, 100);
    EXPECT_EQ(dlg->scrlScale[0]->value(), 100);
    EXPECT_EQ(dlg->lblScale[0]->text().toStdString(), "100");

    // Without "Ш+В" only the clicked axis moves.
    dlg->chkScaleSinc->setChecked(false);
    dlg->scrlScale[0]->setValue(60);
    dlg->scrlScale[1]->setValue(70);
    clickOn(dlg->lblScale[0]);
    EXPECT_EQ(state.stamp.ScaleX, 100);
    // The first axis went from 60 to 100 while the second kept its 70.
    EXPECT_EQ(state.stamp.ScaleY, 70);
}

TEST_F(SliderDialog, TickingSyncAfterMovingOnlyYGivesXTheSameScaleAndRedraws) {
    SaveOpt("ScaleSinc", "0");
    openFrom(1);
    ASSERT_FALSE(dlg->chkScaleSinc->isChecked());
    dlg->scrlScale[1]->setValue(150);
    EXPECT_EQ(state.stamp.ScaleX, 100);
    // The index of the axis moved last decides which scale is copied when sync is ticked. Here it
    // is Y, so X goes from 100 to 150; copying from X would throw away the user's 150.
    EXPECT_EQ(dlg->lastScaleIndex(), 1);
    host.stampDraws = 0;
    dlg->chkScaleSinc->click();
    EXPECT_EQ(state.stamp.ScaleX, 150);
    EXPECT_EQ(state.stamp.ScaleY, 150);
    EXPECT_EQ(dlg->scrlScale[0]->value(), 150);
    EXPECT_EQ(dlg->lblScale[0]->text().toStdString(), "150");
    // At least one redraw is asked for, so the copy may cause more than one.
    EXPECT_GE(host.stampDraws, 1);
}

TEST_F(SliderDialog, OpeningSetsTheControlsWithoutRedrawing) {
    state.stamp.ScaleX = 150.5f; // halves go to the even number
    state.stamp.ScaleY = 150.5f;
    state.Trans = 255; // more than the slider shows: held at its end
    state.TransOn = false;
    SaveOpt("ScaleSinc", "0");
    openFrom(0);
    EXPECT_EQ(host.stampDraws, 0);
    EXPECT_EQ(dlg->scrlScale[0]->value(), 150);
    // The rounded and limited values go back into the state too, so state and sliders agree from
    // the start even though nothing is redrawn.
    EXPECT_EQ(state.stamp.ScaleX, 150);
    EXPECT_EQ(state.stamp.ScaleY, 150);
    EXPECT_EQ(dlg->scrlTrans->value(), 210);
    EXPECT_EQ(state.Trans, 210);
    EXPECT_EQ(dlg->lblTrans->text().toStdString(), "82");
    EXPECT_FALSE(dlg->chkTrans->isChecked());
    EXPECT_TRUE(dlg->loaded());
    EXPECT_TRUE(dialogs.SliderOpen);
}

TEST_F(SliderDialog, TheOpeningMenuItemDecidesTheFocusEachTime) {
    openFrom(0);
    EXPECT_EQ(dlg->focusWidget(), dlg->scrlTrans);
    // Closing clears the activation mark, so the next opening places the focus anew.
    dlg->close();
    openFrom(1);
    EXPECT_EQ(dlg->focusWidget(), dlg->scrlScale[0]);
    // Only the first activation after a load moves the focus.
    dlg->chkScale->setFocus();
    // Stands for the window becoming active again while still open; the focus the user chose must
    // stay.
    dlg->Form_Activate();
    EXPECT_EQ(dlg->focusWidget(), dlg->chkScale);
    dlg->close();
    openFrom(0);
    EXPECT_EQ(dlg->focusWidget(), dlg->scrlTrans);
}

TEST_F(SliderDialog, TheArrowKeysAndPagesStepTheFocusedSlider) {
    openFrom(1);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(dlg->scrlScale[0], &right);
    EXPECT_EQ(state.stamp.ScaleX, 101);
    QKeyEvent page(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(dlg->scrlScale[0], &page);
    // PgDn raises the value by the page step of 10, from 101 to 111.
    EXPECT_EQ(state.stamp.ScaleX, 111);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(dlg->scrlScale[0], &left);
    QKeyEvent pageUp(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    QApplication::sendEvent(dlg->scrlScale[0], &pageUp);
    // Left takes 111 to 110 and PgUp takes that down a page to 100.
    EXPECT_EQ(state.stamp.ScaleX, 100);
}

// The window system's frame is known only once the dialog is shown, so the
// default place may be off by the frame's thickness.
class SliderPosition : public SliderDialog {
protected:
    QRect screen() const { return QGuiApplication::primaryScreen()->geometry(); }
    // Title bar and borders together, used as the tolerance; it is 0 where windows have no frame.
    int frame() const { return dlg->frameGeometry().height() - dlg->height(); }
};

TEST_F(SliderPosition, WithNoStoredPlaceItOpensCentredUnderTheStamp) {
    host.stamp = QRect(300, 100, 200, 100);
    openFrom(0);
    EXPECT_NEAR(dlg->pos().x(), 300 + (200 - dlg->frameGeometry().width()) / 2.0, frame());
    // The stamp's top at 100 plus its height of 100: the dialog starts right below it.
    EXPECT_EQ(dlg->pos().y(), 200);
}

TEST_F(SliderPosition, NearTheBottomOfTheScreenItOpensAboveTheStamp) {
    const int bottom = screen().y() + screen().height();
    // The stamp ends 20 pixels above the screen's bottom, too little room for the dialog below it.
    host.stamp = QRect(100, bottom - 120, 200, 100);
    openFrom(0);
    EXPECT_NEAR(dlg->pos().y(), bottom - 120 - dlg->frameGeometry().height(), frame());
    // QRect's bottom is its last row, one less than top plus height, so the strict comparison
    // holds even with no frame.
    EXPECT_LT(dlg->frameGeometry().bottom(), bottom - 120 + frame());
}

TEST_F(SliderPosition, AStoredPlaceInTwipsWins) {
    SaveOpt("FrmSliderL", "4500");
    SaveOpt("FrmSliderT", "1507.5");
    // A pixel is 15 twips: 4500 / 15 = 300, and 1507.5 / 15 = 100.5 goes up to 101.
    openFrom(0);
    // The place is that of the dialog's own area, inside the frame.
    EXPECT_EQ(dlg->geometry().topLeft(), QPoint(300, 101));
}

TEST_F(SliderDialog, EscClosesTheDialogAndSavesItsKeys) {
    SaveOpt("ScaleSinc", "1");
    openFrom(0);
    // Sync goes off first, so the scale change below moves one axis only.
    dlg->chkScaleSinc->setChecked(false);
    dlg->chkScaleAutoOff->setChecked(false);
    dlg->chkTrans->setChecked(true);
    dlg->scrlTrans->setValue(100);
    dlg->scrlScale[0]->setValue(250);
    dlg->setGeometry(QRect(QPoint(320, 200), dlg->size()));

    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to the slider, not the dialog, since Esc must work while a control has the focus.
    QApplication::sendEvent(dlg->scrlTrans, &esc);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(dialogs.SliderOpen);
    EXPECT_FALSE(dlg->activated());
    // Back to twips: 320 * 15 = 4800, and 200 * 15 = 3000 for the top.
    EXPECT_EQ(stored("FrmSliderL"), "4800");
    EXPECT_EQ(stored("FrmSliderT"), "3000");
    EXPECT_EQ(stored("ScaleSinc"), "0");
    EXPECT_EQ(stored("ScaleAutoOff"), "0");
    EXPECT_EQ(stored("TransOn"), "1");
    // The values stay in memory; the main window stores them at exit.
    EXPECT_EQ(state.Trans, 100);
    EXPECT_EQ(state.stamp.ScaleX, 250);
    EXPECT_EQ(stored("Trans"), "<absent>");
    EXPECT_EQ(stored("scX"), "<absent>");

    // The next opening comes back to the same place.
    openFrom(0);
    EXPECT_EQ(dlg->geometry().topLeft(), QPoint(320, 200));
    EXPECT_FALSE(dlg->chkScaleSinc->isChecked());
}

TEST_F(SliderDialog, ADialogDestroyedWhileOpenStillSavesItsKeys) {
    openFrom(0);
    dlg->chkTrans->setChecked(false);
    dlg.reset();
    EXPECT_FALSE(dialogs.SliderOpen);
    EXPECT_EQ(stored("TransOn"), "0");
    // TearDown dereferences the dialog, so a fresh one replaces the destroyed one.
    dlg = std::make_unique<frmSlider>(host, state, dialogs);
}

TEST_F(SliderDialog, TheCloseBoxSavesTheKeysOnce) {
    openFrom(0);
    dlg->close();
    EXPECT_EQ(stored("TransOn"), "1");
    // A marker no check box would store: if the second close saved again, it would be overwritten.
    SaveOpt("TransOn", "x");
    dlg->close();
    EXPECT_EQ(stored("TransOn"), "x");
}

} // namespace
} // namespace cv::test
