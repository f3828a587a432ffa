// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace cv::platform {

// Colours here are in the 0xBBGGRR order (red in the lowest byte).
using CustomColors = std::array<int32_t, 16>;

// Shows the system colour chooser modally over `owner`, opened in full with
// `initial` as its current colour and `custom` as its sixteen custom colours.
// The custom colours the user changed are written back to `custom` whether
// or not the choice is confirmed; they are kept only in that array, never in
// a settings file. Returns the chosen colour, or nullopt when cancelled.
std::optional<int32_t> chooseColor(int32_t initial, QWidget* owner, CustomColors& custom);

// Tests replace the chooser so that no test waits on a dialog; an empty one
// restores the real chooser. Returns the previous one.
using ColorChooser =
    std::function<std::optional<int32_t>(int32_t initial, QWidget* owner, CustomColors& custom)>;
ColorChooser setColorChooser(ColorChooser chooser);

} // namespace cv::platform
