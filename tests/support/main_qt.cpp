#include "support/TestEnv.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

// The main of tests that need a QApplication (rendering, windows). It runs on
// Qt's offscreen platform unless told otherwise.
int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    cv::test::setUpTestProcess();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
