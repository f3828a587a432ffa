// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ProcStatus.h"
#include "../render/RenderFixture.h"

#include "platform/stores/RecordFile.h"

#include <fstream>
#include <sstream>

namespace cv::render::test {
namespace {
using cv::test::statusKb;

std::string be32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string le32(uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string le16(uint16_t v) {
    return {char(v), char(v >> 8)};
}

std::string pngChunk(const std::string& type, const std::string& data) {
    return be32(static_cast<uint32_t>(data.size())) + type + data + be32(platform::crc32(type + data));
}

// A PNG whose header says width by height (RGBA of `depth` bits a channel),
// followed by a scrap of data.
std::string pngClaiming(uint32_t width, uint32_t height, char depth = 8) {
    const std::string header = be32(width) + be32(height) + depth + std::string("\x06\x00\x00\x00", 4);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", std::string("\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01", 10)) + pngChunk("IEND", "");
}

// A 32-bit BMP whose header says width by height, with 16 bytes of pixels.
std::string bmpClaiming(int32_t width, int32_t height) {
    const std::string pixels(16, '\x7f');
    std::string info = le32(40) + le32(static_cast<uint32_t>(width)) + le32(static_cast<uint32_t>(height)) + le16(1) +
                       le16(32) + le32(0) + le32(0) + le32(2835) + le32(2835) + le32(0) + le32(0);
    return "BM" + le32(static_cast<uint32_t>(14 + info.size() + pixels.size())) + le32(0) + le32(54) + info + pixels;
}

// A GIF whose screen and image both say the largest size the format allows.
std::string gifClaimingTheLargest() {
    return "GIF89a" + le16(65535) + le16(65535) + std::string("\x80\x00\x00", 3) +
           std::string("\xff\xff\xff\x00\x00\x00", 6) + "," + le16(0) + le16(0) + le16(65535) + le16(65535) +
           std::string("\x00\x02\x02\x44\x01\x00;", 7);
}

// A GIF whose screen says width by height while its one frame is a single
// pixel: a decoder that reports the frame's size still paints the screen.
std::string gifScreen(uint16_t width, uint16_t height) {
    return "GIF89a" + le16(width) + le16(height) + std::string("\x80\x00\x00", 3) +
           std::string("\xff\xff\xff\x00\x00\x00", 6) + "," + le16(0) + le16(0) + le16(1) + le16(1) +
           std::string("\x00\x02\x02\x44\x01\x00;", 7);
}


struct HugeCase {
    const char* name;
    std::string (*bytes)();
    int status; // in the error window: 3 too large for us, 2 a header the decoder itself refuses
};

void PrintTo(const HugeCase& c, std::ostream* os) { *os << c.name; }

class HugeSkin : public RenderFixture, public ::testing::WithParamInterface<HugeCase> {};

TEST_P(HugeSkin, AHeaderClaimingAnEnormousPictureIsRefusedWithLittleMemory) {
    // A good skin first: the stamp has a face, and the picture plug-ins are loaded.
    const std::string good = writePng("good.png", patternPicture(40, 20));
    draw(good);
    ASSERT_EQ(host.updates, 1);
    const std::string goodBytes = renderer.PicBytes;

    const std::string huge = dir.file("huge");
    cv::test::writeFile(huge, GetParam().bytes());
    // The peak resident size starts again from here (where the system allows it).
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long before = statusKb("VmRSS");
    const bool peakReset = statusKb("VmHWM") <= before + 1024;
    testing::internal::CaptureStderr();
    draw(huge);
    const std::string said = testing::internal::GetCapturedStderr();
    const long peak = statusKb("VmHWM");

    // Refused as it was opened, before its pixels took any memory, and listed
    // in the error window: by us, not left to the decoder's own refusal.
    EXPECT_EQ(logText(), "7.03.2019 9:05:41 ==> Error=00-010 (ErrReturn=" + std::to_string(GetParam().status) + ")\r\n");
    EXPECT_EQ(said.find("allocation limit"), std::string::npos) << said;
    EXPECT_EQ(host.updates, 1) << "the stamp keeps its face";
    EXPECT_EQ(host.resizes.size(), 1u);
    EXPECT_EQ(renderer.PicBytes, goodBytes);
    if (peakReset)
        EXPECT_LT(peak - before, 16 * 1024) << "kB above the resident size before the drawing";
    else
        EXPECT_LT(peak, 1024 * 1024) << "kB: the process never came near the picture's size";
}

INSTANTIATE_TEST_SUITE_P(Robustness, HugeSkin,
                         ::testing::Values(HugeCase{"Png", [] { return pngClaiming(1000000, 1000000); }, 3},
                                           // Within the sides, but twice the memory at 16 bits a channel.
                                           HugeCase{"SixteenBitPng", [] { return pngClaiming(4096, 4096, 16); }, 3},
                                           HugeCase{"Bmp", [] { return bmpClaiming(1000000, 1000000); }, 2},
                                           HugeCase{"TopDownBmp", [] { return bmpClaiming(1000000, -1000000); }, 2},
                                           HugeCase{"Gif", [] { return gifClaimingTheLargest(); }, 3},
                                           HugeCase{"GifWithAHugeScreen", [] { return gifScreen(65535, 65535); }, 3},
                                           HugeCase{"GifWithAWideScreen", [] { return gifScreen(16000, 1000); }, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace cv::render::test
