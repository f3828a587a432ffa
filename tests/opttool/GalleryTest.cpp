// SPDX-License-Identifier: GPL-3.0-or-later
// The options tool's window in this process: the gallery over catalogues that
// are bad in every way a user's can be, and previews that are the stamp's own
// drawing.
#include "base/Cp1251.h"
#include "commands/StampCommands.h"
#include "opttool/frmOptTool.h"
#include "render/StampRenderer.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cv;
using namespace cv::opttool;

namespace {

const std::string kStyle = "|DejaVu Sans|1|30|16777215|0|0|0|2|-2|140|1644825|2|True|True|True|True|0|100|100|0|0";

// A program folder of the test's own: a catalogue and the pictures it names.
struct ProgramFolder {
    test::TempDir dir;
    FolderPaths paths;
    ProgramFolder() {
        paths.AppDir = dir.path() + "/";
        paths.IniPath = dir.file("Calorvane.ini");
        paths.SkinDir = dir.file("Glyphora/");
        mkdir(paths.SkinDir.c_str(), 0700);
        mkdir((paths.SkinDir + "F").c_str(), 0700);
    }
    void picture(const std::string& name, QSize size, QColor colour = QColor(40, 90, 200)) {
        QImage img(size, QImage::Format_ARGB32);
        img.fill(colour);
        ASSERT_TRUE(img.save(QString::fromStdString(paths.SkinDir + "F/" + name), "PNG"));
    }
    void catalogue(const std::vector<std::string>& pictures) {
        std::string ini = "[General]\r\nSelected=F\\" + pictures.front() + kStyle + "\r\n[Dir0]\r\nPath=F\r\n";
        for (size_t i = 0; i < pictures.size(); ++i)
            ini += "Pic" + std::to_string(i + 1) + "=" + pictures[i] + "\r\n";
        test::writeFile(paths.IniPath, toCp1251(ini));
    }
};

} // namespace

TEST(Gallery, MissingAndRefusedPicturesShowAsSuchAndTheToolGoesOn) {
    test::ScopedConfigHome home;
    ProgramFolder f;
    f.picture("good.png", {120, 60});
    f.picture("huge.png", {4097, 8});
    test::writeFile(f.paths.SkinDir + "F/text.png", "not a picture at all");
    f.catalogue({"good.png", "gone.png", "huge.png", "text.png"});
    frmOptTool tool(1, "+7°", f.paths, nullptr);
    GalleryView& g = *tool.gallery();
    EXPECT_EQ(g.preview("F\\good.png")->status, PreviewStatus::Drawn);
    EXPECT_EQ(g.preview("F\\good.png")->image.size(), QSize(120, 60));
    EXPECT_EQ(g.preview("F\\gone.png")->status, PreviewStatus::Missing);
    EXPECT_EQ(g.preview("F\\huge.png")->status, PreviewStatus::Refused);
    EXPECT_EQ(g.preview("F\\text.png")->status, PreviewStatus::Refused);
    // Choosing one with no thermometer to tell only fails to send.
    EXPECT_TRUE(g.choose("F\\gone.png"));
    EXPECT_EQ(tool.config().picture, "F\\gone.png");
    tool.show();
    EXPECT_FALSE(tool.grab().isNull());
    EXPECT_TRUE(QApplication::topLevelWidgets().size() == 1) << "no error window came up";
}

// A catalogue of 1,000 entries opens drawing only the previews in view.
TEST(Gallery, OnlyThePreviewsInViewAreDrawn) {
    test::ScopedConfigHome home;
    ProgramFolder f;
    f.picture("p.png", {200, 100});
    std::string ini = "[General]\r\nSelected=F0\\p.png" + kStyle + "\r\n";
    for (int d = 0; d < 13; ++d) {
        ini += "[Dir" + std::to_string(d) + "]\r\nPath=F" + std::to_string(d) + "\r\n";
        for (int p = 1; p <= 77; ++p)
            ini += "Pic" + std::to_string(p) + "=../F/p.png|" + std::to_string(p) + "\r\n";
    }
    test::writeFile(f.paths.IniPath, ini);
    frmOptTool tool(1, "-3°", f.paths, nullptr);
    tool.resize(660, 520);
    tool.show();
    tool.grab();
    EXPECT_GT(tool.gallery()->previewsDrawn(), 0);
    EXPECT_LE(tool.gallery()->previewsDrawn(), 12);
}

namespace {

// The stamp's side: commands and renderer as the main window wires them.
struct Stamp : commands::StampHost, render::StampHost, render::StampSurface {
    ProgramState state;
    render::Gdip gdip{[] { return DateTime{}; }};
    commands::StampCommands cmds{state, *this};
    render::StampRenderer renderer{state, gdip, *this, *this};
    QImage face;
    void DrawTemper(bool pic) override { renderer.DrawTemper(pic); }
    void SetZapros(const std::string&) override {}
    std::string TemperText(int) override { return "+7°"; }
    std::string SkinFile() const override { return cmds.SkinFile; }
    std::string temperText() const override { return "+7°"; }
    void SendText(const std::string&) override {}
    void resizeStamp(int, int) override {}
    void update(const QImage& image, uint8_t) override { face = image; }
};

} // namespace

TEST(Gallery, APreviewIsTheStampsOwnDrawingAtThePreviewsSize) {
    test::ScopedConfigHome home;
    ProgramFolder f;
    f.picture("wide.png", {300, 120}, QColor(200, 120, 40, 180));
    f.catalogue({"wide.png"});
    frmOptTool tool(1, "+7°", f.paths, nullptr);
    ASSERT_TRUE(tool.setColour("cmdShadowColor", 0x00FF00));

    Stamp stamp;
    stamp.state.stamp.TextColor = 65535;
    stamp.state.paths = f.paths;
    stamp.state.stamp.ScaleOn = true;
    stamp.state.stamp.ScaleX = stamp.state.stamp.ScaleY = 100;
    stamp.cmds.setText(tool.config().commandA());
    ASSERT_FALSE(stamp.face.isNull());

    const Preview* p = tool.gallery()->preview("F\\wide.png");
    ASSERT_EQ(p->status, PreviewStatus::Drawn);
    EXPECT_EQ(p->image, stamp.face);
    const QSize box(GalleryView::kPreviewW, GalleryView::kPreviewH);
    const QImage small = PreviewRenderer::fitted(p->image, box);
    EXPECT_EQ(small.size(), QSize(180, 72));
    EXPECT_EQ(small, PreviewRenderer::fitted(stamp.face, box));
}
