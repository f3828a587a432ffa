// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frmAbout.h"

#include <gtest/gtest.h>

// Checks the zero-padding of the minor version: 6 shows as 06, 12 stays unchanged.
TEST(AboutBox, MinorVersionIsShownWithTwoDigits) {
    EXPECT_EQ(cv::app::frmAbout::VersionText(1, 6), "Calorvane (version 1.06)");
    EXPECT_EQ(cv::app::frmAbout::VersionText(1, 12), "Calorvane (version 1.12)");
}
