// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/GlyphOutlines.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace cv::render::test {
namespace {

// The largest distance between matching points of two paths, or -1 when
// they differ in their elements' number or kinds.
double worstDistance(const QPainterPath& a, const QPainterPath& b) {
    if (a.elementCount() != b.elementCount())
        return -1;
    double worst = 0;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element p = a.elementAt(i), q = b.elementAt(i);
        if (p.type != q.type)
            return -1;
        worst = std::max({worst, std::fabs(p.x - q.x), std::fabs(p.y - q.y)});
    }
    return worst;
}

QFont boldAt(int pixels) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(true);
    font.setKerning(true);
    return font;
}

// The outline built from the glyphs is the one addText gives, point for point
// (to the last bits of a coordinate), for readings, kerned pairs, a space, a
// glyph the face may lack and an underlined text; and a second text in the
// same font loads only the glyphs it adds.
TEST(GlyphOutlines, AreTheOutlineOfAddTextAndLoadEachGlyphOnce) {
    GlyphOutlines outlines;
    struct Case {
        const char* text;
        bool underline;
    };
    for (const Case& c : {Case{"+7°", false}, Case{"-12.5°", false}, Case{"+23.4 °C", false}, Case{"AV Wo", false},
                          Case{"?°", false}, Case{"−7\u2103", false}, Case{"+7°", true}}) {
        QFont font = boldAt(256);
        font.setUnderline(c.underline);
        const QString text = QString::fromUtf8(c.text);
        const qreal ascent = QFontMetricsF(font).ascent();
        QPainterPath want;
        want.addText(3.25, ascent, font, text);
        const QPainterPath got = outlines.outline(3.25, ascent, font, text);
        const double worst = worstDistance(want, got);
        EXPECT_GE(worst, 0) << c.text;
        EXPECT_LT(worst, 1e-9) << c.text;
    }

    GlyphOutlines fresh;
    const QFont font = boldAt(256);
    fresh.outline(0, 0, font, QStringLiteral("+7"));
    const auto held = fresh.held();
    EXPECT_GT(held, 0);
    fresh.outline(0, 0, font, QStringLiteral("7+7"));
    EXPECT_EQ(fresh.held(), held);
    fresh.outline(0, 0, font, QStringLiteral("+8"));
    EXPECT_EQ(fresh.held(), held + 1);
    // Another size starts the store again.
    fresh.outline(0, 0, boldAt(40), QStringLiteral("+8"));
    EXPECT_EQ(fresh.held(), 2);
    EXPECT_TRUE(fresh.outline(0, 0, font, QString()).isEmpty());
}

} // namespace
} // namespace cv::render::test
