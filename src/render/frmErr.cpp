// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/frmErr.h"

#include "platform/desktop/QtTexts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

namespace cv::render {

namespace {

// Esc, and Enter for the only button.
bool closesWindow(const QKeyEvent& e) {
    const bool plain = e.modifiers() == Qt::NoModifier || e.modifiers() == Qt::KeypadModifier;
    return plain && (e.key() == Qt::Key_Escape || e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter);
}

} // namespace

frmErr::frmErr() : QWidget(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    platform::needQtTexts(); // the text box's edit menu
    setWindowTitle(tr("Error GDI+"));

    txtErr_ = new QPlainTextEdit(this);
    txtErr_->setObjectName(QStringLiteral("txtErr"));

    txtErr_->setReadOnly(true);
    txtErr_->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtErr_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtErr_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtErr_->setToolTip(tr("DublClick-ClearList"));
    // The text box handles double clicks itself (word selection), so the
    // clearing gesture is taken from its viewport before it gets there.
    txtErr_->viewport()->installEventFilter(this);
    // The text box would take Esc and Enter for itself.
    txtErr_->installEventFilter(this);

    cmdClose_ = new QPushButton(tr("Close (Error List)"), this);
    cmdClose_->setObjectName(QStringLiteral("cmdClose"));

    connect(cmdClose_, &QPushButton::clicked, this, [this] { cmdClose_Click(); });

    chkAddErr_ = new QCheckBox(tr("Логировать ошибки"), this);
    chkAddErr_->setObjectName(QStringLiteral("chkAddErr"));
    chkAddErr_->setChecked(true);

    // The designed places (388 by 174), widened and heightened where the
    // default font needs more room for the button's and the check box's texts.
    const QSize button = cmdClose_->sizeHint().expandedTo(QSize(140, 26));
    const QSize check = chkAddErr_->sizeHint().expandedTo(QSize(138, 22));
    const int width = std::max(388, 96 + button.width() + 10 + check.width() + 4);
    const int row = std::max(button.height(), check.height());
    txtErr_->setGeometry(4, 4, width - 8, 132);
    cmdClose_->setGeometry(96, 142 + (row - button.height()) / 2, button.width(), button.height());
    chkAddErr_->setGeometry(96 + button.width() + 10, 142 + (row - check.height()) / 2, check.width(),
                            check.height());
    setFixedSize(width, 142 + row + 6);
}

void frmErr::appendText(const QString& line) {
    text_ += line;
    showText();
}

bool frmErr::addErr() const { return chkAddErr_->isChecked(); }

void frmErr::setAddErr(bool on) { chkAddErr_->setChecked(on); }

void frmErr::txtErr_DblClick() {
    text_.clear();
    showText();
}

void frmErr::cmdClose_Click() { unload(); }

void frmErr::unload() {
    if (unloaded_)
        return;
    unloaded_ = true;
    hide();
    deleteLater();
}

void frmErr::showText() {
    // The log keeps the CR LF pairs it was written with; the text box shows
    // plain line breaks.
    QString shown = text_;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtErr_->setPlainText(shown);
    txtErr_->moveCursor(QTextCursor::End);
}

bool frmErr::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtErr_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        txtErr_DblClick();
        return true;
    }
    if (watched == txtErr_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        closesWindow(*static_cast<QKeyEvent*>(event))) {
        if (event->type() == QEvent::KeyPress) cmdClose_Click();
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmErr::closeEvent(QCloseEvent* event) {
    // The close box unloads the window like the button does.
    event->accept();
    unload();
}

void frmErr::keyPressEvent(QKeyEvent* event) {
    if (!closesWindow(*event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    cmdClose_Click();
}

} // namespace cv::render
