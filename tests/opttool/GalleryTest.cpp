// SPDX-License-Identifier: GPL-3.0-or-later
// The options tool's window in this process: the gallery over catalogues that
// are bad in every way a user's can be, and previews that are the stamp's own
// drawing.
#include "base/Cp1251.h"
#include "client/ClientPlatform.h"
#include "commands/StampCommands.h"
#include "opttool/frmOptTool.h"
#include "render/StampRenderer.h"
#include "settings/AppSettings.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cv;
using namespace cv::opttool;

namespace {

// Everything that follows the picture in a Selected line. It begins with the bar, so a picture's
// path put in front of it gives a whole configuration.
const std::string kStyle = "|DejaVu Sans|1|30|16777215|0|0|0|2|-2|140|1644825|2|True|True|True|True|0|100|100|0|0";

// A program folder of the test's own: a catalogue and the pictures it names.
struct ProgramFolder {
    test::TempDir dir;
    FolderPaths paths;
    ProgramFolder() {
        paths.AppDir = dir.path() + "/";
        paths.IniPath = dir.file("Calorvane.ini");
        // The closing slash matters: names are put straight after SkinDir, here and in the methods
        // below.
        paths.SkinDir = dir.file("Glyphora/");
        mkdir(paths.SkinDir.c_str(), 0700);
        mkdir((paths.SkinDir + "F").c_str(), 0700);
    }
    // ASSERT_TRUE needs a function that returns void, and a failure leaves only this helper; the
    // calling test runs on.
    void picture(const std::string& name, QSize size, QColor colour = QColor(40, 90, 200)) {
        QImage img(size, QImage::Format_ARGB32);
        img.fill(colour);
        ASSERT_TRUE(img.save(QString::fromStdString(paths.SkinDir + "F/" + name), "PNG"));
    }
    // The first picture becomes the selected one, so the list must not be empty. Keys count from
    // Pic1, and the text is written in code page 1251, as the program's catalogues are.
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
    // A sound PNG, so its refusal comes from its dimensions and not from its contents, unlike
    // text.png below.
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
    // The choice is taken into the configuration even though the picture's file does not exist.
    EXPECT_EQ(tool.config().picture, "F\\gone.png");
    tool.show();
    EXPECT_FALSE(tool.grab().isNull());
    // The tool is the one top-level window; a message box would be a second.
    EXPECT_TRUE(QApplication::topLevelWidgets().size() == 1) << "no error window came up";
}

// A catalogue of 1,000 entries opens drawing only the previews in view.
TEST(Gallery, OnlyThePreviewsInViewAreDrawn) {
    test::ScopedConfigHome home;
    ProgramFolder f;
    f.picture("p.png", {200, 100});
    std::string ini = "[General]\r\nSelected=F0\\p.png" + kStyle + "\r\n";
    // 13 folders of 77 entries make 1,001. All of them lead to the same file, and the number after
    // the bar keeps the entries of a folder different from one another.
    for (int d = 0; d < 13; ++d) {
        ini += "[Dir" + std::to_string(d) + "]\r\nPath=F" + std::to_string(d) + "\r\n";
        for (int p = 1; p <= 77; ++p)
            ini += "Pic" + std::to_string(p) + "=../F/p.png|" + std::to_string(p) + "\r\n";
    }
    test::writeFile(f.paths.IniPath, ini);
    frmOptTool tool(1, "-3°", f.paths, nullptr);
    tool.resize(660, 520);
    tool.show();
    // Grabbing paints the window, and with it the previews in view. The count is read only after
    // that: above zero shows that painting did draw some, and at most 12 shows that the other
    // entries were left alone.
    tool.grab();
    EXPECT_GT(tool.gallery()->previewsDrawn(), 0);
    EXPECT_LE(tool.gallery()->previewsDrawn(), 12);
}

namespace {

// The stamp's side: commands and renderer as the main window wires them.
struct Stamp : commands::StampHost, render::StampHost, render::StampSurface {
    // The order counts: cmds and renderer are built from state and gdip, and members are
    // initialised in the order they are declared.
    ProgramState state;
    render::Gdip gdip{[] { return DateTime{}; }};
    commands::StampCommands cmds{state, *this};
    render::StampRenderer renderer{state, gdip, *this, *this};
    QImage face;
    // Closes the chain from a command to a picture: cmds.setText() leads here, the renderer draws
    // from the shared state, and update() keeps the result in face.
    void DrawTemper(bool pic) override { renderer.DrawTemper(pic); }
    void SetZapros(const std::string&) override {}
    std::string TemperText(int) override { return "+7°"; }
    // The renderer asks for the picture through this, and the answer comes from cmds, so it draws
    // the one that the last command named.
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
    // The colour is changed in the tool and not in the catalogue, so the preview can match the
    // stamp only if it follows the tool's current configuration.
    ASSERT_TRUE(tool.setColour("cmdShadowColor", 0x00FF00));

