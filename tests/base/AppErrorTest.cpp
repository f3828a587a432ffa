// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/AppError.h"

#include <gtest/gtest.h>

// Throws an AppError, catches it as std::exception and gets it back by dynamic_cast, so the class
// must stay publicly derived from std::exception, and what() must return the description alone.
TEST(AppError, CarriesNumberDescriptionAndSourceToTheCatcher) {
    try {
        throw cv::AppError(40020, "Invalid operation at current state", "CSocketCore.Bind");
    } catch (const std::exception& ex) {
        auto* e = dynamic_cast<const cv::AppError*>(&ex);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->number(), 40020);
        EXPECT_EQ(e->description(), "Invalid operation at current state");
        EXPECT_EQ(e->source(), "CSocketCore.Bind");
        EXPECT_STREQ(ex.what(), "Invalid operation at current state");
    }
}
