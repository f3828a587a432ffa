// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/AppError.h"

#include <functional>

namespace cv::test {

// The error a call raises; AppError number 0 when it raises none, so that a
// test expecting an error number fails on the missing error too.
inline AppError errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const AppError& e) {
        return e;
    }
    return AppError(0, "", "");
}

} // namespace cv::test