    Stamp stamp;
    stamp.state.stamp.TextColor = 65535;
    stamp.state.paths = f.paths;
    stamp.state.stamp.ScaleOn = true;
    stamp.state.stamp.ScaleX = stamp.state.stamp.ScaleY = 100;
    // The stamp gets the same command text that the tool's configuration gives, and has drawn by
    // the time the call returns.
    stamp.cmds.setText(tool.config().commandA());
    ASSERT_FALSE(stamp.face.isNull());

    const Preview* p = tool.gallery()->preview("F\\wide.png");
    ASSERT_EQ(p->status, PreviewStatus::Drawn);
    EXPECT_EQ(p->image, stamp.face);
    const QSize box(GalleryView::kPreviewW, GalleryView::kPreviewH);
    const QImage small = PreviewRenderer::fitted(p->image, box);
    // The proportions are kept: 300 goes down to 180, a factor of 0.6, and 120 times 0.6 is 72.
    EXPECT_EQ(small.size(), QSize(180, 72));
    EXPECT_EQ(small, PreviewRenderer::fitted(stamp.face, box));
}

namespace {

// A tool whose every log line is kept.
struct LoggedTool {
    // Declared before the tool so that it is destroyed after it, as the tool's log writes here.
    // The log is attached once the tool is built, so lines from its construction are not kept. The
    // callback holds this object's address, so it must not be copied or moved.
    std::vector<std::string> lines;
    frmOptTool tool;
    LoggedTool(const FolderPaths& paths, const std::string& reading = "+7°") : tool(1, reading, paths, nullptr) {
        tool.log = [this](const std::string& l) { lines.push_back(l); };
    }
    bool logged(const std::string& prefix) const {
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

// The events are delivered at once, without the event loop, so the effect can be checked right
// after the call. sendEvent does not take ownership, which is why they can live on the stack.
void pressKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

} // namespace

// "Сбросить" gives the shipped configuration field for field, even where
// neither the user's family nor the shipped one is installed and the font
// list holds each as an entry of its own while it is shown; "Ввод" then
// leaves the user's catalogue equal to the shipped one.
TEST(ToolWindow, ResetGivesTheShippedConfigurationAndOkStoresIt) {
    test::ScopedConfigHome home;
    ProgramFolder f;
    f.picture("a.png", {120, 60});
    f.picture("b.png", {140, 70});
    const std::string shippedSelected =
        "F\\a.png|No Such Family 7|1|40|16777215|0|0|0|2|-2|140|1644825|2|True|True|True|True|0|100|100|0|0";
    const std::string shipped =
        "[General]\r\nSelected=" + shippedSelected + "\r\n[Dir0]\r\nPath=F\r\nPic1=a.png\r\nPic2=b.png\r\n";
    test::writeFile(f.paths.IniPath, shipped);
    mkdir((home.path() + "/Calorvane").c_str(), 0700);
    const std::string user = home.path() + "/Calorvane/Calorvane.ini";
    // The user's file differs from the shipped one in its Selected value alone. Once that is reset
    // and stored, the two can be compared whole.
    std::string mine = shipped;
    mine.replace(mine.find(shippedSelected), shippedSelected.size(),
                 "F\\b.png|Other Missing Family|2|22.5|255|3|4|0|2|-2|140|1644825|2|True|True|True|True|10|90|80|5|20");
    test::writeFile(user, mine);

    LoggedTool t(f.paths);
    // Makes sure that the user's catalogue was the one read; otherwise the reset would have
    // nothing to change and the test would prove nothing.
    ASSERT_EQ(t.tool.config().font, "Other Missing Family");
    t.tool.cmdReset_Click();
    const auto expected = commands::StampConfig::parse(shippedSelected);
    ASSERT_TRUE(expected);
    EXPECT_EQ(t.tool.config(), *expected) << t.tool.config().selected();
    EXPECT_TRUE(t.logged("sent A=" + shippedSelected)) << "the stamp is sent the shipped configuration itself";
    auto* font = t.tool.findChild<QComboBox*>("cmbFont");
    // The family is taken from the entry's data and not from its visible text.
    EXPECT_EQ(font->currentData().toString(), QStringLiteral("No Such Family 7"));
    t.tool.cmdOk_Click();
    EXPECT_EQ(test::readFile(user), shipped);
}

TEST(ToolWindow, EscIsCancelAndEnterInANumberBoxIsOk) {
    test::ScopedConfigHome home;
    ProgramFolder f;
    f.picture("a.png", {120, 60});
    f.catalogue({"a.png"});
    const std::string user = home.path() + "/Calorvane/Calorvane.ini";
    {
        LoggedTool t(f.paths);
        t.tool.show();
        auto* size = t.tool.findChild<QDoubleSpinBox*>("spnSize");
        // Changes the look first, so that Esc has something to undo. The configuration sent
        // afterwards must be the catalogue's own again.
        size->setValue(50);
        pressKey(size, Qt::Key_Escape);
        EXPECT_TRUE(t.logged("sent A=F\\a.png" + kStyle)) << "the look of before goes back";
        EXPECT_FALSE(t.tool.isVisible());
        EXPECT_FALSE(t.logged("kept"));
    }
    struct Case {
        const char* box;
        int key;
    } cases[] = {{"spnSize", Qt::Key_Return}, {"spnShadowAlpha", Qt::Key_Enter}, {"spnHue", Qt::Key_Return}};
    // Each round starts without a user's catalogue, so a file left by the round before can't
    // satisfy the last check. Return is the main key and Enter the one on the number pad; both
    // have to work.
    for (const Case& c : cases) {
        ::unlink(user.c_str());
        LoggedTool t(f.paths);
        t.tool.show();
        QApplication::setActiveWindow(&t.tool);
        auto* box = t.tool.findChild<QAbstractSpinBox*>(c.box);
        box->setFocus();
        // Setting the focus can fail without a word, so it is checked before the key is sent.
        ASSERT_EQ(t.tool.focusWidget(), box) << c.box;
        // Moves the value off the catalogue's, so the Selected line found in the file must come
        // from this round's change.
        box->stepUp();
        pressKey(box, c.key);
        EXPECT_TRUE(t.logged("kept ")) << c.box;
        EXPECT_FALSE(t.tool.isVisible()) << c.box;
        EXPECT_NE(test::readFile(user).find("Selected=" + t.tool.config().selected()), std::string::npos) << c.box;
    }
    // Enter anywhere else is not "Ввод".
    LoggedTool t(f.paths);
    t.tool.show();
    QApplication::setActiveWindow(&t.tool);
    // A check box stands for the controls that are not number boxes: Return there must neither
    // store anything nor close the window.
    auto* check = t.tool.findChild<QCheckBox*>("chkBold");
    check->setFocus();
    pressKey(check, Qt::Key_Return);
    EXPECT_FALSE(t.logged("kept "));
    EXPECT_TRUE(t.tool.isVisible());
}

// The previews show the reading as the stamp does, in its format: a long
// format shows where it overflows a small skin.
TEST(ToolWindow, PreviewsShowTheReadingInTheStampsFormat) {
    test::ScopedConfigHome home;
    struct Case {
        const char* commandLine;
        const char* cached;     // the raw reading of the cache, "" for none
        const char* correction; // "" for none
        int format;
        const char* shown;
    } cases[] = {
        {"+7°", "6,5", "", 0, "+6.5"},
        {"+7°", "6,5", "", 4, "+6.5 °C"},
        {"+5°", "6,5", "-1,2", 4, "+5.3 °C"},
        {"+7°", "", "", 3, "+7.0°C"},
        {"+3°", "6,5", "", 1, "+3.0°"}, // the cache is of another reading
        {"-3°", "-2,5", "", 9, "-3 °C"},
        {"?°", "6,5", "", 0, "?"},
        {"", "", "", 6, "?°"},
    };
    // The cached reading is used only if, corrected and rounded, it equals the one on the command
    // line. 6.5 rounds to 7 and fits "+7°"; 6.5 less 1.2 is 5.3, which fits "+5°"; against "+3°"
    // it does not fit, so the whole number is shown as "+3.0°".
    for (const Case& c : cases) {
        client::writeCurrentUserValue("Software\\CtlTemper", "Temper", c.cached);
        client::writeCurrentUserValue("Software\\CtlTemper", "TCorrect", c.correction);
        EXPECT_EQ(PreviewRenderer::readingText(c.commandLine, c.format), c.shown)
            << c.commandLine << " " << c.cached << " " << c.format;
    }

    ProgramFolder f;
    f.picture("small.png", {60, 30});
    f.catalogue({"small.png"});
    // -12.5 rounds away from zero to -13 and so belongs to the reading given to the tool below.
    // The cache and the format are both set before the tool is built.
    client::writeCurrentUserValue("Software\\CtlTemper", "Temper", "-12,5");
    client::writeCurrentUserValue("Software\\CtlTemper", "TCorrect", "0");
    ASSERT_TRUE(SaveOpt("TmprFrmt", "4"));
    frmOptTool tool(1, "-13°", f.paths, nullptr);
    // Draws the expected picture with a renderer of its own and a fixed text, but with the tool's
    // configuration, so the text is the one thing that can differ.
    auto drawn = [&](const char* text) {
        PreviewRenderer r(f.paths.SkinDir, text);
        return r.draw(tool.config()).image;
    };
    const QImage wide = tool.gallery()->preview("F\\small.png")->image;
    EXPECT_EQ(wide, drawn("-12.5 °C"));
    // Shows that the comparison above means something: another text does give another picture.
    EXPECT_NE(wide, drawn("-13°"));
    // Another format chosen on the stamp shows once the window is active again.
    ASSERT_TRUE(SaveOpt("TmprFrmt", "6"));
    tool.refreshFormat();
    // The preview is asked for anew after the refresh. A picture drawn in the old format must not
    // be handed out again, although neither the reading nor the configuration has changed.
    EXPECT_EQ(tool.gallery()->preview("F\\small.png")->image, drawn("-13°"));
}
