// SPDX-License-Identifier: GPL-3.0-or-later
// The options tool's pages in every language of the interface, in the
// default font and at twice its size: no text is cut, and no Russian is left
// in another language.
#include "opttool/frmOptTool.h"
#include "settings/Paths.h"
#include "support/TestEnv.h"
#include "support/Texts.h"

#include <QApplication>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <tuple>

using namespace cv;

namespace {

class ToolTextsFit : public test::TextsFitCase {
protected:
    test::ScopedConfigHome home;
};

TEST_P(ToolTextsFit, EveryTextOfEveryPageFitsItsControl) {
    // The build's program folder: the shipped catalogue and its pictures.
    FolderPaths paths;
    paths.AppDir = std::string(CALORVANE_BUILD_PROGRAM_DIR) + "/";
    paths.IniPath = paths.AppDir + "Calorvane.ini";
    paths.SkinDir = paths.AppDir + "Glyphora/";
    opttool::frmOptTool tool(1, "+7°", paths, nullptr);
    ASSERT_GE(tool.tabs()->count(), 4);
    for (int page = 0; page < tool.tabs()->count(); ++page) {
        SCOPED_TRACE(tool.tabs()->tabText(page).toStdString());
        tool.tabs()->setCurrentIndex(page);
        EXPECT_EQ(test::cutTexts(tool), std::vector<std::string>{});
    }
    if (translated()) {
        for (const QString& text : test::allTexts(tool))
            EXPECT_FALSE(test::hasCyrillic(text)) << text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndFontSizes, ToolTextsFit, test::everyLanguageAndSize(), test::languageAndSizeName);

} // namespace
