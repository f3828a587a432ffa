// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace cv::opttool {

// The "Оповещения" page: the low and high marks (°C) and the minutes without a
// reading after which the thermometer sends a desktop notification. "Сохранить"
// checks all three and stores them (an empty field turns its alert off), or
// stores nothing and says which field is wrong; after a save `onSaved` runs,
// so that the thermometer reads them at once.
class AlertsPage : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(AlertsPage)

public:
    explicit AlertsPage(QWidget* parent = nullptr);
    std::function<void()> onSaved;
    // Checks and stores the fields; true when they were stored.
    bool save();

private:
    QLineEdit* txtLow_;
    QLineEdit* txtHigh_;
    QLineEdit* txtSilent_;
    QLabel* lblAlerts_;
};

} // namespace cv::opttool
