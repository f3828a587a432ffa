// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/DialogHost.h"
#include "dialogs/Widgets.h"
#include "settings/ProgramState.h"

#include <QCoreApplication>
#include <QDialog>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QScrollBar;

namespace cv::dialogs {

// The scale and transparency dialog: a small modal tool window whose sliders
// edit the stamp's whole-window transparency (Trans, shown as 0..82 percent of
// the 0..210 range) and its horizontal and vertical scale (25..300 percent),
// redrawing the stamp at every change. The values stay in memory; the dialog
// stores its own keys ("FrmSliderL", "FrmSliderT", "ScaleSinc", "ScaleAutoOff",
// "TransOn") when it closes.
//
// The object lives for the run (its flags and the last moved scale are kept
// between openings); ShowModal() loads it afresh each time. Every handler is a
// public method so that tests can drive the dialog without a window system.
class frmSlider : public QDialog {
    Q_DECLARE_TR_FUNCTIONS(frmSlider)

public:
    frmSlider(DialogHost& host, ProgramState& state, DialogsState& dialogs, QWidget* owner = nullptr);
    // A dialog destroyed while loaded (its owner going away) still saves its
    // keys and clears SliderOpen.
    ~frmSlider() override;

    // Form_Load, then runs the dialog modally through runModal (ModalRunner.h).
    // The caller sets DialogsState::SliderFocus first.
    int ShowModal();

    // Handlers.
    void Form_Load();
    void Form_Activate();
    // Esc closes the dialog; returns true when it took the key.
    bool Form_KeyDown(int key);
    void Form_Unload();
    void scrlTrans_Scroll();
    void scrlTrans_Change() { scrlTrans_Scroll(); }
    void scrlScale_Scroll(int index);
    void scrlScale_Change(int index) { scrlScale_Scroll(index); }
    void lblTrans_Click();
    void lblScale_Click(int index);
    void chkTrans_Click();
    void chkScale_Click();
    void chkScaleSinc_Click();
    void chkScaleAutoOff_Click();

    // Controls, named as the handlers know them.
    QGroupBox* framTrans = nullptr;
    QScrollBar* scrlTrans = nullptr;
    QCheckBox* chkTrans = nullptr;
    ClickLabel* lblTrans = nullptr;
    QGroupBox* framScale = nullptr;
    std::array<QScrollBar*, 2> scrlScale{}; // 0 width (X), 1 height (Y)
    std::array<QLabel*, 3> lbl{};           // 1 "Ширина (X)", 2 "Высота (Y)"
    std::array<ClickLabel*, 2> lblScale{};
    QCheckBox* chkScale = nullptr;
    QCheckBox* chkScaleSinc = nullptr;
    QCheckBox* chkScaleAutoOff = nullptr;

    bool loaded() const { return loaded_; }
    bool activated() const { return activated_; }
    int lastScaleIndex() const { return lastScale_; }

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void build();
    void resetToDesign();
    QPoint defaultPlace() const;
    void placeOnceFramed();

    DialogHost& host_;
    ProgramState& state_;
    DialogsState& dialogs_;
    bool loaded_ = false;
    bool activated_ = false;
    bool unloaded_ = true;
    int lastScale_ = 0;
    bool usesDefaultPlace_ = false;
    bool placeWithFrame_ = false;
};

} // namespace cv::dialogs
