// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeHost.h"

#include "dialogs/ModalRunner.h"
#include "dialogs/frmSlider.h"
#include "render/Gdip.h"
#include "render/StampRenderer.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace cv::test {
namespace {

// The slider drives the real renderer: what reaches the stamp window is the
// constant alpha the blend uses.
class SliderWithRenderer : public testing::Test, render::StampHost, render::StampSurface {
protected:
    void SetUp() override {
        QImage skin(40, 20, QImage::Format_ARGB32);
        skin.fill(QColor(200, 30, 30));
        // The renderer gets this file through SkinFile, so it must exist before the first draw.
        ASSERT_TRUE(skin.save(QString::fromStdString(dir.file("skin.png")), "PNG"));
        state.stamp.TextColor = 65535;
        state.stamp.FontName = "Arial";
        state.stamp.FontSize = 12;
        state.stamp.ScaleX = state.stamp.ScaleY = 100;
        state.TransOn = true;
        renderer.DrawTemper(true);
        // Proves that a draw reaches update at all; without one, the later checks would say
        // nothing about the slider.
        ASSERT_GT(updates, 0);
        // From here a redraw asked for by the dialog runs the real renderer, which reports back
        // through update.
        host.onDrawTemper = [this](bool change) { renderer.DrawTemper(change); };
        dialogs::setModalRunner([](QDialog& d) {
            d.show();
            return 0;
        });
    }
    void TearDown() override {
        dlg.close();
        dialogs::setModalRunner({});
    }

    std::string SkinFile() const override { return dir.file("skin.png"); }
    std::string temperText() const override { return "-3.5"; }
    void SendText(const std::string&) override {}
    void resizeStamp(int, int) override {}
    // Keeps only the alpha of the latest draw; the picture itself is not checked.
    void update(const QImage&, uint8_t constantAlpha) override {
        ++updates;
        alpha = constantAlpha;
    }

    ScopedConfigHome home;
    TempDir dir;
    FakeHost host;
    ProgramState state;
    dialogs::DialogsState dialogs;
    // A fixed clock keeps the drawing independent of the day the test runs.
    render::Gdip gdip{[] { return DateTime::fromCivil(2024, 1, 1); }};
    // The fixture serves as both the renderer's host and its surface.
    render::StampRenderer renderer{state, gdip, *this, *this};
    dialogs::frmSlider dlg{host, state, dialogs};
    // Initialised after the renderer, so a draw must wait for SetUp; one made during construction
    // would have its count reset here.
    int updates = 0;
    // Outside the range of uint8_t, so it cannot be mistaken for an alpha that was delivered.
    int alpha = -1;
};

TEST_F(SliderWithRenderer, Slider210GivesConstantAlpha45AndTheLabelClickMakesItOpaque) {
    dlg.ShowModal();
    dlg.scrlTrans->setValue(210);
    EXPECT_EQ(alpha, 45);
    dlg.chkTrans->setChecked(false);
    // Switched off, the transparency counts as 0 whatever the slider says: 255 - 0.
    EXPECT_EQ(alpha, 255);
    dlg.chkTrans->setChecked(true);
    // The slider kept its 210 meanwhile, so 45 returns without moving it.
    EXPECT_EQ(alpha, 45);
    // Calls the label's handler directly; the mouse press that leads to it is covered in the
    // SliderDialog tests.
    dlg.lblTrans_Click();
    EXPECT_EQ(alpha, 255);
}

} // namespace
} // namespace cv::test
