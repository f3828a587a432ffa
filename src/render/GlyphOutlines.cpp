// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/GlyphOutlines.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

namespace cv::render {

namespace {

constexpr qsizetype kMostGlyphs = 512;

QString faceKey(const QRawFont& raw) {
    return raw.familyName() + QLatin1Char('|') + raw.styleName() + QLatin1Char('|') +
           QString::number(raw.pixelSize()) + QLatin1Char('|') + QString::number(raw.weight()) +
           QLatin1Char('|') + QString::number(static_cast<int>(raw.style()));
}

} // namespace

QPainterPath GlyphOutlines::outline(qreal x, qreal y, const QFont& font, const QString& text) {
    QPainterPath path;
    if (text.isEmpty())
        return path;
    if (font.underline() || font.strikeOut() || font.overline() || text.isRightToLeft()) {
        path.addText(x, y, font, text);
        return path;
    }
    const QString key = font.key();
    if (key != fontKey_ || glyphs_.size() > kMostGlyphs) {
        glyphs_.clear();
        fontKey_ = key;
        face_.clear();
    }
    QTextLayout layout(text, font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return path;
    // Glyphs from more than one face (a character the font lacks) come in
    // runs by face rather than in the order of the line; such a text is left
    // to addText.
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1) {
        path.addText(x, y, font, text);
        return path;
    }
    const QGlyphRun& run = runs.front();
    const QRawFont raw = run.rawFont();
    // A text in one face other than the last (all of it drawn by a fallback
    // face) starts the store again, so that the indexes stay of one face.
    if (const QString face = faceKey(raw); face != face_) {
        glyphs_.clear();
        face_ = face;
    }
    const QList<quint32> indexes = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
        auto it = glyphs_.constFind(indexes[i]);
        if (it == glyphs_.constEnd())
            it = glyphs_.insert(indexes[i], raw.pathForGlyph(indexes[i]));
        // The layout puts the baseline one ascent below its top.
        path.addPath(it->translated(x + positions[i].x(), y + (positions[i].y() - line.ascent())));
    }
    return path;
}

} // namespace cv::render
