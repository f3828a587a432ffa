// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QDialog;

namespace cv::dialogs {

// Runs a dialog modally and returns its result. The program uses
// QDialog::exec(); tests install a runner that shows the dialog and returns at
// once, so that no test waits on a modal loop.
using ModalRunner = std::function<int(QDialog& dialog)>;

int runModal(QDialog& dialog);
// Replaces the runner (an empty one restores exec()); returns the previous one.
ModalRunner setModalRunner(ModalRunner runner);

} // namespace cv::dialogs
