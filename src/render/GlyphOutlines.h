// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QHash>
#include <QPainterPath>
#include <QString>

namespace cv::render {

// The outline of a line of text, as QPainterPath::addText makes it, from the
// outlines of its glyphs: each glyph's outline is taken from the font once
// and then placed at its position in the laid-out line, so that a new text in
// the same font costs the layout and no glyph loading. The outlines are those
// of the font's own engine at the font's pixel size; a font of another
// family, size or style starts the store again, which holds at most the
// glyphs of one font (a few hundred).
class GlyphOutlines {
public:
    // The text's outline with the left end of its baseline at (x, y), as
    // path.addText(x, y, font, text) gives it (to the last bits of the
    // coordinates' precision). Text with an underline, a strike-out or an
    // overline, or written right to left, is handed to addText itself.
    QPainterPath outline(qreal x, qreal y, const QFont& font, const QString& text);

    // How many glyph outlines are held (for the tests).
    qsizetype held() const { return glyphs_.size(); }

private:
    QString fontKey_;                    // the font the glyphs are of
    QString face_;                       // and the face that drew them
    QHash<quint32, QPainterPath> glyphs_; // glyph index -> outline at (0, 0)
};

} // namespace cv::render
