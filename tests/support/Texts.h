// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts of windows in this process: which of them their controls cut,
// and the interface in another language for a test's length.

#include "platform/desktop/LanguageQt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace cv::test {

// Every text the window shows that its control cuts: a button or label
// narrower than its size hint (lower than its lines when it wraps), a text box narrower than its text, a frame
// narrower than its title. Controls hidden
// (on another page) are not looked at. The window is shown and hidden again.
inline std::vector<std::string> cutTexts(QWidget& window) {
    window.show();
    std::vector<std::string> cut;
    const auto shown = [&](QWidget* w) { return w->isVisibleTo(&window); };
    const auto inside = [&](QWidget* w) {
        // Laid out outside the window's area counts as cut too.
        return window.rect().contains(QRect(w->mapTo(&window, QPoint(0, 0)), w->size()));
    };
    for (auto* b : window.findChildren<QAbstractButton*>())
        if (shown(b) && !b->text().isEmpty() &&
            (b->width() < b->sizeHint().width() || b->height() < b->sizeHint().height() || !inside(b)))
            cut.push_back(b->text().toStdString());
    // A label that wraps its words is cut when it is lower than its lines.
    const auto labelCut = [](QLabel* l) {
        return l->wordWrap() ? l->height() < l->heightForWidth(l->width()) : l->width() < l->sizeHint().width();
    };
    for (auto* l : window.findChildren<QLabel*>())
        if (shown(l) && !l->text().isEmpty() && (labelCut(l) || !inside(l)))
            cut.push_back(l->text().toStdString());
    for (auto* e : window.findChildren<QLineEdit*>())
        if (shown(e) && e->width() < e->fontMetrics().horizontalAdvance(e->text()) + 8)
            cut.push_back(e->text().toStdString());
    for (auto* g : window.findChildren<QGroupBox*>())
        if (shown(g) && !g->title().isEmpty() && g->width() < g->fontMetrics().horizontalAdvance(g->title()))
            cut.push_back(g->title().toStdString());
    window.hide();
    return cut;
}

// Every text of the window's controls, shown or not: captions, titles,
// tooltips, tab captions and list entries.
inline std::vector<QString> allTexts(QWidget& window) {
    std::vector<QString> out{window.windowTitle()};
    for (auto* w : window.findChildren<QWidget*>()) {
        out.push_back(w->toolTip());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) out.push_back(b->text());
        if (auto* l = qobject_cast<QLabel*>(w)) out.push_back(l->text());
        if (auto* g = qobject_cast<QGroupBox*>(w)) out.push_back(g->title());
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i));
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i) out.push_back(t->tabText(i));
    }
    return out;
}

inline bool hasCyrillic(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) return true;
    return false;
}

// The interface in `language` ("ru", "en", "de", as LANGUAGE names it) until
// the end of the scope, then in Russian again, the language of the texts in
// the sources and of every other test.
class ScopedLanguage {
public:
    explicit ScopedLanguage(const char* language) { use(language); }
    ~ScopedLanguage() { use("ru"); }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

private:
    static void use(const char* language) {
        setenv("LANGUAGE", language, 1);
        platform::loadTranslations();
        platform::installTranslations(*qApp);
    }
};

// The application's font at `percent` of its size until the end of the scope.
class ScopedFontScale {
public:
    explicit ScopedFontScale(int percent) : original_(QApplication::font()) {
        QFont f = original_;
        f.setPointSizeF(f.pointSizeF() * percent / 100.0);
        QApplication::setFont(f);
    }
    ~ScopedFontScale() { QApplication::setFont(original_); }
    ScopedFontScale(const ScopedFontScale&) = delete;
    ScopedFontScale& operator=(const ScopedFontScale&) = delete;

private:
    QFont original_;
};

// The cases of a "texts fit" test: every language of the interface, in the
// default font and at twice its size ("enPercent200").
using LanguageAndSize = std::tuple<const char*, int>;
inline auto everyLanguageAndSize() {
    return ::testing::Combine(::testing::Values("ru", "en", "de"), ::testing::Values(100, 200));
}
inline std::string languageAndSizeName(const ::testing::TestParamInfo<LanguageAndSize>& info) {
    return std::string(std::get<0>(info.param)) + "Percent" + std::to_string(std::get<1>(info.param));
}

// A window and everything in it, in a language and a font size.
class TextsFitCase : public ::testing::TestWithParam<LanguageAndSize> {
protected:
    // Any language but the one of the source texts.
    bool translated() const { return std::string(std::get<0>(GetParam())) != "ru"; }

    ScopedLanguage language{std::get<0>(GetParam())};
    ScopedFontScale font{std::get<1>(GetParam())};
};

} // namespace cv::test
