// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/ColorDialog.h"
#include "platform/desktop/QtTexts.h"

#include <QColor>
#include <QColorDialog>

namespace cv::platform {

namespace {

ColorChooser& chooserSlot() {
    static ColorChooser chooser;
    return chooser;
}

QColor toQColor(int32_t bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

int32_t fromQColor(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

std::optional<int32_t> realChooser(int32_t initial, QWidget* owner, CustomColors& custom) {
    // Qt keeps its custom colours process-wide and may write them to its own
    // settings; ours are put in for the one dialog and Qt's are put back after,
    // so that the program's custom colours live only for the run.
    const int count = std::min<int>(QColorDialog::customCount(), static_cast<int>(custom.size()));
    std::array<QColor, 16> previous;
    for (int i = 0; i < count; ++i) {
        previous[i] = QColorDialog::customColor(i);
        QColorDialog::setCustomColor(i, toQColor(custom[i]));
    }
    needQtTexts();
    QColorDialog dialog(toQColor(initial), owner);
    const bool ok = dialog.exec() == QDialog::Accepted;
    const QColor chosen = dialog.selectedColor();
    for (int i = 0; i < count; ++i) {
        custom[i] = fromQColor(QColorDialog::customColor(i));
        QColorDialog::setCustomColor(i, previous[i]);
    }
    if (!ok || !chosen.isValid()) return std::nullopt;
    return fromQColor(chosen);
}

} // namespace

std::optional<int32_t> chooseColor(int32_t initial, QWidget* owner, CustomColors& custom) {
    if (chooserSlot()) return chooserSlot()(initial, owner, custom);
    return realChooser(initial, owner, custom);
}

ColorChooser setColorChooser(ColorChooser chooser) {
    ColorChooser previous = std::move(chooserSlot());
    chooserSlot() = std::move(chooser);
    return previous;
}

} // namespace cv::platform
