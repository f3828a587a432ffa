// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/QtTexts.h"

#include <utility>

namespace cv::platform {

namespace {

std::function<void()>& loader() {
    static std::function<void()> load;
    return load;
}

} // namespace

void setQtTextsLoader(std::function<void()> load) { loader() = std::move(load); }

void needQtTexts() {
    // Taken out first, so that the loader runs once even if it makes a window.
    if (auto load = std::exchange(loader(), nullptr))
        load();
}

} // namespace cv::platform
