// SPDX-License-Identifier: GPL-3.0-or-later
#include "RenderFixture.h"

#include "render/frmErr.h"

#include <QApplication>

namespace cv::render::test {

// Gives a render test a renderer wired to a fixed clock, a plain known stamp record and a host
// whose results it can inspect. Message boxes are answered with Ok and kept in boxes, so no test
// waits for a user. The constructor puts its handler in place of the previous one; the destructor
// restores that and closes an error window left open.
RenderFixture::RenderFixture()
    : gdip([] { return DateTime::fromCivil(2019, 3, 7, 9, 5, 41); }), renderer(state, gdip, host, host) {
    previousHandler_ = platform::setMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
        boxes.push_back(r);
        return platform::MsgResult::Ok;
    });
    StampParams& p = state.stamp;
    p.TextColor = 0xFF0000;
    p.TextFill = true;
    p.FontName = "Arial";
    p.FontSize = 20;
    p.ScaleX = 100;
    p.ScaleY = 100;
    state.adjust = {0, 1, 1, 0, 1};
    state.TransOn = false;
    state.ScaleAutoOff = false;
}

RenderFixture::~RenderFixture() {
    // The installed handler captures this, so it has to be replaced before the fixture is gone.
    platform::setMessageBoxHandler(std::move(previousHandler_));
    if (frmErr* w = gdip.errorWindow())
        w->cmdClose_Click();
    // Runs what the closing left pending while gdip and the other members still exist.
    QApplication::processEvents();
}

std::string RenderFixture::writePng(const std::string& name, const QImage& picture) {
    const std::string path = dir.file(name);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    return path;
}

QImage RenderFixture::patternPicture(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    // Neighbouring pixels differ in colour and alpha, so a shift or blend shows. The top row and
    // left column have alpha 96, the rest 255 down to 135: at (1, 1) it is 255 - 2 * 20 = 215.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba((x * 37 + y * 11) & 0xff, (x * 5 + y * 53) & 0xff, (x * 91 + y * 7 + 200) & 0xff,
                                     (x == 0 || y == 0) ? 96 : 255 - ((x + y) % 7) * 20));
    return img;
}

QImage RenderFixture::plainPicture(int w, int h, QRgb argb) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(argb);
    return img;
}

std::string RenderFixture::logText() const {
    frmErr* w = gdip.errorWindow();
    // No window reads as an empty log, so tests can compare with "" when nothing failed.
    return w ? w->text().toStdString() : std::string();
}

void RenderFixture::draw(const std::string& file, const std::string& text) { renderer.DrawStrOnFilePic(file, text); }

} // namespace cv::render::test
