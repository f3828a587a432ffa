// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "render/ColorMatrix.h"
#include "render/Gdip.h"
#include "render/GlyphOutlines.h"
#include "settings/ProgramState.h"

#include <QImage>
#include <QPointF>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QPainter;
class QPainterPath;

namespace cv::render {

// What the stamp renderer needs from the main window. The main window
// implements it; tests implement it with a recorder.
class StampHost {
public:
    virtual ~StampHost() = default;
    // The full path of the selected skin picture (SkinDir + SkinName).
    virtual std::string SkinFile() const = 0;
    // The last reading in the current temperature format (GetTemperFormat).
    virtual std::string temperText() const = 0;
    // Sends a text to the options tool when one is known to run (SendText).
    virtual void SendText(const std::string& text) = 0;
};

// The stamp window as the renderer sees it.
class StampSurface {
public:
    virtual ~StampSurface() = default;
    // The stamp takes a new size, keeping its left and top. Called before the
    // new face is drawn; a drawing that fails later leaves the old face.
    virtual void resizeStamp(int width, int height) = 0;
    // The finished face: a premultiplied ARGB image and the constant alpha laid
    // over the per-pixel alpha (255 opaque).
    // The image carries its device pixel ratio: it is that many times the
    // stamp's size in each direction.
    virtual void update(const QImage& image, uint8_t constantAlpha) = 0;
    // Device pixels per logical pixel of the stamp's screen (2 on a screen
    // scaled to 200 %). The face is drawn at that resolution, so that it shows
    // sharp; its logical size and layout do not change with it.
    virtual qreal devicePixelRatio() const { return 1.0; }
};

// Limits that keep a skin from taking unbounded memory. A skin file above
// kMaxSkinFileBytes, a picture wider or taller than kMaxPictureSide, a picture
// whose header does not tell its size, and a stamp of more than
// kMaxStampPixels pixels (or a side above kMaxStampSide) are refused: the
// refusal is logged and the stamp keeps its previous look. A stamp within the
// limits whose face at the device pixel ratio would pass them is drawn at
// ratio 1 instead.
inline constexpr int64_t kMaxSkinFileBytes = 16 * 1024 * 1024;
inline constexpr int kMaxPictureSide = 4096;
inline constexpr int kMaxStampSide = 16384;
inline constexpr int64_t kMaxStampPixels = int64_t{4096} * 4096;

// Halves to even, as the bitmap size is rounded.
int roundHalfEven(float v);

// The outline pen width for a nominal width: (w + 3) / 3, or with the outline
// behind the fill the wider w (1.1414 - 0.0356 w) + 0.8832.
float outlinePenWidth(float lineWidth, bool lineBehind);

// The measured box of a text drawn with the stamp's font rules: the advance
// width (trailing blanks not counted) and the line height, in pixels.
QSizeF measureStampText(const QString& family, const StampParams& params);

// The stale-reading sign: a red disc with a white ring and a white bar, placed
// by Pos in a W by H stamp with 3-pixel margins. Nothing is scaled.
void DrawIndicator(QPainter& g, float w, float h, const IndParams& indicator);

// The stamp renderer and its two entry points. One object per program, owned
// by the main window; it reads and writes the process-wide records it is
// given and keeps the bytes of the current skin file (PicBytes). Everything
// runs on the user-interface thread; a drawing runs to completion.
class StampRenderer {
public:
    StampRenderer(ProgramState& state, Gdip& gdip, StampHost& host, StampSurface& surface);

    // Redraws the stamp with the current reading. fChangePic reads the skin
    // again from SkinFile (a missing file is reported and nothing is drawn);
    // otherwise the cached PicBytes are decoded again.
    void DrawTemper(bool fChangePic);
    // Draws text on the picture from file (empty: PicBytes), between the
    // graphics start-up and shut-down; tells the options tool when the font
    // had to be replaced.
    void DrawStrOnFilePic(const std::string& file, const std::string& text);
    // The drawing itself; fontReplaced tells whether FontName became "Arial".
    void DrawStamp(const std::string& file, StampParams& params, const PicAdjust& adjust,
                   const IndParams& indicator, bool& fontReplaced);

    // The complete contents of the current skin file. It changes only to a
    // file whose picture decodes; a refused file leaves the previous bytes.
    std::string PicBytes;

private:
    bool StreamFromBytes(const std::string& bytes, QByteArray& block);
    struct TextLayers;
    // One pass of the text: moves the shared origin by the shadow offset times
    // factor, then fills the text's shape and paints its outline (the shape
    // stroked with the outline pen) at the origin, in the order LineBehind
    // gives.
    // Offsets are in logical pixels, the origin in the bitmap's pixels, ratio
    // of them to one logical pixel.
    void DrawTextPass(TextLayers& layers, uint32_t brushColor, uint32_t penColor, QPointF& point, float factor,
                      bool fill, bool draw, const StampParams& params, qreal ratio);

    ProgramState& state_;
    Gdip& gdip_;
    StampHost& host_;
    StampSurface& surface_;
    // The text's shape and smoothed coverages of the last drawing, reused by a
    // drawing whose text, font, pen, origin and bitmap are all the same (the
    // stale-sign ticks, the tray-driven redraws, a repeated reading).
    struct TextCache;
    std::shared_ptr<TextCache> textCache_;
    GlyphOutlines glyphOutlines_;
    // Everything the face on the stamp was made from, when the last drawing
    // went through without a failure. A drawing from the cached bytes with all
    // of it unchanged would make the very face the stamp shows, so it is not
    // made: a reading that did not move costs no decode and no text.
    struct FaceInputs {
        StampParams params;
        PicAdjust adjust;
        IndParams indicator;
        qreal ratio = 1.0;
        size_t skinSize = 0;
        size_t skinHash = 0;
        bool operator==(const FaceInputs&) const = default;
    };
    FaceInputs faceInputs(const StampParams& params, const PicAdjust& adjust, const IndParams& indicator) const;
    std::optional<FaceInputs> shownFace_;
};

} // namespace cv::render
