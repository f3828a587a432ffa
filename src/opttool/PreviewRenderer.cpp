// SPDX-License-Identifier: GPL-3.0-or-later
#include "opttool/PreviewRenderer.h"

#include "reading/TemperFormat.h"
#include "base/NumberText.h"
#include "client/CacheText.h"
#include "client/ClientPlatform.h"
#include "platform/stores/Files.h"

#include <cctype>
#include <cmath>
#include <limits>

namespace cv::opttool {

// Turns a stamp configuration into an image in memory. draw() resets state_, lets commands_ fill
// it from the "A=" text, and has renderer_ draw from that same state; the result comes back
// through the update() override into face_, and a font replacement through SendText() into
// replaced_. Since these members are shared from call to call, draw() clears them before each
// rendering.
PreviewRenderer::PreviewRenderer(std::string skinDir, std::string reading)
    : reading_(std::move(reading)), gdip_([] { return DateTime{}; }), commands_(state_, *this),
      renderer_(state_, gdip_, *this, *this) {
    state_.paths.SkinDir = std::move(skinDir);
    // A refused picture shows on its tile; a replaced font in the font's note.
    gdip_.logSink = [](const std::string&) {};
}

void PreviewRenderer::SendText(const std::string& text) {
    if (text.rfind("F=", 0) == 0) replaced_ = true;
}

Preview PreviewRenderer::draw(const commands::StampConfig& config) {
    Preview out;
    state_.stamp = StampParams{};
    state_.stamp.TextColor = 65535;
    state_.adjust = PicAdjust{};
    commands_.setText(config.commandA());
    // out still has its default status here, which is Missing.
    if (!platform::fileExists(commands_.SkinFile)) return out;
    // Set after the command, so nothing the command put into the state can turn scaling back on.
    state_.stamp.ScaleOn = false;
    // A null face_ after drawing is the sign of a refusal, so the previous picture must go first.
    face_ = QImage();
    replaced_ = false;
    renderer_.PicBytes.clear();
    renderer_.DrawStrOnFilePic(commands_.SkinFile, reading_);
    if (face_.isNull()) {
        out.status = PreviewStatus::Refused;
        return out;
    }
    out.status = PreviewStatus::Drawn;
    out.image = face_;
    out.fontReplaced = replaced_;
    return out;
}

std::string PreviewRenderer::readingText(const std::string& commandLine, int format) {
    // Format 6 writes a sign, then digits: "+7°", "-3°". Anything else is no
    // reading ("?°").
    const bool number = commandLine.size() >= 2 && (commandLine[0] == '+' || commandLine[0] == '-') &&
                        std::isdigit(static_cast<unsigned char>(commandLine[1]));
    double value = number ? leadingNumber(commandLine) : std::numeric_limits<double>::quiet_NaN();
    // The stamp's cache: the raw reading and the correction it adds.
    std::string raw, correction = "0";
    if (number && client::readCurrentUserValue("Software\\CtlTemper", "Temper", raw)) {
        client::readCurrentUserValue("Software\\CtlTemper", "TCorrect", correction);
        const auto t = client::parseCacheNumber(raw);
        const auto c = client::parseCacheNumber(correction);
        // The cache counts only if its sum, written in format 6, is the very text received: a
        // cached 7.2 replaces the 7 of "+7°", while a cached 9.1 is ignored and 7 stays.
        if (t && c && reading::GetTemperFormat(*t + *c, 6) == commandLine) value = *t + *c;
    }
    return reading::GetTemperFormat(value, format);
}

QImage PreviewRenderer::fitted(const QImage& face, QSize box) {
    if (face.isNull()) return {};
    if (face.width() <= box.width() && face.height() <= box.height()) return face;
    // A face of 400 by 100 in a box of 180 by 100 becomes 180 by 45.
    return face.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace cv::opttool
