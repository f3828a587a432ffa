// SPDX-License-Identifier: GPL-3.0-or-later
// The program's windows on this desktop: every text fits its control in the
// default font and at twice its size, Qt's own dialogs speak Russian, and the
// Qt platform chosen in a Wayland session.
#include "../dialogs/FakeHost.h"

#include "app/DesktopSession.h"
#include "app/frmAbout.h"
#include "dialogs/frmOptions.h"
#include "dialogs/frmSlider.h"
#include "render/frmErr.h"
#include "support/TestEnv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTranslator>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// Every text of the window that its control cuts: a button or label narrower
// than its size hint, a text box narrower than its text, a frame narrower
// than its title.
std::vector<std::string> cutTexts(QWidget& window) {
    window.show();
    std::vector<std::string> cut;
    const auto inside = [&](QWidget* w) {
        // Laid out outside the window's area counts as cut too.
        return window.rect().contains(QRect(w->mapTo(&window, QPoint(0, 0)), w->size()));
    };
    for (auto* b : window.findChildren<QAbstractButton*>())
        if (!b->text().isEmpty() && (b->width() < b->sizeHint().width() || b->height() < b->sizeHint().height() ||
                                     !inside(b)))
            cut.push_back(b->text().toStdString());
    for (auto* l : window.findChildren<QLabel*>())
        if (!l->text().isEmpty() && (l->width() < l->sizeHint().width() || !inside(l)))
            cut.push_back(l->text().toStdString());
    for (auto* e : window.findChildren<QLineEdit*>())
        if (e->width() < e->fontMetrics().horizontalAdvance(e->text()) + 8)
            cut.push_back(e->text().toStdString());
    for (auto* g : window.findChildren<QGroupBox*>())
        if (!g->title().isEmpty() && g->width() < g->fontMetrics().horizontalAdvance(g->title()))
            cut.push_back(g->title().toStdString());
    window.hide();
    return cut;
}

class TextsFit : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        original_ = QApplication::font();
        QFont f = original_;
        f.setPointSizeF(f.pointSizeF() * GetParam() / 100.0);
        QApplication::setFont(f);
    }
    void TearDown() override { QApplication::setFont(original_); }

    cv::test::ScopedConfigHome home;
    cv::test::FakeHost host;
    cv::ProgramState state;
    cv::dialogs::DialogsState dialogs;
    QFont original_;
};

TEST_P(TextsFit, EveryTextOfEveryWindowFitsItsControl) {
    std::map<std::string, std::unique_ptr<QWidget>> windows;
    windows["frmErr"] = std::make_unique<cv::render::frmErr>();
    windows["frmAbout"] = std::make_unique<cv::app::frmAbout>();
    windows["frmOptions"] = std::make_unique<cv::dialogs::frmOptions>(host, state, dialogs);
    windows["frmSlider"] = std::make_unique<cv::dialogs::frmSlider>(host, state, dialogs);
    for (auto& [name, w] : windows) {
        SCOPED_TRACE(name);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_EQ(cutTexts(*w), std::vector<std::string>{});
    }
    // The window manager draws the scale dialog's long caption in its own
    // (bold) title font beside its buttons.
    QFont bold = QApplication::font();
    bold.setBold(true);
    auto& slider = *windows["frmSlider"];
    EXPECT_GE(slider.width(), QFontMetrics(bold).horizontalAdvance(slider.windowTitle()) + 64);
}

INSTANTIATE_TEST_SUITE_P(FontSizes, TextsFit, ::testing::Values(100, 200),
                         [](const auto& info) { return "Percent" + std::to_string(info.param); });

TEST(TextsFit, TheAutostartTooltipNamesTheDesktopSessionNotWindows) {
    cv::test::ScopedConfigHome home;
    cv::test::FakeHost host;
    cv::ProgramState state;
    cv::dialogs::DialogsState dialogs;
    cv::dialogs::frmOptions dlg(host, state, dialogs);
    EXPECT_EQ(dlg.chkAutoRun->toolTip(), QString::fromUtf8("Вкл/Выкл запуска программы при входе в сеанс рабочего стола"));
}

// The standard dialogs (the colour chooser, the message boxes' buttons) are
// Qt's; their texts come from Qt's own Russian translation.
TEST(QtTranslations, QtsOwnDialogTextsAreRussian) {
    ASSERT_TRUE(cv::app::installQtTranslations(*qApp)) << "qt6-translations-l10n is not installed";
    EXPECT_EQ(QCoreApplication::translate("QColorDialog", "Select Color"), QString::fromUtf8("Выбор цвета"));
    EXPECT_EQ(QCoreApplication::translate("QColorDialog", "&Basic colors"), QString::fromUtf8("&Основные цвета"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("Отмена"));
}

TEST(QtPlatform, AWaylandSessionWithAnXDisplayRunsThroughXWaylandUnlessTheUserChose) {
    const struct {
        const char* name;
        std::map<std::string, std::string> env;
        std::string expected;
    } cases[] = {
        {"Wayland session with XWayland", {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}, "xcb"},
        {"a Wayland display with XWayland", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}}, "xcb"},
        {"the user's own choice", {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}}, ""},
        {"Wayland without XWayland", {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}}, ""},
        {"an X11 session", {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, ""},
        {"no display at all", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto env = [&](const char* name) {
            const auto it = c.env.find(name);
            return it == c.env.end() ? std::string() : it->second;
        };
        EXPECT_EQ(cv::app::preferredQtPlatform(env), c.expected);
    }
}

} // namespace
