// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>

namespace cv::test {

// How many pixels of the area (clipped to the picture; the whole picture
// without one) the predicate takes, given each pixel's QRgb.
template <typename Pred>
int countPixels(const QImage& image, const QRect& area, Pred pred) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += pred(image.pixel(x, y)) ? 1 : 0;
    return n;
}
template <typename Pred>
int countPixels(const QImage& image, Pred pred) {
    return countPixels(image, image.rect(), pred);
}

} // namespace cv::test
