// SPDX-License-Identifier: GPL-3.0-or-later
// The program's windows on this desktop: every text fits its control in every
// language of the interface, in the default font and at twice its size, the
// language follows the desktop's, Qt's own dialogs speak it too, and the Qt
// platform chosen in a Wayland session.
#include "../dialogs/FakeHost.h"

#include "app/CommandLine.h"
#include "app/DesktopSession.h"
#include "app/SingleInstance.h"
#include "reading/TemperFormat.h"
#include "base/Texts.h"
#include "platform/desktop/Language.h"
#include "app/frmAbout.h"
#include "dialogs/frmOptions.h"
#include "dialogs/frmSlider.h"
#include "render/frmErr.h"
#include "support/TestEnv.h"
#include "support/Texts.h"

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

using cv::test::cutTexts;

// Builds the real dialogs on a fake host with fresh program records, and tests the choice of
// language and Qt platform with variables taken from maps instead of the process environment. The
// table-driven tests name each row through SCOPED_TRACE, and where a row needs a language, a
// ScopedLanguage object lives for that one pass of the loop. In this fixture the configuration
// home is declared first, so it is set up before the other members and outlives them.
class TextsFit : public cv::test::TextsFitCase {
protected:
    cv::test::ScopedConfigHome home;
    cv::test::FakeHost host;
    cv::ProgramState state;
    cv::dialogs::DialogsState dialogs;
};

// All four windows are built first and kept in a map by name, so that the loop can treat them
// alike and the scale dialog can be looked up again afterwards.
TEST_P(TextsFit, EveryTextOfEveryWindowFitsItsControl) {
    std::map<std::string, std::unique_ptr<QWidget>> windows;
    windows["frmErr"] = std::make_unique<cv::render::frmErr>();
    windows["frmAbout"] = std::make_unique<cv::app::frmAbout>();
    windows["frmOptions"] = std::make_unique<cv::dialogs::frmOptions>(host, state, dialogs);
    windows["frmSlider"] = std::make_unique<cv::dialogs::frmSlider>(host, state, dialogs);
    for (auto& [name, w] : windows) {
        SCOPED_TRACE(name);
        // The unique_ptr owns the window. With this attribute on, closing the window would delete
        // it and the pointer would then delete it a second time.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        // Comparing with an empty list, rather than testing for emptiness, makes a failure print
        // the texts that were cut.
        EXPECT_EQ(cutTexts(*w), std::vector<std::string>{});
        // The windows' source texts are Russian, so in a translated language any Cyrillic left
        // over marks a text without a translation.
        if (translated()) {
            for (const QString& text : cv::test::allTexts(*w))
                EXPECT_FALSE(cv::test::hasCyrillic(text)) << text.toStdString();
        }
    }
    // The window manager draws the scale dialog's long caption in its own
    // (bold) title font beside its buttons.
    QFont bold = QApplication::font();
    bold.setBold(true);
    auto& slider = *windows["frmSlider"];
    // A caption 300 pixels wide in the bold font needs a window of at least 364.
    EXPECT_GE(slider.width(), QFontMetrics(bold).horizontalAdvance(slider.windowTitle()) + 64);
}

// A parameterised test runs only through an instantiation; each parameter becomes a separate run
// with its own name.
INSTANTIATE_TEST_SUITE_P(LanguagesAndFontSizes, TextsFit, cv::test::everyLanguageAndSize(),
                         cv::test::languageAndSizeName);

// A plain TEST does not use the fixture of the same name, so it builds its own records, and it
// runs once, outside the language and size parameters.
TEST(TextsFit, TheAutostartTooltipNamesTheDesktopSessionNotWindows) {
    cv::test::ScopedConfigHome home;
    cv::test::FakeHost host;
    cv::ProgramState state;
    cv::dialogs::DialogsState dialogs;
    cv::dialogs::frmOptions dlg(host, state, dialogs);
    EXPECT_EQ(dlg.chkAutoRun->toolTip(), QString::fromUtf8("Вкл/Выкл запуска программы при входе в сеанс рабочего стола"));
}

