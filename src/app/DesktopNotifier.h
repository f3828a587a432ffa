// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/Alerts.h"

#include <QObject>
#include <QString>

namespace cv::app {

// The alerts' texts: the notification's summary and body (Russian source
// texts, through the translation system).
QString alertSummary(const history::Alert& a);
QString alertBody(const history::Alert& a);

// Sends the alerts as desktop notifications (org.freedesktop.Notifications on
// the session bus): the program's name and icon, the summary and the body.
// The call is asynchronous, so that a bus or a service that is slow or absent
// never holds up the loop; when it fails, one line on stderr says so, once a
// run, and the later alerts are tried as they come.
class DesktopNotifier : public QObject {
public:
    DesktopNotifier();
    void notify(const history::Alert& a);
    // How many notifications the service took.
    int sent() const { return sent_; }
    // How many it refused or that found no service.
    int failed() const { return failed_; }

private:
    bool told_ = false;
    int sent_ = 0;
    int failed_ = 0;
};

} // namespace cv::app
