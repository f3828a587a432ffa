// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/TrayDigits.h"

#include "base/NumberText.h"
#include "render/FontFamilies.h"
#include "render/TrayIcon.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace cv::render {

namespace {

QRgb fromBgr(int64_t c) {
    const auto v = static_cast<uint32_t>(c);
    return qRgb(static_cast<int>(v & 0xff), static_cast<int>((v >> 8) & 0xff), static_cast<int>((v >> 16) & 0xff));
}

// The canvas font: the 8.25-point sans serif of the notification canvas,
// 11 pixels at 96 dots per inch, drawn without smoothing so that the key
// colour of the icon meets whole pixels.
const QString& canvasFamily() {
    static const QString family = [] {
        if (auto f = resolveFontFamily(QStringLiteral("MS Sans Serif")))
            return *f;
        if (auto f = resolveFontFamily(QStringLiteral("Arial")))
            return *f;
        return QFont().family();
    }();
    return family;
}

QFont canvasFont(bool bold) {
    QFont font(canvasFamily());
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

QRgb TrayHaloColor(int32_t foreColor) {
    const QRgb c = fromBgr(foreColor);
    const int luma = (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000;
    return luma < 128 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
}

QImage WithTrayHalo(const QImage& icon, QRgb halo) {
    QImage out = icon.convertToFormat(QImage::Format_ARGB32);
    const int w = icon.width(), h = icon.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (qAlpha(icon.pixel(x, y)) != 0)
                continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < w && ny < h && qAlpha(icon.pixel(nx, ny)) != 0;
                }
            if (near)
                out.setPixel(x, y, halo | 0xFF000000u);
        }
    return out;
}

QImage TrayDigitImage(const TrayCanvas& canvas, const std::string& text, bool transparent, int size) {
    const double k = static_cast<double>(size) / kTrayIconSize;
    // The digits' coverage, 0..255 per pixel.
    QFont font(canvasFamily());
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(11 * k))));
    font.setBold(canvas.FontBold);
    // Hinted outlines put the stems on whole pixels, which keeps the small
    // sizes crisp.
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    const QPointF origin(0, std::round(1 * k + QFontMetricsF(font).ascent()));
    const QString shown = QString::fromStdString(text);
    QImage mask(size, size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(origin, shown);
    }
    const QRgb fg = fromBgr(canvas.ForeColor);
    const QRgb bg = fromBgr(canvas.BackColor);
    const QRgb key = transparent ? bg : qRgb(0, 0, 0);
    const bool digits = (fg & 0xFFFFFF) != (key & 0xFFFFFF);
    const bool back = (bg & 0xFFFFFF) != (key & 0xFFFFFF);

    // The halo: the digits' outlines widened by k on every side, under the
    // digits.
    QImage halo;
    if (transparent && digits) {
        halo = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
        halo.fill(0);
        QPainterPath path;
        path.addText(origin, font, shown);
        QPainter p(&halo);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.fillPath(path, Qt::black);
        p.strokePath(path, QPen(Qt::black, 2 * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    const QRgb haloColour = TrayHaloColor(canvas.ForeColor);

    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size; ++y) {
        const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const int c = digits ? qAlpha(m[x]) : 0;
            // Below the digits: the background, or the halo on a see-through one.
            int under = back ? 255 - qAlpha(m[x]) : 0;
            QRgb underColour = bg;
            if (!halo.isNull()) {
                under = qAlpha(reinterpret_cast<const QRgb*>(halo.constScanLine(y))[x]) * (255 - c) / 255;
                underColour = haloColour;
            }
            const auto mix = [&](int (*ch)(QRgb)) { return (ch(fg) * c + ch(underColour) * under + 127) / 255; };
            d[x] = qRgba(mix(qRed), mix(qGreen), mix(qBlue), std::min(255, c + under));
        }
    }
    return out;
}

const std::vector<int>& TrayIconEntrySizes() {
    static const std::vector<int> sizes = [] {
        std::vector<int> made;
        for (int logical : kTrayIconSizes)
            for (int ratio : {1, 2})
                if (std::find(made.begin(), made.end(), logical * ratio) == made.end())
                    made.push_back(logical * ratio);
        return made;
    }();
    return sizes;
}

QImage TrayIconEntry(const TrayCanvas& canvas, const std::string& text, bool transparent, int px) {
    if (px == kTrayIconSize)
        return transparent ? WithTrayHalo(canvas.Picture, TrayHaloColor(canvas.ForeColor)) : canvas.Picture;
    return TrayDigitImage(canvas, text, transparent, px);
}

bool IsShortTraySlot(const QSize& size) {
    return size.height() > 0 && size.height() < kTrayIconSize && size.width() > size.height();
}

