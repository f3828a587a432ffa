// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QWidget>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace cv::render {

// The graphics error window: the log of failed drawing steps and a switch that
// says whether failures are written to it. The log lives only as long as the
// window: "Close (Error List)" unloads the window and the text is gone, and the
// next failure creates a fresh window with an empty log and logging on.
//
// The window has no owner and is never modal. Its handlers are public so that
// tests drive them directly.
class frmErr : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(frmErr)

public:
    frmErr();

    // The log text exactly as written, lines ending in CR LF.
    const QString& text() const { return text_; }
    void appendText(const QString& line);
    bool addErr() const;          // chkAddErr ticked
    void setAddErr(bool on);

    // Double click on the log empties it.
    void txtErr_DblClick();
    // "Close (Error List)": unloads the window; the log is lost.
    void cmdClose_Click();
    // True once the window was unloaded (it is deleted soon after).
    bool isUnloaded() const { return unloaded_; }

    QPlainTextEdit* txtErr() const { return txtErr_; }
    QPushButton* cmdClose() const { return cmdClose_; }
    QCheckBox* chkAddErr() const { return chkAddErr_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Esc (and Enter) is "Close (Error List)", the window's only button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void unload();
    void showText();

    QString text_;
    bool unloaded_ = false;
    QPlainTextEdit* txtErr_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
    QCheckBox* chkAddErr_ = nullptr;
};

} // namespace cv::render
