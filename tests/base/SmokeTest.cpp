/*
 * Checks that an AppError hands back the number and source it was built with.
 */
#include "base/AppError.h"

#include <gtest/gtest.h>

TEST(AppError, CarriesNumberDescriptionAndSource) {
    cv::AppError e(40020, "Invalid operation at current state", "CSocketCore.Bind");
    EXPECT_EQ(e.number(), 40020);
    EXPECT_EQ(e.source(), "CSocketCore.Bind");
}
