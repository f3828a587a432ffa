// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/StampParams.h"

#include "base/NumberText.h"

namespace cv {

// Splits a style number into three flags, so 5 gives bold and underline without italic; text is
// parsed before any flag changes.
void FontStyleChange(StampParams& p, int32_t style) {
    p.FontBold = (style & 1) != 0;
    p.FontItalic = (style & 2) != 0;
    p.FontUnderline = (style & 4) != 0;
}

void FontStyleChange(StampParams& p, const std::string& style) {
    FontStyleChange(p, parseInt16(style));
}

} // namespace cv
