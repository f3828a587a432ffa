// SPDX-License-Identifier: GPL-3.0-or-later
#include "RenderFixture.h"

#include "render/frmErr.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

namespace cv::render::test {
namespace {

// Makes drawings and single library calls fail, then checks the log text, the error window and
// what reached the host. A test brings about a failure with an undecodable skin, a missing font or
// a gdip.faultHook that answers a chosen call with an error status; it then draws through the
// fixture and reads the log back. Each line joins the clock's time, the step held in GdipStep and
// a status. The text lives in the error window, which appears with a failure and loses its lines
// when closed. kStamp is the fixture's fixed time as the log prints it.
const std::string kStamp = "7.03.2019 9:05:41 ==> ";

class GdipLog : public RenderFixture {
protected:
    // A skin that cannot be decoded: its drawing fails at step 10 with status 2.
    std::string brokenSkin() {
        const std::string path = dir.file("broken.png");
        cv::test::writeFile(path, "this is not a picture");
        return path;
    }
    std::string goodSkin() { return writePng("good.png", patternPicture(40, 20)); }
};

TEST_F(GdipLog, AnUndecodablePictureAddsExactlyTheStepTenLine) {
    draw(brokenSkin());
    EXPECT_EQ(logText(), kStamp + "Error=00-010 (ErrReturn=2)\r\n");
    ASSERT_NE(gdip.errorWindow(), nullptr);
    EXPECT_TRUE(gdip.errorWindow()->isVisible());
    // An undecodable skin ends the drawing before the host is updated, unlike the font failure in
    // the next test, after which the face is still delivered.
    EXPECT_EQ(host.updates, 0);
}

TEST_F(GdipLog, TwoFailuresInOneDrawingAddTwoLinesInOrder) {
    // A missing family fails at step 14; the string format then fails to go
    // away at step 18.
    state.stamp.FontName = "No Such Family Calorvane";
    // The hook gives Ok for the other calls, so the only fault it adds is the one at clean-up.
    gdip.faultHook = [](GdipCall c) { return c == GdipCall::DeleteStringFormat ? GenericError : Ok; };
    draw(goodSkin(), "+1°");
    // The first line's two 14s are different things: the step, and the status FontFamilyNotFound,
    // which is also 14. GenericError is 1.
    EXPECT_EQ(logText(), kStamp + "Error=00-014 (ErrReturn=14)\r\n" + kStamp + "Error=00-018 (ErrReturn=1)\r\n");
    EXPECT_EQ(host.updates, 1);
}

TEST_F(GdipLog, TheLogLineFormatsTheStepWithADash) {
    // The step is padded to three digits and the status is not: step 3 with status -7 gives
    // "00-003 (ErrReturn=-7)". Day and hour have no leading zero; month, minutes and seconds do.
    EXPECT_EQ(Gdip::logLine(DateTime::fromCivil(2019, 3, 7, 9, 5, 41), 14, 14),
              "7.03.2019 9:05:41 ==> Error=00-014 (ErrReturn=14)\r\n");
    EXPECT_EQ(Gdip::logLine(DateTime::fromCivil(2021, 12, 25, 23, 59, 5), 3, -7),
              "25.12.2021 23:59:05 ==> Error=00-003 (ErrReturn=-7)\r\n");
}

TEST_F(GdipLog, WithLoggingOffAFailureShowsTheHiddenWindowAndLeavesTheText) {
    // The first failure is needed to create the window that holds the check box.
    draw(brokenSkin());
    frmErr* w = gdip.errorWindow();
    ASSERT_NE(w, nullptr);
    w->chkAddErr()->setChecked(false);
    w->hide();
    draw(brokenSkin());
    EXPECT_EQ(gdip.errorWindow(), w);
    EXPECT_TRUE(w->isVisible());
    // Still the first drawing's line alone: the box stops lines from being added, not the window
    // from being shown.
    EXPECT_EQ(logText(), kStamp + "Error=00-010 (ErrReturn=2)\r\n");
}

TEST_F(GdipLog, ADoubleClickOnTheLogEmptiesItAndTheNextFailureStartsAnew) {
    draw(brokenSkin());
    frmErr* w = gdip.errorWindow();
    ASSERT_NE(w, nullptr);
    // A text edit is a scroll area and receives its mouse events through the viewport, so the
    // double click is sent there.
    QWidget* viewport = w->txtErr()->viewport();
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &dbl);
    EXPECT_EQ(logText(), "");
    EXPECT_TRUE(w->txtErr()->toPlainText().isEmpty());
    // GdipErrLog logs whatever step is current, so the test sets one instead of relying on what
    // the drawing left.
    gdip.GdipStep = 0;
    gdip.GdipErrLog(5);
    EXPECT_EQ(logText(), kStamp + "Error=00-000 (ErrReturn=5)\r\n");
}

TEST_F(GdipLog, ClosingTheWindowStartsAFreshLogWithLoggingOn) {
    draw(brokenSkin());
    frmErr* w = gdip.errorWindow();
    ASSERT_NE(w, nullptr);
    w->chkAddErr()->setChecked(false);
    w->cmdClose()->click();
    // The window is given up as soon as the click returns; pending events are run before the next
    // failure asks for a new one.
    EXPECT_EQ(gdip.errorWindow(), nullptr);
    QApplication::processEvents();

    gdip.GdipStep = 12;
    gdip.GdipErrLog(3);
    frmErr* fresh = gdip.errorWindow();
    ASSERT_NE(fresh, nullptr);
    // The closed window had logging switched off. The new one has it on, so the setting is not
    // carried over.
    EXPECT_TRUE(fresh->addErr());
    EXPECT_TRUE(fresh->isVisible());
    EXPECT_EQ(logText(), kStamp + "Error=00-012 (ErrReturn=3)\r\n");
}

// Esc, and Enter for the only button, close the window as the button does,
// wherever the keyboard is in it; other keys leave it.
TEST_F(GdipLog, EscAndEnterCloseTheWindowAsItsButtonDoes) {
    struct Case {
        int key;
        bool onText; // the key goes to the log's text box, else to the window
        bool closes;
    } cases[] = {{Qt::Key_Escape, true, true},  {Qt::Key_Escape, false, true}, {Qt::Key_Return, true, true},
                 {Qt::Key_Enter, false, true},  {Qt::Key_A, true, false}};
    for (const Case& c : cases) {
        gdip.GdipErrLog(2);
        frmErr* w = gdip.errorWindow();
        ASSERT_NE(w, nullptr);
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        // sendEvent delivers the key before it returns and needs no keyboard focus, so the outcome
        // can be checked on the next line.
        QApplication::sendEvent(c.onText ? static_cast<QWidget*>(w->txtErr()) : w, &press);
        EXPECT_EQ(gdip.errorWindow() == nullptr, c.closes) << c.key << " " << c.onText;
        // A key that leaves the window open, such as A, would hand its window and log to a
        // following case, so it is closed here.
        if (frmErr* open = gdip.errorWindow()) open->cmdClose()->click();
        QApplication::processEvents();
    }
}

TEST_F(GdipLog, TheErrorWindowHasItsCaptionAndControls) {
    gdip.GdipErrLog(1);
    frmErr* w = gdip.errorWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Error GDI+"));
    EXPECT_EQ(w->parentWidget(), nullptr);
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->txtErr()->toolTip(), QStringLiteral("DublClick-ClearList"));
    EXPECT_EQ(w->cmdClose()->text(), QStringLiteral("Close (Error List)"));
    EXPECT_EQ(w->chkAddErr()->text(), QStringLiteral("Логировать ошибки"));
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
}

