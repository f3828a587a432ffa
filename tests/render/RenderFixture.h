// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/desktop/MessageBox.h"
#include "render/Gdip.h"
#include "render/StampRenderer.h"
#include "settings/ProgramState.h"
#include "support/Pixels.h"
#include "support/TestEnv.h"

#include <QImage>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace cv::render::test {

// The main window's side of the renderer, recorded.
struct RecordingHost : StampHost, StampSurface {
    std::string skinFile;
    std::string text = "+7°";
    std::vector<std::string> sent;
    std::vector<QSize> resizes;
    int updates = 0;
    QImage image;
    int alpha = -1;
    qreal ratio = 1.0; // the screen's device pixel ratio

    std::string SkinFile() const override { return skinFile; }
    std::string temperText() const override { return text; }
    void SendText(const std::string& t) override { sent.push_back(t); }
    void resizeStamp(int w, int h) override { resizes.emplace_back(w, h); }
    void update(const QImage& img, uint8_t constantAlpha) override {
        ++updates;
        image = img;
        alpha = constantAlpha;
    }
    qreal devicePixelRatio() const override { return ratio; }
};

// A program state with a neutral stamp look, a renderer over a recording
// host, a fixed clock (7 March 2019 9:05:41) and recorded message boxes.
class RenderFixture : public ::testing::Test {
protected:
    RenderFixture();
    ~RenderFixture() override;

    // Writes a picture as a PNG file in the temporary folder and returns its path.
    std::string writePng(const std::string& name, const QImage& picture);
    // A picture whose every pixel differs, with soft alpha.
    static QImage patternPicture(int w, int h);
    // A fully transparent picture, or one of a single colour.
    static QImage plainPicture(int w, int h, QRgb argb = 0);
    // The log text, or "" without an error window.
    std::string logText() const;
    // Draws the file (or the cached bytes) with text.
    void draw(const std::string& file, const std::string& text = "");

    cv::test::TempDir dir;
    ProgramState state;
    Gdip gdip;
    RecordingHost host;
    StampRenderer renderer;
    std::vector<platform::MessageBoxRequest> boxes;

private:
    platform::MessageBoxHandler previousHandler_;
};

// The bounding box of the pixels that pass a test.
template <typename Pred>
QRect inkBox(const QImage& img, Pred pred) {
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (pred(img.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

using ::cv::test::countPixels;

} // namespace cv::render::test
