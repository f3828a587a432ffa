// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ModalRunner.h"

#include <QDialog>

namespace cv::dialogs {

namespace {
// Keeps one process-wide dialog runner, empty until setModalRunner() installs one, and sends
// runModal() through it, or through QDialog::exec() while it is empty.
ModalRunner& runnerSlot() {
    static ModalRunner runner;
    return runner;
}
} // namespace

int runModal(QDialog& dialog) {
    if (runnerSlot()) return runnerSlot()(dialog);
    return dialog.exec();
}

ModalRunner setModalRunner(ModalRunner runner) {
    ModalRunner previous = std::move(runnerSlot());
    runnerSlot() = std::move(runner);
    return previous;
}

} // namespace cv::dialogs