// One failing memory call: name becomes the test's suffix, and line is the log text expected after
// the time.
struct BlockCase {
    const char* name;
    GdipCall call;
    const char* line;
};

class MemoryBlock : public GdipLog, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(MemoryBlock, FailureIsLoggedWithStatusZeroAndNothingIsDrawn) {
    const std::string skin = goodSkin();
    const GdipCall call = GetParam().call;
    gdip.faultHook = [call](GdipCall c) { return c == call ? OutOfMemory : Ok; };
    draw(skin);
    // The hook answers OutOfMemory, which is 3, yet the line ends in 0: for these two steps the
    // hook's status is not what gets logged.
    EXPECT_EQ(logText(), kStamp + GetParam().line);
    EXPECT_EQ(host.updates, 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, MemoryBlock,
                         ::testing::Values(BlockCase{"Obtaining", GdipCall::AllocBlock, "Error=00-001 (ErrReturn=0)\r\n"},
                                           BlockCase{"Locking", GdipCall::LockBlock, "Error=00-002 (ErrReturn=0)\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GdipLog, AFailedStartUpIsLoggedShowsItsMessageAndDrawsNothing) {
    gdip.GdipStep = 13; // left by an earlier drawing
    gdip.faultHook = [](GdipCall c) { return c == GdipCall::Startup ? GenericError : Ok; };
    draw(goodSkin());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "GDI+ not inizialized.");
    EXPECT_EQ(boxes[0].title, "GDI Error");
    EXPECT_EQ(boxes[0].icon, platform::MsgIcon::None);
    EXPECT_EQ(boxes[0].buttons, platform::MsgButtons::Ok);
    // Start-up sets no step of its own, so its failure is logged under the 13 set above.
    EXPECT_EQ(logText(), kStamp + "Error=00-013 (ErrReturn=1)\r\n");
    EXPECT_EQ(host.updates, 0);
    EXPECT_TRUE(renderer.PicBytes.empty());
}

TEST_F(GdipLog, EachDrawingStartsAndShutsDownTheLibrary) {
    draw(goodSkin());
    // The token stays nonzero after shutdown; started() is what tells whether the library is
    // running.
    EXPECT_NE(gdip.GdipToken, 0u);
    EXPECT_FALSE(gdip.started());
    // The argument is the library version asked for: 2 is refused and leaves nothing to release,
    // while the successful start with 1 is paired with GdipRelease.
    EXPECT_EQ(gdip.GdipInit(2), UnsupportedGdiplusVersion);
    EXPECT_EQ(gdip.GdipInit(1), Ok);
    EXPECT_TRUE(gdip.started());
    gdip.GdipRelease();
    EXPECT_FALSE(gdip.started());
}

TEST_F(GdipLog, AMissingFontFamilyLogsStepFourteenOnceAndDrawsInTheArialStandIn) {
    const std::string skin = writePng("clear.png", plainPicture(120, 60));
    state.stamp.FontName = "Arial";
    draw(skin, "+12°");
    const QImage inArial = host.image;

    state.stamp.FontName = "No Such Family Calorvane";
    draw(skin, "+12°");
    EXPECT_EQ(logText(), kStamp + "Error=00-014 (ErrReturn=14)\r\n");
    EXPECT_EQ(state.stamp.FontName, "Arial");
    EXPECT_EQ(host.sent, std::vector<std::string>{"F=Arial"});
    EXPECT_EQ(host.image, inArial);
    // Two empty faces would be equal as well, so this makes sure that text was drawn.
    EXPECT_GT(countPixels(host.image, [](QRgb p) { return qAlpha(p) > 128; }), 50);

    // The record keeps "Arial", so the next drawing neither logs nor tells the tool.
    draw("", "+12°");
    EXPECT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(logText(), kStamp + "Error=00-014 (ErrReturn=14)\r\n");
}

TEST_F(GdipLog, WhenArialFailsTooTheStampIsDrawnWithoutText) {
    const std::string skin = writePng("clear.png", plainPicture(120, 60));
    state.stamp.FontName = "No Such Family Calorvane";
    // Fails for whichever family is asked for, so both the named one and Arial log step 14, giving
    // two equal lines.
    gdip.faultHook = [](GdipCall c) { return c == GdipCall::CreateFontFamily ? FontFamilyNotFound : Ok; };
    draw(skin, "+12°");
    EXPECT_EQ(logText(), kStamp + "Error=00-014 (ErrReturn=14)\r\n" + kStamp + "Error=00-014 (ErrReturn=14)\r\n");
    EXPECT_EQ(host.updates, 1);
    // The face is still handed over, but on a clear skin without text no pixel has any alpha.
    EXPECT_EQ(countPixels(host.image, [](QRgb p) { return qAlpha(p) != 0; }), 0);
    EXPECT_EQ(host.sent, std::vector<std::string>{"F=Arial"});
}

} // namespace
} // namespace cv::render::test
