// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestEnv.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

// The main of tests that need a QApplication (rendering, windows). It runs on
// Qt's offscreen platform unless told otherwise.
namespace {
// The offscreen platform says so whenever a window is raised or activated;
// that is expected there and only buries the test output.
void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (msg.contains(QLatin1String("This plugin does not support")))
        return;
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(msg));
}
} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(quietHandler);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    cv::test::setUpTestProcess();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
