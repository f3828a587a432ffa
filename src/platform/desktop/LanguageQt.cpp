// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/LanguageQt.h"

#include "base/Texts.h"
#include "platform/desktop/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>
#include <utility>

namespace cv::platform {

namespace {

// The program's own translation, kept for the whole run (loaded again only
// by a test that changes the language).
QTranslator*& ownTranslation() {
    static QTranslator* translator = nullptr;
    return translator;
}

} // namespace

std::string loadTranslations() {
    const auto env = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    const std::string language = chooseLanguage(env, interfaceLanguages(), "en");
    setInterfaceLanguage(language);
    // Russian gets an empty translator, so the slot is filled in every case. A failed load is not
    // reported; lookups then return the source text.
    auto* translator = new QTranslator;
    if (language != "ru")
        (void)translator->load(QStringLiteral(":/i18n/calorvane_%1.qm").arg(QString::fromStdString(language)));
    // The slot gets the new translator before the old one is deleted, so the callback set below
    // does not meet a dangling pointer. The application has to let go of the old one first.
    if (QTranslator* before = std::exchange(ownTranslation(), translator)) {
        QCoreApplication::removeTranslator(before);
        delete before;
    }
    // The callback reads the slot at each lookup instead of capturing a translator, and so follows
    // a later change of language.
    setTranslator([](const char* context, const char* source) {
        const QString text = ownTranslation()->translate(context, source);
        return text.isEmpty() ? std::string(source) : text.toStdString();
    });
    return language;
}

void installTranslations(QCoreApplication&) {
    // Needs loadTranslations to have run; an empty translator has nothing to offer and is left
    // out.
    if (ownTranslation() && !ownTranslation()->isEmpty())
        QCoreApplication::installTranslator(ownTranslation());
}

bool installQtTranslations(QCoreApplication& app, const std::string& language) {
    // Qt's source texts are English, so Russian does need a file here, unlike the program's own
    // texts.
    if (language == "en")
        return true;
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* qtbase = new QTranslator(&app);
    if (!qtbase->load(QStringLiteral("qtbase_%1").arg(QString::fromStdString(language)), dir)) {
        delete qtbase;
        return false;
    }
    QCoreApplication::installTranslator(qtbase);
    return true;
}

} // namespace cv::platform
