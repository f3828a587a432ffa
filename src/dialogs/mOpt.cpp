#include "dialogs/mOpt.h"

#include "base/AppError.h"
#include "base/NumberText.h"
#include "settings/AppSettings.h"

#include <QWidget>
#include <cmath>
#include <optional>

namespace cv::dialogs {

namespace {

// Far beyond any desktop, yet safely inside int when turned into pixels.
constexpr double kMaxCoordinate = 1.0e6;

std::optional<double> coordinate(const std::string& text) {
    try {
        const double v = parseLocaleDouble(text);
        if (std::isfinite(v) && std::fabs(v) <= kMaxCoordinate) return v;
    } catch (const AppError&) {
    }
    return std::nullopt;
}

} // namespace

std::string PosString(const QWidget& window) {
    const QPoint p = window.pos();
    const float left = static_cast<float>(p.x() * kTwipsPerPixelX) / kTwipsPerPixelX;
    const float top = static_cast<float>(p.y() * kTwipsPerPixelY) / kTwipsPerPixelY;
    return formatGeneral(left) + "|" + formatGeneral(top);
}

void SavePos(const std::string& key, const QWidget& window) {
    SaveOpt(key, PosString(window));
}

void LoadPos(const std::string& key, QWidget& window) {
    const std::string s = GetOpt(key, PosString(window));
    const size_t bar = s.find('|');
    if (bar == std::string::npos) return;
    const size_t end = s.find('|', bar + 1);
    const auto left = coordinate(s.substr(0, bar));
    const auto top =
        coordinate(s.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1));
    if (!left || !top) return;
    // Through twips and back, as the stored form is defined; whole pixels result.
    const double x = *left * kTwipsPerPixelX / kTwipsPerPixelX;
    const double y = *top * kTwipsPerPixelY / kTwipsPerPixelY;
    window.move(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

std::string CommaToPoint(std::string text) {
    if (const size_t p = text.find(','); p != std::string::npos) text[p] = '.';
    return text;
}

} // namespace cv::dialogs