// The standard dialogs (the colour chooser, the message boxes' buttons) are
// Qt's; their texts come from Qt's own translation into the interface's
// language, and stay Qt's English ones for English.
TEST(QtTranslations, QtsOwnDialogTextsSpeakTheInterfacesLanguage) {
    const struct {
        const char* language;
        const char* selectColor;
        const char* cancel;
    } cases[] = {
        {"en", "Select Color", "Cancel"},
        {"de", "Farbauswahl", "Abbrechen"},
        {"ru", "Выбор цвета", "Отмена"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Set before the translators are installed, because the loader is given no language and
        // has to go by the current one.
        cv::test::ScopedLanguage language(c.language);
        // What the program's loader does with the first dialog.
        ASSERT_TRUE(cv::app::installQtTranslations(*qApp)) << "qt6-translations-l10n is not installed";
        // translate returns the source text when no translator knows it, so a missing translation
        // shows up in the German and Russian rows but not in the English one.
        EXPECT_EQ(QCoreApplication::translate("QColorDialog", "Select Color"), QString::fromUtf8(c.selectColor));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(c.cancel));
        // Deleted, a translator leaves the application.
        qDeleteAll(qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly));
    }
}

// The language is chosen from the variables as gettext programs choose it.
TEST(Language, TheDesktopsLanguageComesFromTheVariablesInGettextsOrder) {
    const std::vector<std::string> available{"ru", "en", "de"};
    // The single-variable rows show how a locale name is reduced: "de_AT.UTF-8@euro" becomes "de".
    // The others fix the priority: LANGUAGE, then LC_ALL, LC_MESSAGES and LANG. In
    // "fr:pt_BR:ru:de" the first two entries have no translation, so "ru" is chosen.
    const struct {
        const char* name;
        std::map<std::string, std::string> env;
        const char* expected;
    } cases[] = {
        {"nothing set", {}, "en"},
        {"an English desktop", {{"LANG", "en_US.UTF-8"}}, "en"},
        {"a Russian desktop", {{"LANG", "ru_RU.UTF-8"}}, "ru"},
        {"a German desktop with a region and a modifier", {{"LANG", "de_AT.UTF-8@euro"}}, "de"},
        {"a language without a translation", {{"LANG", "fr_FR.UTF-8"}}, "en"},
        {"the C locale", {{"LC_ALL", "C.UTF-8"}}, "en"},
        {"POSIX", {{"LANG", "POSIX"}}, "en"},
        {"LC_ALL before LC_MESSAGES and LANG", {{"LC_ALL", "de_DE.UTF-8"}, {"LC_MESSAGES", "en_GB"}, {"LANG", "ru_RU"}}, "de"},
        {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "ru_RU.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "ru"},
        {"an empty LC_ALL counts as unset", {{"LC_ALL", ""}, {"LANG", "ru_RU.UTF-8"}}, "ru"},
        {"LANGUAGE before the locale", {{"LANGUAGE", "de"}, {"LANG", "en_US.UTF-8"}}, "de"},
        {"LANGUAGE's first language with a translation", {{"LANGUAGE", "fr:pt_BR:ru:de"}, {"LANG", "en_US.UTF-8"}}, "ru"},
        {"LANGUAGE without one leaves the locale's", {{"LANGUAGE", "fr:it"}, {"LANG", "de_CH.UTF-8"}}, "de"},
        {"empty entries of LANGUAGE", {{"LANGUAGE", "::de_DE:"}}, "de"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An absent variable reads as an empty string, so the chooser sees no difference between
        // unset and empty.
        const auto env = [&](const char* name) {
            const auto it = c.env.find(name);
            return it == c.env.end() ? std::string() : it->second;
        };
        // The last argument is the fallback, expected when nothing is set, for French and for the
        // C and POSIX locales.
        EXPECT_EQ(cv::platform::chooseLanguage(env, available, "en"), c.expected);
    }
}

// The layers without the toolkit, and texts built with numbers in them, get
// the same translation; the number and date forms do not change with it.
TEST(Language, TextsOutsideTheWindowsAndTheTooltipsWordsAreTranslatedToo) {
    // One fixed moment and temperature serve every row, so only the words of the tooltip may
    // differ: "в", "at" or "um" between the same date and time.
    const cv::DateTime when = cv::DateTime::fromCivil(2026, 12, 18, 20, 42, 0);
    // The Russian row expects English for the already-running message and the unknown option,
    // while German has its own text for both.
    const struct {
        const char* language;
        const char* provider;
        const char* tooltip;
        const char* running;
        const char* unanswered;
        const char* unknownOption;
    } cases[] = {
        {"ru", "Интернет", "+6.0 °C\r\n18.12.2026 в 20:42", "Calorvane is already running but does not answer.",
         "нет ответа: 127.0.0.1", "calorvane: unknown option \"-x\"; see calorvane --help\n"},
        {"en", "Internet", "+6.0 °C\r\n18.12.2026 at 20:42", "Calorvane is already running but does not answer.",
         "no answer: 127.0.0.1", "calorvane: unknown option \"-x\"; see calorvane --help\n"},
        {"de", "Internet", "+6.0 °C\r\n18.12.2026 um 20:42", "Calorvane läuft bereits, antwortet aber nicht.",
         "keine Antwort: 127.0.0.1", "calorvane: unbekannte Option \"-x\"; siehe calorvane --help\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        cv::test::ScopedLanguage language(c.language);
        EXPECT_EQ(cv::platform::interfaceLanguage(), c.language);
        // The lookup key is the Russian text itself, so the Russian row expects it back unchanged.
        EXPECT_EQ(QCoreApplication::translate("ctlTemper", "Интернет").toStdString(), c.provider);
        EXPECT_EQ(cv::reading::TooltipText(6.0, when), c.tooltip);
        EXPECT_EQ(cv::app::SingleInstance::message(cv::app::SingleInstance::Outcome::NoAnswer), c.running);
        // Expects the plain tooltip, a CR LF, and then a line naming the address that did not
        // answer.
        EXPECT_EQ(cv::reading::ClientTooltip(true, 6.0, when, {"127.0.0.1"}, 0),
                  std::string(c.tooltip) + "\r\n" + c.unanswered);
        const auto answer = cv::app::answerCommandLine({"calorvane", "-x"});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->err, c.unknownOption);
        // Seven characters cover "Aufruf:" exactly, and "Usage: " reaches the same length with its
        // space. The Russian row expects the English word.
        EXPECT_EQ(cv::app::helpText().substr(0, 7), std::string(c.language) == "de" ? "Aufruf:" : "Usage: ");
    }
    // %1 and %2 take "a" and "b"; the list has no third value, so "%3" and the percent sign after
    // it stay as written.
    EXPECT_EQ(cv::textArg("%1 в %2 (%3%)", {"a", "b"}), "a в b (%3%)") << "a number without a value stays";
}

TEST(QtPlatform, AWaylandSessionWithAnXDisplayRunsThroughXWaylandUnlessTheUserChose) {
    // "xcb" is expected only when a Wayland sign, either the session type or WAYLAND_DISPLAY,
    // comes together with DISPLAY and QT_QPA_PLATFORM is not set. Taking away one of these
    // conditions gives an empty result, as the last four rows show.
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
        // Unset variables read as empty here too, so the row with no variables needs no special
        // handling.
        const auto env = [&](const char* name) {
            const auto it = c.env.find(name);
            return it == c.env.end() ? std::string() : it->second;
        };
        EXPECT_EQ(cv::app::preferredQtPlatform(env), c.expected);
    }
}

} // namespace
