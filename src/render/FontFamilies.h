// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

namespace cv::render {

// Finds the installed family that draws a font name, or nothing when the name
// counts as missing. A name counts as present when
//  1. an installed family has that name, letter case ignored; or
//  2. the font configuration substitutes a particular family for the name
//     (it resolves the name to another family than it gives for a name that
//     cannot exist, as fontconfig maps "Arial" to Liberation Sans and
//     "Times New Roman" to Liberation Serif); or
//  3. the name is "Arial" and the configuration resolves it to one of the
//     families made to stand in for it (Liberation Sans, Arimo), which covers
//     a system whose default sans-serif family is that stand-in itself.
// Anything else, such as a name the configuration only answers with its
// general default, is missing. The answer is the family to draw with.
std::optional<QString> resolveFontFamily(const QString& name);

} // namespace cv::render
