// SPDX-License-Identifier: GPL-3.0-or-later
#include "../render/RenderFixture.h"

namespace cv::render::test {
namespace {

class OddSkinFile : public RenderFixture {};

// A skin picture replaced by a FIFO, a device, a folder or a huge file: the
// redraw that would load it returns at once, and the stamp keeps its look.
TEST_F(OddSkinFile, ASkinThatIsNotAPictureFileLeavesTheStampAsItWas) {
    for (const cv::test::OddFile kind : cv::test::oddFileKinds()) {
        host.skinFile = writePng("good.png", patternPicture(40, 20));
        renderer.DrawTemper(true);
        ASSERT_EQ(host.updates, 1) << cv::test::oddFileName(kind);
        const QImage shown = host.image;

        host.skinFile = dir.file(std::string("odd-") + std::to_string(static_cast<int>(kind)) + ".png");
        cv::test::makeOddFile(host.skinFile, kind);
        testing::internal::CaptureStderr();
        renderer.DrawTemper(true);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(host.updates, 1) << cv::test::oddFileName(kind);
        EXPECT_EQ(host.image, shown) << cv::test::oddFileName(kind);
        host.updates = 0;
        boxes.clear();
    }
}

} // namespace
} // namespace cv::render::test
