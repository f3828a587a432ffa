// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/MessageBoxQt.h"

#include "platform/desktop/MessageBox.h"
#include "platform/desktop/QtTexts.h"
#include "platform/desktop/WindowState.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace cv::platform {

namespace {

// Turns message-box requests into modal Qt boxes and Qt's answers back into results. The installed
// handler passes each request to one shared queue, built from two functions: one defers a call
// through Qt's event loop, the other shows a box and blocks until it is answered.
MsgResult presentQtBox(const MessageBoxRequest& r) {
    needQtTexts();
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(r.title));
    box.setText(QString::fromStdString(r.text));
    switch (r.icon) {
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::None: break;
    }
    switch (r.buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    }
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Comes after the flags and before exec(), because it creates the native window and watches
    // that one for its first exposure.
    presentWhenShown(box);
    switch (box.exec()) {
    case QMessageBox::Cancel: return MsgResult::Cancel;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    default: return MsgResult::Ok;
    }
}

} // namespace

void installQtMessageBoxes() {
    // Static, so the handler can use it without a capture after this function returns.
    static MessageBoxQueue queue(
        [](std::function<void()> call) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
        },
        presentQtBox);
    setMessageBoxHandler([](const MessageBoxRequest& r) { return queue.request(r); });
}

} // namespace cv::platform
