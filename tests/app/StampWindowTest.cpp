// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StampWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

namespace {

// Counts the Paint events that reach a StampWindow, to show that setImage repaints on a changed
// face, transparency or pixel ratio and not on an equal one. The filter goes in after the window
// is shown and settled, so first paints don't count. The cases share one window and run in order,
// each compared with the face left by the one before.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void settle() {
    // Handling one event may post another, so the queue is run several times before paints are
    // read.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

QImage face(uint32_t pixel) {
    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(pixel);
    return image;
}

TEST(StampWindow, AFaceLikeTheOneShownIsNotPaintedAgainAndEveryChangeIs) {
    cv::app::StampWindow w;
    w.setImage(face(0x80402010), 255);
    w.show();
    settle();
    PaintCounter counter;
    w.installEventFilter(&counter);

    struct Case {
        const char* name;
        QImage image;
        int alpha;
        bool painted;
    };
    QImage onePixel = face(0x80402010);
    // The last pixel of the 40 by 20 image, which a partial comparison would miss.
    onePixel.setPixel(39, 19, 0xFF0000FF); // the stale sign's corner, say
    QImage twice = face(0x80402010);
    twice.setDevicePixelRatio(2);
    const Case cases[] = {
        {"the same pixels in a new image", face(0x80402010), 255, false},
        {"one pixel changed", onePixel, 255, true},
        {"back to the first face", face(0x80402010), 255, true},
        {"another transparency", face(0x80402010), 200, true},
        {"the same again", face(0x80402010), 200, false},
        {"the same pixels at another ratio", twice, 200, true},
    };
    for (const Case& c : cases) {
        counter.paints = 0;
        w.setImage(c.image, c.alpha);
        settle();
        // Any number of paints above zero counts as painted.
        EXPECT_EQ(counter.paints > 0, c.painted) << c.name;
        EXPECT_EQ(w.image(), c.image) << c.name;
        EXPECT_EQ(w.constantAlpha(), c.alpha) << c.name;
    }
}

} // namespace
