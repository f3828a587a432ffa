// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/PropertyBag.h"

#include <gtest/gtest.h>

using namespace cv;

TEST(PropertyBag, NamesAreMatchedWithoutLetterCase) {
    PropertyBag bag;
    bag.writeProperty("RemotePort", Variant(int32_t{25002}), Variant(int32_t{0}));
    EXPECT_TRUE(bag.contains("remoteport"));
    EXPECT_EQ(bag.readProperty("REMOTEPORT", Variant(int32_t{0})), Variant(int32_t{25002}));
    // A third spelling must reach the entry the first write made: a size of 1 rules out a second
    // entry beside it.
    bag.writeProperty("remotePORT", Variant(int32_t{1}), Variant(int32_t{0}));
    EXPECT_EQ(bag.size(), 1u);
    EXPECT_EQ(bag.readProperty("RemotePort", Variant(int32_t{0})), Variant(int32_t{1}));
}

TEST(PropertyBag, AValueEqualToItsDefaultIsNotStored) {
    PropertyBag bag;
    bag.writeProperty("Protocol", Variant(int32_t{0}), Variant(int32_t{0}));
    EXPECT_FALSE(bag.contains("Protocol"));
    // The third argument decides on storage: 1 differs from the default 0, so the entry appears,
    // where 0 against 0 left none.
    bag.writeProperty("Protocol", Variant(int32_t{1}), Variant(int32_t{0}));
    EXPECT_TRUE(bag.contains("Protocol"));
    // Writing the default again removes what was stored.
    bag.writeProperty("Protocol", Variant(int32_t{0}), Variant(int32_t{0}));
    EXPECT_FALSE(bag.contains("Protocol"));
    EXPECT_EQ(bag.size(), 0u);
}

TEST(PropertyBag, AMissingNameReadsAsTheDefaultGiven) {
    PropertyBag bag;
    // Two defaults for one missing name: had the first read stored its own, the second would get
    // that back instead of "localhost".
    EXPECT_EQ(bag.readProperty("RemoteHost", Variant("")), Variant(""));
    EXPECT_EQ(bag.readProperty("RemoteHost", Variant("localhost")), Variant("localhost"));
}