QImage TrayShortSlotEntry(const TrayCanvas& canvas, const std::string& text, bool transparent, const QSize& slot) {
    const QImage full =
        TrayIconEntry(canvas, text, transparent, kTrayIconSize).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // What is not the corner's pixel (see-through, or the opaque background)
    // is the digits and their halo.
    const QRgb around = full.pixel(0, 0);
    QRect ink;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            if (full.pixel(x, y) != around) ink |= QRect(x, y, 1, 1);
    QImage out(slot, QImage::Format_ARGB32_Premultiplied);
    out.fill(qAlpha(around) == 0 ? QColor(Qt::transparent) : QColor::fromRgba(around));
    if (ink.isEmpty()) return out;
    QImage part = full.copy(ink);
    if (part.width() > slot.width() || part.height() > slot.height())
        part = part.scaled(slot, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter p(&out);
    p.drawImage((slot.width() - part.width()) / 2, (slot.height() - part.height()) / 2, part);
    return out;
}

namespace {

int entriesDrawn = 0;

// The entry an icon holding all of them gives for a request of `size` device
// pixels: the smallest whose area is at least the request's, else the
// largest. Every mode and state falls back to these entries, which are all
// of the normal mode and the off state.
int entryFor(const QSize& size) {
    const int wanted = size.width() * size.height();
    int covering = 0, largest = 0;
    for (int px : TrayIconEntrySizes()) {
        largest = std::max(largest, px);
        if (px * px >= wanted && (covering == 0 || px < covering))
            covering = px;
    }
    return covering != 0 ? covering : largest;
}

// The tray icon's engine: what it draws from (a copy of the canvas, the text
// and the look) and the entries drawn so far, each an icon of its own that
// answers as the whole icon would for the requests that fall on it. Copies
// of the icon share all of it.
class TrayDigitsEngine final : public QIconEngine {
public:
    struct Look {
        TrayCanvas canvas;
        std::string text;
        bool transparent = false;
        std::map<int, QIcon> drawn;
        std::map<std::pair<int, int>, QIcon> shortSlots; // short slots, by width and height
    };

    explicit TrayDigitsEngine(std::shared_ptr<Look> look) : look_(std::move(look)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const QPaintDevice* device = painter->device();
        const qreal dpr = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
        const QSize wanted = rect.size() * dpr;
        if (IsShortTraySlot(wanted)) {
            shortEntry(wanted).paint(painter, rect, Qt::AlignCenter, mode, state);
            return;
        }
        entry(entryFor(wanted)).paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (IsShortTraySlot(size)) return shortEntry(size).pixmap(size, 1.0, mode, state);
        return entry(entryFor(size)).pixmap(size, 1.0, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        if (IsShortTraySlot(size)) return size;
        const int px = entryFor(size);
        QSize actual(px, px);
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        QList<QSize> sizes;
        if (mode == QIcon::Normal && state == QIcon::Off)
            for (int px : TrayIconEntrySizes())
                sizes.append(QSize(px, px));
        return sizes;
    }

    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("TrayDigitsEngine"); }
    QIconEngine* clone() const override { return new TrayDigitsEngine(look_); }

private:
    const QIcon& entry(int px) {
        auto it = look_->drawn.find(px);
        if (it == look_->drawn.end()) {
            ++entriesDrawn;
            const QImage image = TrayIconEntry(look_->canvas, look_->text, look_->transparent, px);
            it = look_->drawn.emplace(px, QIcon(QPixmap::fromImage(image))).first;
        }
        return it->second;
    }

    const QIcon& shortEntry(const QSize& slot) {
        const std::pair<int, int> key(slot.width(), slot.height());
        auto it = look_->shortSlots.find(key);
        if (it == look_->shortSlots.end()) {
            ++entriesDrawn;
            const QImage image = TrayShortSlotEntry(look_->canvas, look_->text, look_->transparent, slot);
            it = look_->shortSlots.emplace(key, QIcon(QPixmap::fromImage(image))).first;
        }
        return it->second;
    }

    std::shared_ptr<Look> look_;
};

// What the icon's pictures are made from: equal keys draw equal icons.
std::string lookKey(const TrayCanvas& canvas, const std::string& text, bool transparent) {
    return text + '\n' + std::to_string(canvas.ForeColor) + ' ' + std::to_string(canvas.BackColor) +
           (canvas.FontBold ? " bold" : "") + (transparent ? " transparent" : "");
}

} // namespace

QIcon TrayIconAllSizes(const TrayCanvas& canvas, const std::string& text, bool transparent) {
    auto look = std::make_shared<TrayDigitsEngine::Look>();
    look->canvas = canvas;
    look->canvas.Sizes = QIcon();
    look->text = text;
    look->transparent = transparent;
    return QIcon(new TrayDigitsEngine(std::move(look)));
}

int TrayIconEntriesDrawn() { return entriesDrawn; }

void DrawTrayDigits(double t, const TraySettings& settings, TrayCanvas& canvas, TrayIcon& tray,
                    const QIcon& programIcon) {
    const bool negative = t < 0;
    canvas.ForeColor = settings.TrCol[negative ? 2 : 0];
    canvas.BackColor = settings.TrCol[negative ? 3 : 1];
    canvas.FontBold = settings.TrBold;
    if (settings.TrCif) {
        const std::string text = TrayDigitText(t, canvas.FontBold);
        // The same digits in the same look are the picture the canvas holds
        // and the icon already made from it, with the sizes it has drawn so
        // far: drawing them again would give the same pixels.
        std::string key = lookKey(canvas, text, settings.TrTrans);
        if (canvas.Sizes.isNull() || canvas.Picture.isNull() || key != canvas.SizesKey) {
            TextToIcon(canvas, text, settings.TrTrans);
            canvas.Sizes = TrayIconAllSizes(canvas, text, settings.TrTrans);
            canvas.SizesKey = std::move(key);
        }
        tray.TrayIconChange(canvas.Sizes, 1);
    } else {
        tray.TrayIconChange(programIcon, 1);
    }
}

} // namespace cv::render
