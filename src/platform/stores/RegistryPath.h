// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace cv::platform::detail {

// A key path as the registry backends keep it: its parts joined by single
// backslashes, without leading or trailing ones.
inline std::string normalizeKeyPath(std::string_view path) {
    std::string out;
    for (size_t i = 0; i < path.size();) {
        while (i < path.size() && path[i] == '\\')
            ++i;
        const size_t end = path.find('\\', i);
        const std::string_view part = path.substr(i, end == std::string_view::npos ? end : end - i);
        if (!part.empty()) {
            if (!out.empty()) out += '\\';
            out += part;
        }
        if (end == std::string_view::npos) break;
        i = end;
    }
    return out;
}

} // namespace cv::platform::detail
