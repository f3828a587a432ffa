// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/StampParams.h"
#include "settings/ProgramState.h"

#include "base/AppError.h"

#include <gtest/gtest.h>

using namespace cv;

// Checks how a font style, given as a number or as text, sets the bold, italic and underline
// flags, and that a new ProgramState starts out blank. Bit 1 is bold, 2 italic and 4 underline, so
// 5 means bold and underlined. Text is converted to a number first, and a failed conversion raises
// an AppError with the flags as they were.
TEST(FontStyleChange, SetsTheThreeFlagsFromTheStyleBits) {
    struct Case {
        int32_t style;
        bool bold, italic, underline;
    };
    // Higher bits are ignored: 8 sets nothing and 9 only bold, while -1 has every bit set.
    const Case cases[] = {{5, true, false, true},  {8, false, false, false}, {7, true, true, true},
                          {2, false, true, false}, {0, false, false, false}, {-1, true, true, true},
                          {9, true, false, false}};
    for (const auto& c : cases) {
        StampParams p;
        // Starting from true shows that a missing bit clears its flag instead of leaving it.
        p.FontBold = p.FontItalic = p.FontUnderline = true;
        FontStyleChange(p, c.style);
        EXPECT_EQ(p.FontBold, c.bold) << c.style;
        EXPECT_EQ(p.FontItalic, c.italic) << c.style;
        EXPECT_EQ(p.FontUnderline, c.underline) << c.style;
    }
}

TEST(FontStyleChange, TakesTheStyleAsTextToo) {
    StampParams p;
    FontStyleChange(p, std::string("5"));
    EXPECT_TRUE(p.FontBold && !p.FontItalic && p.FontUnderline);
    // Hexadecimal text and surrounding spaces are accepted.
    FontStyleChange(p, std::string("&H2"));
    EXPECT_TRUE(!p.FontBold && p.FontItalic && !p.FontUnderline);
    FontStyleChange(p, std::string(" 8 "));
    EXPECT_TRUE(!p.FontBold && !p.FontItalic && !p.FontUnderline);
}

TEST(FontStyleChange, TextThatIsNoNumberRaisesAndLeavesTheFlags) {
    StampParams p;
    // Bold and italic on, underline off: a mixed state in which a change to any flag would show.
    FontStyleChange(p, 3);
    // "40000" is a number but exceeds 32767, so it reports overflow and not a type mismatch,
    // although the numeric form takes an int32_t.
    for (const auto& [text, error] :
         {std::pair{"bold", kErrTypeMismatch}, {"", kErrTypeMismatch}, {"40000", kErrOverflow}}) {
        try {
            FontStyleChange(p, std::string(text));
            ADD_FAILURE() << text;
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), error) << text;
        }
        EXPECT_TRUE(p.FontBold && p.FontItalic && !p.FontUnderline) << text;
    }
}

TEST(StampParams, StartsWithEveryFieldZeroOrEmpty) {
    // No values are given here, so the zeros have to come from the types themselves.
    const ProgramState s;
    const StampParams& p = s.stamp;
    EXPECT_FALSE(p.TextFill || p.ScaleOn || p.LineOn || p.LineBehind || p.ShadowOn || p.FontBold ||
                 p.FontItalic || p.FontUnderline);
    EXPECT_TRUE(p.Text.empty() && p.FontName.empty());
    EXPECT_EQ(p.TextColor | p.LineColor | p.ShadowColor, 0);
    EXPECT_EQ(p.TextAlpha + p.LineAlpha + p.ShadowAlpha + p.WinTrans, 0);
    for (float f : {p.TextX, p.TextY, p.ScaleX, p.ScaleY, p.LineWidth, p.ShadowX, p.ShadowY, p.FontSize})
        EXPECT_EQ(f, 0.0f);
    const PicAdjust& a = s.adjust;
    for (float f : {a.PicHue, a.PicSaturation, a.PicValue, a.PicBrightness, a.PicOpacity})
        EXPECT_EQ(f, 0.0f);
}
