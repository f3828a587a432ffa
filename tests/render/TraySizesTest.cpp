// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/TrayDigits.h"
#include "render/TrayIcon.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <numeric>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace cv::render::test {
namespace {

QString golden(const char* name) { return QStringLiteral(CV_RENDER_GOLDEN_DIR "/") + QString::fromLatin1(name); }

// The canvas for a reading as DrawTrayDigits sets it, with the default colours.
TrayCanvas canvasFor(double t, const TraySettings& s) {
    TrayCanvas c;
    c.ForeColor = s.TrCol[t < 0 ? 2 : 0];
    c.BackColor = s.TrCol[t < 0 ? 3 : 1];
    c.FontBold = s.TrBold;
    TextToIcon(c, TrayDigitText(t, c.FontBold), s.TrTrans);
    return c;
}

QImage entry(const QIcon& icon, int px) {
    return icon.pixmap(QSize(px, px)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The 16-pixel canvas is the one Part of the icon older than the other sizes:
// it is the bitmap it was (kept beside the test), the opaque look's 16-pixel
// entry is that canvas itself, and the transparent look's adds only the halo,
// on see-through pixels next to a digit.
TEST(TraySizes, TheSixteenPixelIconIsTheCanvasItWasWithTheHaloOnlyAroundTheDigits) {
    TraySettings s;
    for (bool transparent : {true, false}) {
        s.TrTrans = transparent;
        const TrayCanvas c = canvasFor(-7.2, s);
        const char* name = transparent ? "tray16-transparent.png" : "tray16-opaque.png";
        if (std::getenv("CV_WRITE_GOLDEN"))
            c.Picture.save(QString::fromStdString(std::getenv("CV_WRITE_GOLDEN")) + "/" + name, "PNG");
        EXPECT_EQ(c.Picture, QImage(golden(name)).convertToFormat(QImage::Format_ARGB32)) << name;

        const QImage got = entry(TrayIconAllSizes(c, TrayDigitText(-7.2, false), transparent), 16);
        ASSERT_EQ(got.size(), QSize(16, 16));
        if (!transparent) {
            EXPECT_EQ(got, c.Picture);
            continue;
        }
        int halo = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb was = c.Picture.pixel(x, y);
                if (qAlpha(was) != 0) {
                    EXPECT_EQ(got.pixel(x, y), was) << x << "," << y;
                } else if (got.pixel(x, y) != was) {
                    EXPECT_EQ(got.pixel(x, y), 0xFFFFFFFFu) << x << "," << y; // white around blue digits
                    ++halo;
                }
            }
        EXPECT_GT(halo, 10);
    }
}

// Connected groups of digit-coloured pixels (8-neighbours), left to right.
std::vector<QRect> inkGroups(const QImage& img, QRgb digit, QRgb other) {
    const int w = img.width(), h = img.height();
    // Ink: a pixel nearer the digit colour than the halo's or the
    // background's, and mostly opaque.
    const auto dist = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    };
    const auto isInk = [&](int x, int y) {
        const QRgb p = qUnpremultiply(img.pixel(x, y));
        return qAlpha(p) > 96 && dist(p, digit) < std::min(dist(p, other), 200);
    };
    std::vector<int> seen(static_cast<size_t>(w * h), 0);
    std::vector<QRect> groups;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (seen[y0 * w + x0] || !isInk(x0, y0))
                continue;
            QRect box;
            std::vector<QPoint> todo{{x0, y0}};
            seen[y0 * w + x0] = 1;
            while (!todo.empty()) {
                const QPoint q = todo.back();
                todo.pop_back();
                box |= QRect(q, QSize(1, 1));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = q.x() + dx, y = q.y() + dy;
                        if (x >= 0 && y >= 0 && x < w && y < h && !seen[y * w + x] && isInk(x, y)) {
                            seen[y * w + x] = 1;
                            todo.push_back({x, y});
                        }
                    }
            }
            if (box.width() * box.height() > 1)
                groups.push_back(box);
        }
    std::sort(groups.begin(), groups.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    return groups;
}

struct SizeCase {
    const char* name;
    bool transparent;
    bool bold;
};

class TrayAtEverySize : public ::testing::TestWithParam<SizeCase> {};

