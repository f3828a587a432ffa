// SPDX-License-Identifier: GPL-3.0-or-later
// calorvane-text-window [PICTURE]: the empty window of calorvane-empty-window
// plus what the stamp shows at its simplest: a 200 by 100 translucent picture
// (the PNG file given, by default a drawn panel) with one line of bold 40-pixel
// text over it, on a frameless per-pixel-transparent window. scripts/footprint
// measures it as the toolkit's floor for a window that draws text.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace {

class TextWindow : public QWidget {
public:
    explicit TextWindow(QImage picture) : picture_(std::move(picture)) {
        setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
        setAttribute(Qt::WA_TranslucentBackground);
        setWindowTitle(QStringLiteral("text"));
        resize(200, 100);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(rect(), picture_);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(40);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("+6\u00B0"));
    }

private:
    QImage picture_;
};

QImage panel() {
    QImage img(200, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 180, 200));
    p.drawRoundedRect(QRectF(4, 4, 192, 92), 20, 20);
    return img;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QImage picture;
    if (argc > 1) picture.load(QString::fromLocal8Bit(argv[1]));
    if (picture.isNull()) picture = panel();
    TextWindow window(picture.scaled(200, 100).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    window.move(300, 0);
    window.show();
    return app.exec();
}
