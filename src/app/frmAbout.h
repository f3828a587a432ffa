// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <string>

namespace cv::app {

// The About box: the program name with its version, an author line, two web
// addresses and a mail address, and one button. Modeless, kept above others.
class frmAbout : public QDialog {
    Q_DECLARE_TR_FUNCTIONS(frmAbout)

public:
    explicit frmAbout(QWidget* owner = nullptr);

    // "Calorvane (version 1.06)": the major number, a point, the minor number as two digits.
    static std::string VersionText(int major, int minor);

    QLineEdit* txtVer = nullptr;
    QPushButton* cmdOk = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

} // namespace cv::app
