#include "render/TrayDigits.h"

#include "base/NumberText.h"
#include "render/FontFamilies.h"
#include "render/TrayIcon.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <cmath>

namespace cv::render {

namespace {

QRgb fromBgr(int64_t c) {
    const auto v = static_cast<uint32_t>(c);
    return qRgb(static_cast<int>(v & 0xff), static_cast<int>((v >> 8) & 0xff), static_cast<int>((v >> 16) & 0xff));
}

// The canvas font: the 8.25-point sans serif of the notification canvas,
// 11 pixels at 96 dots per inch, drawn without smoothing so that the key
// colour of the icon meets whole pixels.
QFont canvasFont(bool bold) {
    static const QString family = [] {
        if (auto f = resolveFontFamily(QStringLiteral("MS Sans Serif")))
            return *f;
        if (auto f = resolveFontFamily(QStringLiteral("Arial")))
            return *f;
        return QFont().family();
    }();
    QFont font(family);
    font.setPixelSize(11);
    font.setBold(bold);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

} // namespace

std::string TrayDigitText(double t, bool bold) {
    // A reading that is not a number has no digits; the icon says so rather
    // than failing in the middle of a display refresh.
    if (!std::isfinite(t))
        return " ?";
    const std::string digits = formatPattern(std::fabs(t), "0");
    std::string suffix = "°";
    if (digits.size() >= 2 && bold)
        suffix.clear();
    return (digits.size() == 1 ? " " : "") + digits + suffix;
}

QImage IconFromDC(const QImage& source, int w, int h, int64_t key) {
    QImage colour = source.copy(0, 0, w, h).convertToFormat(QImage::Format_ARGB32);
    const QRgb keyRgb = key == -1 ? (source.pixel(0, 0) & 0xFFFFFF) : (fromBgr(key) & 0xFFFFFF);
    for (int y = 0; y < colour.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(colour.scanLine(y));
        for (int x = 0; x < colour.width(); ++x)
            line[x] = (line[x] & 0xFFFFFF) == keyRgb ? 0u : (line[x] | 0xFF000000u);
    }
    return colour;
}

QIcon PictureFromIcon(const QImage& icon) { return QIcon(QPixmap::fromImage(icon)); }

void TextToIcon(TrayCanvas& canvas, const std::string& text, bool transparent) {
    QImage surface(kTrayIconSize, kTrayIconSize, QImage::Format_RGB32);
    surface.fill(fromBgr(canvas.BackColor));
    canvas.Picture = QImage();
    {
        QPainter p(&surface);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        const QFont font = canvasFont(canvas.FontBold);
        p.setFont(font);
        p.setPen(QColor(fromBgr(canvas.ForeColor)));
        p.drawText(QPointF(0, 1 + QFontMetricsF(font).ascent()), QString::fromStdString(text));
    }
    canvas.Picture = IconFromDC(surface, kTrayIconSize, kTrayIconSize, transparent ? -1 : 0);
}

void DrawTrayDigits(double t, const TraySettings& settings, TrayCanvas& canvas, TrayIcon& tray,
                    const QIcon& programIcon) {
    const bool negative = t < 0;
    canvas.ForeColor = settings.TrCol[negative ? 2 : 0];
    canvas.BackColor = settings.TrCol[negative ? 3 : 1];
    canvas.FontBold = settings.TrBold;
    if (settings.TrCif) {
        TextToIcon(canvas, TrayDigitText(t, canvas.FontBold), settings.TrTrans);
        tray.TrayIconChange(PictureFromIcon(canvas.Picture), 1);
    } else {
        tray.TrayIconChange(programIcon, 1);
    }
}

} // namespace cv::render
