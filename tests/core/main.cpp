// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestEnv.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    cv::test::setUpTestProcess();
    return RUN_ALL_TESTS();
}
