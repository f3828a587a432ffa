// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/DialogHost.h"
#include "dialogs/Widgets.h"
#include "settings/ProgramState.h"

#include <QCoreApplication>
#include <QDialog>
#include <array>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace cv::dialogs {

// The options dialog: provider, temperature correction, version check, start
// with the system and the tray icon's look. The correction and the tray
// settings take effect while the dialog is open; "Ввод" keeps them and stores
// everything, "Отмена" puts the correction and the tray settings back as they
// were when the dialog opened (on the first run "Отмена" stores as well).
//
// The dialog is modeless and has no owner. Open it with Show(); it loads every
// control from the current values at each opening. Closing hides it; a caller
// that wants it gone sets Qt::WA_DeleteOnClose. Every handler is a public
// method so that tests can drive the dialog without a window system.
class frmOptions : public QDialog {
    Q_DECLARE_TR_FUNCTIONS(frmOptions)

public:
    frmOptions(DialogHost& host, ProgramState& state, DialogsState& dialogs, QWidget* parent = nullptr);

    // Form_Load, then shows the dialog and brings it to the front. A dialog
    // that is already open is only brought to the front.
    void Show();

    // The program's file name and the arguments it was started with, which
    // make the run line; by default those of the running application. Only the
    // last part of a path counts: the file is always the one in AppDir.
    void setProgramCommand(std::string fileName, std::vector<std::string> arguments);
    // The run line as last computed (by "Ввод" or "Отмена"): the program
    // file's full path (or, for an installed program, its launcher's) and then
    // its arguments, one element each.
    const std::vector<std::string>& RunLine() const { return runLine_; }
    // Computes the run line from the program folder and the program command.
    void ComputeRunLine();

    // Handlers.
    void Form_Load();
    void scrlT_Change();
    void optIconTray_Click();
    void chkFontBold_Click();
    void chkTransparent_Click();
    void picTIconColor_Click(int index);
    void chkOkCancel_Click(int index); // 1 "Ввод", 0 "Отмена"
    // Esc acts as pressing "Отмена", Enter as pressing "Ввод". Returns true
    // when it took the key.
    bool Form_KeyDown(int key);
    void Form_MouseDown();
    void fram_MouseDown(int index);

    // Start with the system: writes or deletes the autostart entry as the
    // choice asks, then sets AutoRun from what is really in place and stores
    // it as "ARun".
    void SetAutoRun(bool enable);
    // True only when the autostart entry exists and its command equals the
    // run line exactly.
    bool IsAutoRun() const;
    // True when the entry is the run line as it was before it named the
    // installed launcher: the program inside its folder instead. Such an entry
    // is ours, and unticking removes it.
    bool IsOlderAutoRun() const;

    // Controls, named as the handlers know them.
    QComboBox* cmbProv = nullptr;
    QScrollBar* scrlT = nullptr;
    QLabel* lblTCor = nullptr;
    QLabel* lbl = nullptr;
    QCheckBox* chkVer = nullptr;
    QCheckBox* chkAutoRun = nullptr;
    std::array<QRadioButton*, 2> optIconTray{}; // 0 classic, 1 digital
    QCheckBox* chkTransparent = nullptr;
    QCheckBox* chkFontBold = nullptr;
    std::array<ColorBox*, 4> picTIconColor{};  // TrCol 0..3
    std::array<QPushButton*, 2> chkOkCancel{}; // 0 "Отмена", 1 "Ввод"
    std::vector<QGroupBox*> fram;              // every frame; dragging on one moves the dialog

    // Members.
    TraySettings TraySnapshot{};
    double SavedCor = 0;
    bool loading() const { return loading_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void done(int result) override;

private:
    void build();
    void finish(int index);
    void storeAll();

    DialogHost& host_;
    ProgramState& state_;
    DialogsState& dialogs_;
    bool loading_ = false;
    bool finished_ = true;
    std::string fileName_;
    std::vector<std::string> arguments_;
    std::vector<std::string> runLine_;
};

} // namespace cv::dialogs
