// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration the options tool edits: read from and written to the
// 22 fields of "A=", in the value kinds the stamp itself reads.
#include "base/NumberText.h"
#include "commands/StampCommands.h"
#include "commands/StampConfig.h"

#include <gtest/gtest.h>

using namespace cv;
using namespace cv::commands;

namespace {

const std::string kShipped =
    "Classic\\panel-200.png|Arial|1|40|16777215|0|0|0|2|-2|140|1644825|2|True|True|True|True|0|100|100|0|0";

struct NoHost : commands::StampHost {
    void DrawTemper(bool) override {}
    void SetZapros(const std::string&) override {}
    std::string TemperText(int) override { return "+7°"; }
};

struct SeparatorGuard {
    char previous = decimalSeparator();
    ~SeparatorGuard() { setDecimalSeparator(previous); }
};

} // namespace

TEST(StampConfig, TheShippedSelectionReadsAndWritesBackUnchanged) {
    const auto c = StampConfig::parse(kShipped);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->picture, "Classic\\panel-200.png");
    EXPECT_EQ(c->style, 1);
    EXPECT_EQ(c->size, 40);
    EXPECT_EQ(c->textColor, 16777215);
    EXPECT_EQ(c->shadowAlpha, 140);
    EXPECT_TRUE(c->lineBehind);
    EXPECT_EQ(c->selected(), kShipped);
}

// A decimal comma locale writes commas, the font size keeps its point, and
// the stamp's own handler reads every field back to the same values.
TEST(StampConfig, WhatItWritesTheStampReadsToTheSameValuesUnderACommaLocale) {
    SeparatorGuard guard;
    setDecimalSeparator(',');
    StampConfig c;
    c.picture = "Winter\\frost-180.png";
    c.font = "DejaVu Serif";
    c.style = 6;
    c.size = 12.5;
    c.textX = 1.5;
    c.textY = -0.3;
    c.shadowX = 2.5;
    c.hue = 30.5;
    c.saturation = 80;
    c.transparency = 12.5;
    const std::string text = c.selected();
    EXPECT_NE(text.find("|12.5|"), std::string::npos) << text;
    EXPECT_NE(text.find("|1,5|-0,3|"), std::string::npos) << text;
    EXPECT_EQ(StampConfig::parse(text), c);

    ProgramState state;
    NoHost host;
    StampCommands cmds(state, host);
    cmds.setText(c.commandA());
    EXPECT_FALSE(cmds.lastFault()) << cmds.lastFault()->description;
    EXPECT_FLOAT_EQ(state.stamp.FontSize, 12.5f);
    EXPECT_FLOAT_EQ(state.stamp.TextY, -0.3f);
    EXPECT_TRUE(state.stamp.FontItalic && state.stamp.FontUnderline && !state.stamp.FontBold);
    EXPECT_FLOAT_EQ(state.adjust.PicOpacity, 0.875f);
    EXPECT_EQ(cmds.SkinName, c.picture);
    // The single commands the tool sends carry the same texts.
    EXPECT_EQ(c.commandAdjust(), "p=30,5|80|100|0|12,5");
    EXPECT_EQ(c.commandP(), "P=Winter\\frost-180.png|30,5|80|100|0|12,5");
}

TEST(StampConfig, ASelectionWithAMissingOrBrokenFieldIsRefused) {
    const char* const broken[] = {
        "",
        "Classic\\panel-200.png|Arial|1|40",                                                      // too few fields
        "Classic\\panel-200.png|Arial|x|40|16777215|0|0|0|2|-2|140|1644825|2|True|True|True|True|0|100|100|0|0", // style
        "Classic\\panel-200.png|Arial|1|40|16777215|0|0|0|2|-2|300|1644825|2|True|True|True|True|0|100|100|0|0", // alpha
        "Classic\\panel-200.png|Arial|1|40|16777215|0|0|0|2|-2|140|1644825|2|Yes|True|True|True|0|100|100|0|0", // boolean
    };
    for (const char* text : broken)
        EXPECT_FALSE(StampConfig::parse(text)) << text;
}