// Every size a host may ask for is in the icon, drawn at that size: the
// digits fill it as they fill the 16-pixel canvas, each digit one connected
// stroke apart from the next, smoothed edges, and on the transparent look the
// halo around them.
TEST_P(TrayAtEverySize, TheDigitsFillTheIconAndStayApart) {
    TraySettings s;
    s.TrTrans = GetParam().transparent;
    s.TrBold = GetParam().bold;
    const double t = -12.4; // "12°" in blue, or "12" when bold
    const TrayCanvas c = canvasFor(t, s);
    const std::string text = TrayDigitText(t, s.TrBold);
    const QIcon icon = TrayIconAllSizes(c, text, s.TrTrans);
    const QRgb blue = qRgb(0, 0, 255);

    const QList<QSize> sizes = icon.availableSizes();
    for (int px : {16, 22, 24, 32, 44, 48, 64, 96})
        EXPECT_TRUE(sizes.contains(QSize(px, px))) << px;

    const std::vector<QRect> at16 = inkGroups(c.Picture, blue, s.TrTrans ? qRgb(255, 255, 255) : qRgb(255, 255, 0));
    ASSERT_FALSE(at16.empty());
    const QRect box16 = std::accumulate(at16.begin(), at16.end(), QRect(), [](QRect a, QRect b) { return a | b; });
    for (int px : {22, 32, 48, 64, 96}) {
        const QImage img = entry(icon, px);
        ASSERT_EQ(img.size(), QSize(px, px));
        if (std::getenv("CV_DUMP_TRAY"))
            img.save(QStringLiteral("%1/tray-%2-%3.png").arg(std::getenv("CV_DUMP_TRAY")).arg(GetParam().name).arg(px));
        const std::vector<QRect> groups = inkGroups(img, blue, s.TrTrans ? qRgb(255, 255, 255) : qRgb(255, 255, 0));
        // Each glyph one connected group, apart from the others; the regular weight's
        // hair-thin strokes at 22 and 24 pixels are smoothed below the ink
        // threshold in places, so the count is held from 32 pixels up there.
        const size_t glyphs = text.size() - (text.find("°") != std::string::npos ? 1 : 0); // ° is two bytes
        if (s.TrBold || px >= 32) {
            ASSERT_EQ(groups.size(), glyphs) << px << " px";
        }
        ASSERT_FALSE(groups.empty()) << px << " px";
        const QRect box = std::accumulate(groups.begin(), groups.end(), QRect(), [](QRect a, QRect b) { return a | b; });
        const double k = px / 16.0;
        EXPECT_NEAR(box.height(), box16.height() * k, 1.5 * k) << px << " px";
        EXPECT_NEAR(box.top(), box16.top() * k, 1.5 * k) << px << " px";
        EXPECT_GT(box.width(), 0.5 * px) << px << " px";

        int partial = 0, halo = 0;
        for (int y = 0; y < px; ++y)
            for (int x = 0; x < px; ++x) {
                const QRgb p = img.pixel(x, y);
                partial += qAlpha(p) > 0 && qAlpha(p) < 255;
                halo += qAlpha(p) > 200 && qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
            }
        if (s.TrTrans) {
            EXPECT_GT(partial, px) << px << " px: edges are smoothed";
            EXPECT_GT(halo, 2 * px) << px << " px: white halo around blue digits";
        } else {
            EXPECT_EQ(partial, 0) << px << " px: the opaque look stays opaque";
            EXPECT_EQ(halo, 0) << px << " px";
            EXPECT_EQ(img.pixel(px - 1, px - 1), qRgba(255, 255, 0, 255)) << px << " px: yellow background";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, TrayAtEverySize,
                         ::testing::Values(SizeCase{"Transparent", true, false}, SizeCase{"Opaque", false, false},
                                           SizeCase{"TransparentBold", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every entry drawn at once and added in order: the icon the tray icon must
// answer like, request for request.
QIcon everyEntryAtOnce(const TrayCanvas& c, const std::string& text, bool transparent) {
    QIcon icon;
    for (int px : TrayIconEntrySizes())
        icon.addPixmap(QPixmap::fromImage(TrayIconEntry(c, text, transparent, px)));
    return icon;
}

void expectSamePixmap(const QPixmap& got, const QPixmap& want, const QString& what) {
    EXPECT_EQ(got.size(), want.size()) << qPrintable(what);
    EXPECT_EQ(got.devicePixelRatio(), want.devicePixelRatio()) << qPrintable(what);
    EXPECT_EQ(got.toImage().convertToFormat(QImage::Format_ARGB32),
              want.toImage().convertToFormat(QImage::Format_ARGB32))
        << qPrintable(what);
}

// The tray icon draws an entry only when a picture is asked of it, once for
// the icon and its copies, and whatever is asked (any size, mode, state,
// ratio, or a painting) it answers exactly as the icon of every entry does.
TEST(TraySizes, TheIconDrawsOnlyTheEntriesAskedForAndAnswersAsTheIconOfEveryEntry) {
    TraySettings s;
    for (bool transparent : {true, false}) {
        s.TrTrans = transparent;
        const TrayCanvas c = canvasFor(-12.4, s);
        const std::string text = TrayDigitText(-12.4, false);
        const QIcon full = everyEntryAtOnce(c, text, transparent);

        const int before = TrayIconEntriesDrawn();
        const QIcon lazy = TrayIconAllSizes(c, text, transparent);
        EXPECT_FALSE(lazy.isNull());
        EXPECT_EQ(lazy.availableSizes(), full.availableSizes());
        EXPECT_EQ(lazy.availableSizes(QIcon::Disabled), full.availableSizes(QIcon::Disabled));
        EXPECT_EQ(TrayIconEntriesDrawn(), before);
        expectSamePixmap(lazy.pixmap(22), full.pixmap(22), "22");
        const QIcon copy = lazy;
        expectSamePixmap(copy.pixmap(20), full.pixmap(20), "20 from the copy");
        EXPECT_EQ(TrayIconEntriesDrawn(), before + 1) << "20 and 22 pixels both come from the 22-pixel entry";

        const QSize sizes[] = {{0, 0},   {1, 1},   {8, 8},   {15, 15}, {16, 16}, {17, 17},   {23, 23},
                               {24, 24}, {30, 30}, {32, 32}, {40, 40}, {44, 44}, {47, 47},   {48, 48},
                               {50, 50}, {64, 64}, {80, 80}, {96, 96}, {128, 128}, {16, 32}, {40, 20}};
        for (const QSize& size : sizes)
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
                for (QIcon::State state : {QIcon::Off, QIcon::On}) {
                    const QString what = QStringLiteral("%1x%2 mode %3 state %4")
                                             .arg(size.width()).arg(size.height()).arg(mode).arg(state);
                    EXPECT_EQ(lazy.actualSize(size, mode, state), full.actualSize(size, mode, state))
                        << qPrintable(what);
                    expectSamePixmap(lazy.pixmap(size, mode, state), full.pixmap(size, mode, state), what);
                    expectSamePixmap(lazy.pixmap(size, 2.0, mode, state), full.pixmap(size, 2.0, mode, state),
                                     what + QStringLiteral(" at ratio 2"));
                }
        for (int side : {16, 22, 24, 30, 48, 100})
            for (qreal dpr : {1.0, 2.0}) {
                QImage a(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied), b = a;
                a.setDevicePixelRatio(dpr);
                b.setDevicePixelRatio(dpr);
                a.fill(0);
                b.fill(0);
                {
                    QPainter pa(&a), pb(&b);
                    lazy.paint(&pa, QRect(0, 0, side, side));
                    full.paint(&pb, QRect(0, 0, side, side));
                }
                EXPECT_EQ(a, b) << "painted at " << side << " px, ratio " << dpr;
            }
    }
}

// A reading that shows the same digits in the same look hands the tray the
// icon it has, with what it has drawn; other digits or another look make a
// new one.
TEST(TraySizes, TheSameDigitsKeepTheIconTheTrayHas) {
    TraySettings s;
    TrayCanvas canvas;
    TrayIcon tray;
    const QIcon program(QPixmap(16, 16));
    tray.TrayIconShow(-1, program, "", 1);
    DrawTrayDigits(5.2, s, canvas, tray, program);
    const qint64 first = tray.icon().cacheKey();
    (void)tray.icon().pixmap(22);
    const int drawn = TrayIconEntriesDrawn();
    DrawTrayDigits(4.8, s, canvas, tray, program); // " 5°" again
    EXPECT_EQ(tray.icon().cacheKey(), first);
    TrayCanvas fresh = canvas;
    TextToIcon(fresh, TrayDigitText(4.8, false), s.TrTrans);
    EXPECT_EQ(canvas.Picture, fresh.Picture) << "the canvas holds the picture of the digits shown";
    (void)tray.icon().pixmap(22);
    EXPECT_EQ(TrayIconEntriesDrawn(), drawn);

    DrawTrayDigits(6, s, canvas, tray, program);
    EXPECT_NE(tray.icon().cacheKey(), first);
    const qint64 six = tray.icon().cacheKey();
    s.TrBold = true;
    DrawTrayDigits(6, s, canvas, tray, program);
    EXPECT_NE(tray.icon().cacheKey(), six);
    expectSamePixmap(tray.icon().pixmap(44), everyEntryAtOnce(canvas, TrayDigitText(6, true), true).pixmap(44),
                     "bold 6 at 44");
}

TEST(TraySizes, BlackDigitsOnTheOpaqueLookAreSeeThroughAtEverySize) {
    TraySettings s;
    s.TrTrans = false;
    s.TrCol[0] = 0;
    const TrayCanvas c = canvasFor(5, s);
    const QImage img = entry(TrayIconAllSizes(c, TrayDigitText(5, false), false), 48);
    int clear = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            clear += qAlpha(img.pixel(x, y)) < 64;
    EXPECT_GT(clear, 40);
    EXPECT_EQ(img.pixel(47, 47), qRgba(0, 255, 255, 255));
}

TEST(TraySizes, TheHaloContrastsWithTheDigitColour) {
    EXPECT_EQ(TrayHaloColor(0xFF0000), qRgb(255, 255, 255)); // blue digits
    EXPECT_EQ(TrayHaloColor(255), qRgb(255, 255, 255));      // red digits
    EXPECT_EQ(TrayHaloColor(0x00FFFF), qRgb(0, 0, 0));       // yellow digits
    EXPECT_EQ(TrayHaloColor(0xFFFFFF), qRgb(0, 0, 0));
}

} // namespace
} // namespace cv::render::test

namespace cv::render::test {
namespace {

// The part of an entry that is not its corner's pixel: the digits with their
// halo (or their background, on the opaque look).
QRect inkOf(const QImage& image) {
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0)) ink |= QRect(x, y, 1, 1);
    return ink;
}

} // namespace

// A tray slot lower than 16 pixels (trayer's 22 by 14, 12 high inside its
// border) shows the canvas's digits at their own pixels, centred, whether the
// host paints the icon into the slot or asks for a picture of its size; a
// slot too small for them gets them scaled only as far as it needs.
TEST(TraySizes, AShortSlotShowsTheCanvasDigitsAtTheirOwnPixels) {
    TraySettings s;
    for (bool transparent : {true, false})
        for (double t : {6.5, -12.4}) {
            s.TrTrans = transparent;
            SCOPED_TRACE(std::to_string(t) + (transparent ? " transparent" : " opaque"));
            const TrayCanvas c = canvasFor(t, s);
            const QIcon icon = TrayIconAllSizes(c, TrayDigitText(t, false), transparent);
            const QImage at16 = entry(icon, 16);
            const QRect ink16 = inkOf(at16);
            ASSERT_FALSE(ink16.isEmpty());
            for (const QSize slot : {QSize(22, 14), QSize(22, 12)}) {
                EXPECT_EQ(icon.actualSize(slot), slot);
                QImage painted(slot, QImage::Format_ARGB32_Premultiplied);
                painted.fill(0);
                {
                    QPainter p(&painted);
                    icon.paint(&p, QRect(QPoint(0, 0), slot));
                }
                const QImage asked = icon.pixmap(slot).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
                EXPECT_EQ(asked.size(), slot);
                EXPECT_EQ(painted, asked) << "painted and asked for alike";
                const QRect ink = inkOf(asked);
                ASSERT_EQ(ink.size(), ink16.size()) << "the digits are not scaled";
                EXPECT_EQ(asked.copy(ink).convertToFormat(QImage::Format_ARGB32),
                          at16.copy(ink16).convertToFormat(QImage::Format_ARGB32))
                    << "pixel for pixel the 16-pixel canvas";
                EXPECT_LE(std::abs((ink.left() - 0) - (slot.width() - 1 - ink.right())), 1) << "centred across";
                EXPECT_LE(std::abs(ink.top() - (slot.height() - 1 - ink.bottom())), 1) << "centred down";
            }
            const QImage tiny = icon.pixmap(QSize(12, 6)).toImage();
            EXPECT_EQ(tiny.size(), QSize(12, 6));
            EXPECT_LE(inkOf(tiny).height(), 6) << "scaled into a slot too small for them";
        }
}

} // namespace cv::render::test
