// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Cp1251.h"

#include <gtest/gtest.h>

using namespace cv;

// Converts between UTF-8 strings and single-byte code page 1251, and checks the helpers that cut
// UTF-8 text by characters. Conversion never fails: what has no byte turns into a question mark,
// and the one unassigned byte decodes to U+FFFD.
TEST(Cp1251, RussianTextRoundTripsThroughTheCodePage) {
    const std::string text = "Коррекция температуры от -10 до +10 °C, ёЁ №5 «в» — €";
    const std::string bytes = toCp1251(text);
    EXPECT_EQ(bytes.size(), utf8Length(text));
    EXPECT_EQ(fromCp1251(bytes), text);
}

TEST(Cp1251, KnownLettersMapToTheirBytes) {
    EXPECT_EQ(toCp1251("А"), "\xC0");
    EXPECT_EQ(toCp1251("я"), "\xFF");
    EXPECT_EQ(toCp1251("Ё"), "\xA8");
    EXPECT_EQ(toCp1251("ё"), "\xB8");
    EXPECT_EQ(toCp1251("°"), "\xB0");
    EXPECT_EQ(toCp1251("№"), "\xB9");
    EXPECT_EQ(toCp1251("€"), "\x88");
    EXPECT_EQ(toCp1251("в"), "\xE2");
}

TEST(Cp1251, EveryByteExceptTheUnassignedOneRoundTrips) {
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        // U+FFFD has no place in the code page, so this byte cannot make the way back.
        if (b == 0x98) {
            EXPECT_EQ(fromCp1251(one), "\xEF\xBF\xBD");
            continue;
        }
        EXPECT_EQ(toCp1251(fromCp1251(one)), one) << "byte " << b;
    }
}

TEST(Cp1251, CharactersOutsideTheCodePageAndMalformedBytesBecomeQuestionMarks) {
    EXPECT_EQ(toCp1251("a日b"), "a?b");
    EXPECT_EQ(toCp1251("x😀y"), "x?y");
    // The literal is split because a hex escape would swallow the following b as another digit.
    EXPECT_EQ(toCp1251("a\xFF\xFE"
                       "b"),
              "a??b");
    EXPECT_EQ(toCp1251("\xD0"), "?"); // a sequence cut short
}

TEST(Cp1251, CharacterHelpersCountCharactersNotBytes) {
    const std::string s = "Привет, world";
    EXPECT_EQ(utf8Length(s), 13u);
    EXPECT_EQ(utf8Left(s, 3), "При");
    // Positions count from zero, so 2 skips two letters, although they take four bytes.
    EXPECT_EQ(utf8Mid(s, 2, 4), "ивет");
    EXPECT_EQ(utf8Mid(s, 8), "world");
    EXPECT_EQ(utf8Mid(s, 50, 2), "");
    EXPECT_EQ(utf8Right(s, 5), "world");
    EXPECT_EQ(utf8Right(s, 100), s);
    EXPECT_EQ(utf8Left(s, 100), s);
}
