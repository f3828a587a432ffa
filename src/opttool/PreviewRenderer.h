// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/StampCommands.h"
#include "commands/StampConfig.h"
#include "commands/StampHost.h"
#include "render/Gdip.h"
#include "render/StampRenderer.h"
#include "settings/ProgramState.h"

#include <QImage>
#include <QSize>
#include <string>

namespace cv::opttool {

// What a preview came to.
enum class PreviewStatus {
    Drawn,   // the image holds the stamp's face
    Missing, // no file at the picture's path
    Refused, // the renderer refused the picture (too large, not a picture, ...)
};

struct Preview {
    PreviewStatus status = PreviewStatus::Missing;
    QImage image;         // premultiplied ARGB, at the stamp's own size (Drawn only)
    bool fontReplaced = false; // the family was not installed and "Arial" drew it
};

// Draws a configuration exactly as the stamp does: the configuration goes in
// as an "A=" command through the stamp's own command handler and is drawn by
// the stamp's own renderer, at the picture's own size (scaling off), without
// the stale sign and without whole-window transparency. The reading is the
// thermometer's, in the format the stamp shows (readingText).
//
// Renderer failures never show the error window here: they only mark the
// preview as refused. One object per tool; user-interface thread only.
class PreviewRenderer : private commands::StampHost, private render::StampHost, private render::StampSurface {
public:
    PreviewRenderer(std::string skinDir, std::string reading);

    Preview draw(const commands::StampConfig& config);

    // The text the previews show from now on.
    void setReading(std::string reading) { reading_ = std::move(reading); }
    const std::string& reading() const { return reading_; }

    // The reading as the stamp shows it in its format `format`: the command
    // line gives it in format 6 (whole degrees, "?" for none); the cached
    // last reading gives its decimals when it is that same reading.
    static std::string readingText(const std::string& commandLine, int format);

    // A preview scaled to fit into `box`, never enlarged, smoothly; the same
    // scaling the gallery shows and the tests compare against.
    static QImage fitted(const QImage& face, QSize box);

private:
    // commands::StampHost
    void DrawTemper(bool) override {}
    void SetZapros(const std::string&) override {}
    std::string TemperText(int) override { return reading_; }
    // render::StampHost
    std::string SkinFile() const override { return commands_.SkinFile; }
    std::string temperText() const override { return reading_; }
    void SendText(const std::string& text) override;
    // render::StampSurface
    void resizeStamp(int, int) override {}
    void update(const QImage& image, uint8_t) override { face_ = image; }

    std::string reading_;
    ProgramState state_;
    render::Gdip gdip_;
    commands::StampCommands commands_;
    render::StampRenderer renderer_;
    QImage face_;
    bool replaced_ = false;
};

} // namespace cv::opttool
