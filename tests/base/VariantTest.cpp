// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Variant.h"

#include <gtest/gtest.h>

using namespace cv;

TEST(Variant, EachStoredTypeReportsItsKindNumber) {
    struct Case {
        Variant v;
        VarKind kind;
    };
    // The kind follows the C++ type handed in, so the integers carry an explicit width: the same 5
    // gives Int16 or Int32.
    const Case cases[] = {
        {Variant(), VarKind::Empty},
        {Variant(int16_t{5}), VarKind::Int16},
        {Variant(int32_t{5}), VarKind::Int32},
        {Variant(1.5f), VarKind::Single},
        {Variant(1.5), VarKind::Double},
        {Variant(Currency{15000}), VarKind::Currency},
        {Variant(DateTime::fromCivil(2018, 5, 7)), VarKind::Date},
        {Variant("text"), VarKind::Text},
        {Variant(true), VarKind::Boolean},
        {Variant(uint8_t{7}), VarKind::Byte},
        {Variant(Bytes{1, 2, 3}), VarKind::ByteArray},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.v.kind(), c.kind) << static_cast<int>(c.kind);
    // The table compares enumerators with each other and would still pass after a renumbering;
    // this pins the number itself.
    EXPECT_EQ(static_cast<int>(VarKind::ByteArray), 8209);
}

TEST(Variant, AnAbsentArgumentDiffersFromEmptyTextAndZero) {
    OptArg absent;
    OptArg emptyText = Variant("");
    OptArg zero = Variant(int32_t{0});
    EXPECT_FALSE(absent.has_value());
    // The next line reads through emptyText, so the test has to stop here if it holds nothing.
    ASSERT_TRUE(emptyText.has_value());
    EXPECT_EQ(emptyText->get<std::string>(), "");
    EXPECT_NE(emptyText, zero);
    EXPECT_NE(absent, emptyText);
    EXPECT_TRUE(Variant().isEmpty());
    EXPECT_FALSE(Variant("").isEmpty());
}

TEST(Variant, EqualityComparesKindAndValue) {
    EXPECT_EQ(Variant(int16_t{1}), Variant(int16_t{1}));
    EXPECT_NE(Variant(int16_t{1}), Variant(int32_t{1}));
    // 1.0 is exact in both float and double, so the difference comes from the kind, Double against
    // Single, not from rounding.
    EXPECT_NE(Variant(1.0), Variant(1.0f));
}
