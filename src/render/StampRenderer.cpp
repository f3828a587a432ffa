// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/StampRenderer.h"

#include "base/Texts.h"
#include "platform/stores/Files.h"
#include "platform/desktop/MessageBox.h"
#include "render/BicubicScale.h"
#include "render/FontFamilies.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <string_view>
#include <functional>

namespace cv::render {

namespace {

// Glyph outlines are taken at this pixel size and scaled to FontSize, because
// a font's pixel size is a whole number while FontSize is not. At this size
// hinting moves an outline by less than a pixel of the scaled text.
constexpr int kReferencePixels = 256;

QFont stampFont(const QString& family, const StampParams& p) {
    QFont font(family);
    font.setPixelSize(kReferencePixels);
    font.setBold(p.FontBold);
    font.setItalic(p.FontItalic);
    font.setUnderline(p.FontUnderline);
    font.setKerning(true);
    return font;
}

QString trailingTrimmed(QString s) {
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

// The skin file's bytes, or the status of the refusal. The platform's reader
// never blocks (a FIFO in place of the picture) and reads only a regular file
// of at most the cap.
std::optional<std::string> readSkinFile(const std::string& path, int32_t& status) {
    platform::FileRead r = platform::readFile(path, kMaxSkinFileBytes);
    if (r.status == platform::ReadStatus::Ok)
        return std::move(r.bytes);
    status = r.status == platform::ReadStatus::TooLarge ? OutOfMemory : FileNotFound;
    return std::nullopt;
}

// The format told by the file's first bytes.
QByteArray formatHint(const QByteArray& head) {
    if (head.startsWith("\x89PNG"))
        return "png";
    if (head.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (head.startsWith("GIF8"))
        return "gif";
    if (head.startsWith("BM"))
        return "bmp";
    return {};
}

// Decodes the picture from the stream. The header's size is read first, so
// that an oversized picture is refused before it takes any memory.
int32_t loadPicture(QBuffer& stream, QImage& picture) {
    if (stream.size() == 0)
        return InvalidParameter;
    // With the format known from the first bytes, only that decoder is asked
    // (and only its plugin loaded); the reader would otherwise load every
    // image plugin to probe the bytes, even with the format given.
    const QByteArray format = formatHint(stream.data().left(8));
    QImageReader reader(&stream, format);
    if (!format.isEmpty())
        reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return InvalidParameter;
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        return OutOfMemory;
    // The reader's size is not always what the decoder paints: for a GIF it is
    // the first frame's, yet the whole screen is painted, and the screen's own
    // size stands in bytes 6 to 9. Any other such case is caught by holding the
    // decoder to the memory of the largest picture allowed and by measuring
    // what it made.
    const QByteArray head = stream.data().left(10);
    if (head.size() == 10 && head.startsWith("GIF8")) {
        const auto byte = [&](int i) { return static_cast<int>(static_cast<unsigned char>(head[i])); };
        if (byte(6) + 256 * byte(7) > kMaxPictureSide || byte(8) + 256 * byte(9) > kMaxPictureSide)
            return OutOfMemory;
    }
    // A picture within the sides may still decode into more memory than the
    // largest allowed picture takes (a 16-bit PNG takes 8 bytes a pixel): it
    // is refused here as the others are, before the decoder would refuse it
    // itself. The limit stays, for a decoder that does not tell its format.
    constexpr int64_t kMaxPictureBytes = int64_t{kMaxPictureSide} * kMaxPictureSide * 4;
    const QImage::Format decoded = reader.imageFormat();
    if (decoded != QImage::Format_Invalid) {
        const int64_t bits = QImage::toPixelFormat(decoded).bitsPerPixel();
        if (int64_t{size.width()} * size.height() * bits / 8 > kMaxPictureBytes)
            return OutOfMemory;
    }
    reader.setAllocationLimit(static_cast<int>(kMaxPictureBytes / (1024 * 1024) + 1));
    picture = reader.read();
    if (picture.isNull())
        return InvalidParameter;
    if (picture.width() > kMaxPictureSide || picture.height() > kMaxPictureSide) {
        picture = QImage();
        return OutOfMemory;
    }
    return Ok;
}

uint32_t opaque(int32_t rgb) { return (static_cast<uint32_t>(rgb) & 0xFFFFFFu) | 0xFF000000u; }

// x * y / 255, rounded, for bytes.
inline uint32_t mul255(uint32_t x, uint32_t y) {
    const uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

// The smoothed coverage of a path over an integer rectangle: the alpha of an
// opaque fill, 0..255 per pixel.
struct Coverage {
    QRect area;
    QImage mask; // premultiplied ARGB; only the alpha is read
};

// With a pen, the coverage of the path's outline drawn with that pen.
Coverage coverageOf(const QPainterPath& path, const QRect& limit, const QPen* pen = nullptr) {
    Coverage c;
    const qreal margin = pen ? pen->widthF() / 2 + 1 : 1;
    c.area = path.boundingRect().adjusted(-margin, -margin, margin, margin).toAlignedRect() & limit;
    if (c.area.isEmpty())
        return c;
    c.mask = QImage(c.area.size(), QImage::Format_ARGB32_Premultiplied);
    c.mask.fill(0);
    QPainter p(&c.mask);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(-c.area.topLeft());
    if (pen)
        p.strokePath(path, QPen(Qt::black, pen->widthF(), Qt::SolidLine, pen->capStyle(), pen->joinStyle()));
    else
        p.fillPath(path, Qt::black);
    return c;
}

// Each byte of x times a / 255, two bytes per multiplication.
inline uint32_t byteMul(uint32_t x, uint32_t a) {
    uint32_t t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

// Lays a colour through a coverage, moved by shift, over the target: for each
// pixel the colour with alpha times coverage, source over. That is what a
// smoothed fill of the path in that colour gives.
void composite(QImage& target, const Coverage& c, QPoint shift, uint32_t argb) {
    if (c.mask.isNull())
        return;
    const QRect dest = c.area.translated(shift) & target.rect();
    if (dest.isEmpty())
        return;
    const uint32_t alpha = argb >> 24;
    const uint32_t solid = argb | 0xff000000u; // the colour at full alpha, premultiplied
    for (int y = dest.top(); y <= dest.bottom(); ++y) {
        auto* d = reinterpret_cast<uint32_t*>(target.scanLine(y)) + dest.left();
        const auto* m = reinterpret_cast<const uint32_t*>(c.mask.constScanLine(y - shift.y() - c.area.top())) +
                        (dest.left() - shift.x() - c.area.left());
        for (int i = 0; i < dest.width(); ++i) {
            const uint32_t cov = m[i] >> 24;
            if (cov == 0)
                continue;
            const uint32_t a = mul255(cov, alpha);
            // Inside an opaque shape the colour covers the pixel (what the
            // sum below gives for a = 255).
            if (a == 255) {
                d[i] = solid;
                continue;
            }
            // Source over a premultiplied pixel: no channel can exceed the
            // alpha, as both terms keep that order.
            d[i] = byteMul(solid, a) + byteMul(d[i], 255 - a);
        }
    }
}

bool whole(double v) { return std::floor(v) == v && std::fabs(v) < 1e6; }

} // namespace

int roundHalfEven(float v) { return static_cast<int>(std::nearbyint(v)); }

float outlinePenWidth(float w, bool lineBehind) {
    if (lineBehind)
        return w * (1.1414f - 0.0356f * w) + 0.8832f;
    return (w + 3.0f) / 3.0f;
}

QSizeF measureStampText(const QString& family, const StampParams& params) {
    const QFont font = stampFont(family, params);
    const QFontMetricsF fm(font);
    const double k = params.FontSize / kReferencePixels;
    const QString text = trailingTrimmed(QString::fromStdString(params.Text));
    return {fm.horizontalAdvance(text) * k, fm.lineSpacing() * k};
}

void DrawIndicator(QPainter& g, float w, float h, const IndParams& indicator) {
    const float s = indicator.Size;
    const float m = s / 6.0f;
    float x = 0;
    float y = 0;
    switch (indicator.Pos) {
    case 0: x = 3; y = 3; break;
    case 1: x = w - s - 3; y = h - s - 3; break;
    case 2: x = w - s - 3; y = 3; break;
    case 3: x = 3; y = h - s - 3; break;
    case 4: x = (w - s) / 2; y = 3; break;
    case 5: x = (w - s) / 2; y = h - s - 3; break;
    default: break;
    }
    const float d = s < 18 ? 7 : s < 20 ? 9 : s < 27 ? 10 : s < 35 ? 12 : 14;
    const QRectF disc(x, y, s, s);
    QPainterPath red;
    red.addEllipse(disc);
    g.fillPath(red, QColor(255, 0, 0, 255));
    // The ring, a circle drawn with a pen of width s / d, is the band between
    // the circles half a pen width outside and inside; filling that band is
    // the same shape and much cheaper than stroking. The bar lies well inside
    // the band's inner circle (its corners reach 0.71 of the radius, the band
    // starts at 0.85 or more), so one even-odd path holds both.
    const float half = s / d / 2;
    QPainterPath white;
    white.setFillRule(Qt::OddEvenFill);
    white.addEllipse(disc.adjusted(-half, -half, half, half));
    if (s > 2 * half)
        white.addEllipse(disc.adjusted(half, half, -half, -half));
    white.addRect(QRectF(x + m, y + 3 * s / 8, s - 2 * m, s / 4));
    g.fillPath(white, QColor(255, 255, 255, 255));
}

StampRenderer::StampRenderer(ProgramState& state, Gdip& gdip, StampHost& host, StampSurface& surface)
    : state_(state), gdip_(gdip), host_(host), surface_(surface) {}

void StampRenderer::DrawTemper(bool fChangePic) {
    std::string path = host_.SkinFile();
    if (fChangePic) {
        if (!platform::fileExists(path)) {
            // The path as the file system spells it, not as the catalogue does.
            platform::showMessageBox({textArg(translate("StampRenderer", "Файл: %1\r\nНет доступа!"),
                                              {platform::nativePath(path)}),
                                      translate("StampRenderer", "Ошибка..."),
                                      platform::MsgIcon::Critical, platform::MsgButtons::Ok});
            return;
        }
        if (state_.ScaleAutoOff)
            state_.stamp.ScaleOn = false;
    } else {
        path.clear();
    }
    DrawStrOnFilePic(path, host_.temperText());
}

void StampRenderer::DrawStrOnFilePic(const std::string& file, const std::string& text) {
    if (gdip_.GdipCheck(gdip_.GdipInit(1)) != Ok) {
        platform::showMessageBox({"GDI+ not inizialized.", "GDI Error", platform::MsgIcon::None,
                                  platform::MsgButtons::Ok});
        return;
    }
    StampParams& p = state_.stamp;
    p.TextAlpha = 255;
    p.LineAlpha = 255;
    p.Text = text;
    p.WinTrans = state_.TransOn ? state_.Trans : 0;
    bool replaced = false;
    DrawStamp(file, p, state_.adjust, state_.ind, replaced);
    gdip_.GdipRelease();
    if (replaced)
        host_.SendText("F=" + p.FontName);
}

bool StampRenderer::StreamFromBytes(const std::string& bytes, QByteArray& block) {
    const auto n = static_cast<qsizetype>(bytes.size());
    bool allocated = false;
    try {
        block = QByteArray(n, Qt::Uninitialized);
        allocated = true;
    } catch (const std::bad_alloc&) {
    }
    gdip_.GdipStep = 1;
    if (!allocated || gdip_.outcome(GdipCall::AllocBlock, Ok) != Ok) {
        block.clear();
        gdip_.GdipErrLog(0);
        return false;
    }
    gdip_.GdipStep = 2;
    if (gdip_.outcome(GdipCall::LockBlock, Ok) != Ok) {
        block.clear();
        gdip_.GdipErrLog(0);
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), block.data());
    gdip_.GdipStep = 3;
    return true;
}

// The text's shape and outline at the origin of the main pass, and their
// coverages, made at first use. A pass whose origin lies a whole number of
// pixels away (the shadow, with the usual whole offsets) reuses them shifted,
// so that each shape is smoothed once per drawing instead of once per pass.
struct StampRenderer::TextLayers {
    QImage& target;
    QPainterPath shape; // at (0, 0)
    QPen pen;           // the outline pen
    QPointF origin;
    QRect limit;
    std::optional<Coverage> shapeAt;
    std::optional<Coverage> outlineAt;

    void fill(bool ofOutline, QPointF at, uint32_t argb) {
        // A position or pen width that is not a number (from absurd offsets
        // or LineWidth) draws nothing.
        if ((argb >> 24) == 0 || !std::isfinite(at.x()) || !std::isfinite(at.y()) ||
            (ofOutline && !std::isfinite(pen.widthF())))
            return;
        const QPen* outlinePen = ofOutline ? &pen : nullptr;
        const QPointF d = at - origin;
        const QPoint shift(whole(d.x()) ? static_cast<int>(d.x()) : 0, whole(d.y()) ? static_cast<int>(d.y()) : 0);
        if (whole(d.x()) && whole(d.y()) && limit.contains(target.rect().translated(-shift))) {
            std::optional<Coverage>& c = ofOutline ? outlineAt : shapeAt;
            if (!c)
                c = coverageOf(shape.translated(origin), limit, outlinePen);
            composite(target, *c, shift, argb);
        } else {
            composite(target, coverageOf(shape.translated(at), target.rect(), outlinePen), QPoint(0, 0), argb);
        }
    }
};

struct StampRenderer::TextCache {
    // Everything the shape and its coverages are made from.
    QString family;
    std::string text;
    float fontSize = 0;
    bool bold = false, italic = false, underline = false;
    qreal penWidth = 0;
    QPointF origin;
    QRect limit;
    QSize bitmap;

    QPainterPath shape;
    std::optional<Coverage> shapeAt;
    std::optional<Coverage> outlineAt;

    bool sameAs(const TextCache& o) const {
        return family == o.family && text == o.text && fontSize == o.fontSize && bold == o.bold &&
               italic == o.italic && underline == o.underline && penWidth == o.penWidth && origin == o.origin &&
               limit == o.limit && bitmap == o.bitmap;
    }
};

void StampRenderer::DrawTextPass(TextLayers& layers, uint32_t brushColor, uint32_t penColor, QPointF& point,
                                 float factor, bool fill, bool draw, const StampParams& params, qreal ratio) {
    // The origin moves even when the brush cannot be made: the main pass moves
    // it back by the same amount, and the main text must not be displaced by a
    // failed shadow.
    point.rx() += params.ShadowX * factor * ratio;
    point.ry() -= params.ShadowY * factor * ratio;
    if (gdip_.GdipCheck(gdip_.outcome(GdipCall::CreateBrush, Ok)) != Ok)
        return;
    if (!draw)
        return;
    if (fill && !params.LineBehind)
        layers.fill(false, point, brushColor);
    if (params.LineOn)
        layers.fill(true, point, penColor);
    if (fill && params.LineBehind)
        layers.fill(false, point, brushColor);
}

StampRenderer::FaceInputs StampRenderer::faceInputs(const StampParams& params, const PicAdjust& adjust,
                                                    const IndParams& indicator) const {
    return {params, adjust, indicator, surface_.devicePixelRatio(), PicBytes.size(),
            std::hash<std::string_view>{}(PicBytes)};
}

void StampRenderer::DrawStamp(const std::string& file, StampParams& params, const PicAdjust& adjust,
                              const IndParams& indicator, bool& fontReplaced) {
    fontReplaced = false;
    // The face shown already is what this drawing would make. A test that
    // makes calls fail wants every drawing made.
    if (file.empty() && shownFace_ && !gdip_.faultHook && *shownFace_ == faceInputs(params, adjust, indicator))
        return;
    shownFace_.reset();
    const uint64_t failuresBefore = gdip_.failuresLogged();

    // 1-2. Style, colours and the outline pen.
    const uint32_t shadowColor =
        static_cast<uint32_t>(params.ShadowColor) | (static_cast<uint32_t>(params.ShadowAlpha) << 24);
    const uint32_t textColor = opaque(params.TextColor);
    const uint32_t lineColor = opaque(params.LineColor);
    const float penWidth = outlinePenWidth(params.LineWidth, params.LineBehind);

    // 3. A new file replaces the cached bytes only once its picture decodes
    // (steps 4 to 11); until then the previous bytes are kept aside, so that a
    // broken file does not break every later redraw.
    std::optional<std::string> previous;
    if (!file.empty()) {
        int32_t status = Ok;
        std::optional<std::string> bytes = readSkinFile(file, status);
        if (!bytes) {
            gdip_.GdipStep = 10;
            gdip_.GdipCheck(status);
            return;
        }
        previous = std::move(PicBytes);
        PicBytes = std::move(*bytes);
    } else if (PicBytes.empty()) {
        // No skin was ever loaded: there is nothing to draw and nothing wrong.
        return;
    }
    auto keepPrevious = [&] {
        if (previous)
            PicBytes = std::move(*previous);
    };

    // 4. The stream over a copy of the bytes.
    QByteArray block;
    if (!StreamFromBytes(PicBytes, block)) {
        keepPrevious();
        return;
    }
    QBuffer stream(&block);
    stream.open(QIODevice::ReadOnly);

    // 5. The picture.
    gdip_.GdipStep = 10;
    QImage picture;
    if (gdip_.GdipCheck(gdip_.outcome(GdipCall::LoadImage, loadPicture(stream, picture))) != Ok) {
        keepPrevious();
        return;
    }
    bool reached12 = false;
    QImage bitmap;
    uint8_t constantAlpha = 255;
    // The face is drawn in device pixels; everything placed on it is given in
    // logical pixels and multiplied by the ratio.
    qreal ratio = surface_.devicePixelRatio();
    if (!std::isfinite(ratio) || ratio < 1.0 || ratio > 8.0)
        ratio = 1.0;

    // 6. Its size.
    gdip_.GdipStep = 11;
    if (gdip_.GdipCheck(gdip_.outcome(GdipCall::GetDimension, Ok)) != Ok) {
        keepPrevious();
    } else {
        const auto picW = static_cast<float>(picture.width());
        const auto picH = static_cast<float>(picture.height());

        // 7. The stamp's size and the off-screen bitmap.
        const float fx = params.ScaleOn ? params.ScaleX / 100.0f : 1.0f;
        const float fy = params.ScaleOn ? params.ScaleY / 100.0f : 1.0f;
        const float w = fx * picW;
        const float h = fy * picH;
        int32_t surfaceStatus = Ok;
        int wr = 0;
        int hr = 0;
        int dw = 0;
        int dh = 0;
        if (!std::isfinite(w) || !std::isfinite(h)) {
            surfaceStatus = InvalidParameter;
        } else if (w > kMaxStampSide || h > kMaxStampSide) {
            surfaceStatus = OutOfMemory;
        } else {
            wr = roundHalfEven(w);
            hr = roundHalfEven(h);
            if (wr < 1 || hr < 1)
                surfaceStatus = InvalidParameter;
            else if (int64_t{wr} * hr > kMaxStampPixels)
                surfaceStatus = OutOfMemory;
        }
        if (surfaceStatus == Ok) {
            dw = static_cast<int>(std::lround(wr * ratio));
            dh = static_cast<int>(std::lround(hr * ratio));
            if (dw > kMaxStampSide || dh > kMaxStampSide || int64_t{dw} * dh > kMaxStampPixels) {
                ratio = 1.0;
                dw = wr;
                dh = hr;
            }
            surface_.resizeStamp(wr, hr);
            // Every pixel is written by the picture's scaling below.
            bitmap = QImage(dw, dh, QImage::Format_ARGB32_Premultiplied);
            if (bitmap.isNull())
                surfaceStatus = OutOfMemory;
        }

        // 8. The drawing surface on the bitmap.
        gdip_.GdipStep = 12;
        // A painter is taken only for the sign (below): the picture and the
        // text are written into the bitmap's pixels directly.
        QPainter g;
        if (gdip_.GdipCheck(gdip_.outcome(GdipCall::CreateGraphics, surfaceStatus)) == Ok) {

            // 9. The colour-adjusted picture, scaled into (0, 0, W, H).
            gdip_.GdipStep = 13;
            const ColorMatrix matrix = MakeColorMatrix(adjust);
            applyColorMatrix(picture, matrix);
            // Premultiplied in place, so that the scaler reads the picture as
            // it is instead of a converted copy.
            picture.convertTo(QImage::Format_ARGB32_Premultiplied);
            // The picture is the first thing on the empty bitmap.
            scaleBicubic(picture, static_cast<float>(w * ratio), static_cast<float>(h * ratio), bitmap);
            if (gdip_.GdipCheck(gdip_.outcome(GdipCall::DrawImage, Ok)) == Ok) {
                // 10. The text.
                std::optional<QString> family;
                for (;;) {
                    gdip_.GdipStep = 14;
                    family = resolveFontFamily(QString::fromStdString(params.FontName));
                    const int32_t st = gdip_.outcome(GdipCall::CreateFontFamily, family ? Ok : FontFamilyNotFound);
                    if (gdip_.GdipCheck(st) == Ok)
                        break;
                    family.reset();
                    if (fontReplaced)
                        break;
                    fontReplaced = true;
                    params.FontName = "Arial";
                }
                if (family) {
                    gdip_.GdipStep = 15;
                    const bool sizeOk = std::isfinite(params.FontSize) && params.FontSize > 0;
                    if (gdip_.GdipCheck(gdip_.outcome(GdipCall::CreateFont, sizeOk ? Ok : InvalidParameter)) ==
                        Ok) {
                        gdip_.GdipStep = 16;
                        gdip_.GdipStep = 17;
                        if (gdip_.GdipCheck(gdip_.outcome(GdipCall::CreateStringFormat, Ok)) == Ok) {
                            const QSizeF box = measureStampText(*family, params);
                            QPointF point((w - box.width()) / 2 + fx * params.TextX,
                                          (h - box.height()) / 2 - fy * params.TextY);
                            point *= ratio;
                            gdip_.GdipStep = 18;
                            const QPen pen(Qt::black, penWidth * ratio, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
                            // The coverages at the main origin also serve a
                            // shadow a whole number of pixels away, as long as
                            // it is not further off than the stamp is large.
                            const QPointF shadowShift(params.ShadowX * ratio, -params.ShadowY * ratio);
                            QRect limit = bitmap.rect();
                            if (whole(shadowShift.x()) && whole(shadowShift.y()) &&
                                std::fabs(shadowShift.x()) <= dw && std::fabs(shadowShift.y()) <= dh)
                                limit |= bitmap.rect().translated(-shadowShift.toPoint());
                            auto key = std::make_shared<TextCache>();
                            key->family = *family;
                            key->text = params.Text;
                            key->fontSize = params.FontSize;
                            key->bold = params.FontBold;
                            key->italic = params.FontItalic;
                            key->underline = params.FontUnderline;
                            key->penWidth = pen.widthF();
                            key->origin = point;
                            key->limit = limit;
                            key->bitmap = bitmap.size();
                            if (textCache_ && textCache_->sameAs(*key)) {
                                key = textCache_;
                            } else {
                                // The glyph outlines at the origin: the top of
                                // the line box at (0, 0), the baseline one
                                // ascent below.
                                const QFont font = stampFont(*family, params);
                                const double k = params.FontSize / kReferencePixels * ratio;
                                QPainterPath glyphs = glyphOutlines_.outline(
                                    0, QFontMetricsF(font).ascent(), font, QString::fromStdString(params.Text));
                                glyphs.setFillRule(Qt::WindingFill);
                                key->shape = QTransform::fromScale(k, k).map(glyphs);
                                key->shape.setFillRule(Qt::WindingFill);
                            }
                            TextLayers layers{bitmap, key->shape, pen, point, limit, key->shapeAt, key->outlineAt};
                            // The passes lay their colours on the bitmap's
                            // pixels directly.
                            DrawTextPass(layers, shadowColor, shadowColor, point, +1, params.ShadowOn,
                                         params.ShadowOn, params, ratio);
                            DrawTextPass(layers, textColor, lineColor, point, -1, params.TextFill, true, params,
                                         ratio);
                            key->shapeAt = std::move(layers.shapeAt);
                            key->outlineAt = std::move(layers.outlineAt);
                            textCache_ = std::move(key);
                            gdip_.GdipCheck(gdip_.outcome(GdipCall::DeleteStringFormat, Ok));
                        }
                        gdip_.GdipCheck(gdip_.outcome(GdipCall::DeleteFont, Ok));
                    }
                    gdip_.GdipCheck(gdip_.outcome(GdipCall::DeleteFontFamily, Ok));
                }

                // 11. The stale-reading sign.
                // The painter takes the bitmap again only for the sign.
                if (indicator.Stale && g.begin(&bitmap)) {
                    g.setRenderHint(QPainter::Antialiasing, true);
                    g.setRenderHint(QPainter::SmoothPixmapTransform, true);
                    g.scale(ratio, ratio);
                    DrawIndicator(g, w, h, indicator);
                }

                // 12. The update of the layered window is prepared.
                reached12 = true;
                constantAlpha = static_cast<uint8_t>(255 - params.WinTrans);
            }

            // 13. Release graphics.
            gdip_.GdipCheck(gdip_.outcome(GdipCall::DisposeImageAttributes, Ok));
            if (g.isActive())
                g.end();
            gdip_.GdipCheck(gdip_.outcome(GdipCall::DeleteGraphics, Ok));
        }
    }

    // 14. Release picture.
    picture = QImage();
    gdip_.GdipCheck(gdip_.outcome(GdipCall::DisposeImage, Ok));
    stream.close();

    // 15. Finish.
    if (reached12) {
        bitmap.setDevicePixelRatio(ratio);
        surface_.update(bitmap, constantAlpha);
        if (gdip_.failuresLogged() == failuresBefore)
            shownFace_ = faceInputs(params, adjust, indicator);
    }
}

} // namespace cv::render
