// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class QCoreApplication;

namespace cv::platform {

// The interface in the user's language. loadTranslations chooses it from the
// environment (chooseLanguage over interfaceLanguages(), English for a
// language without a translation), loads the program's own translation of it
// (none for Russian, whose texts are the source texts) and points the
// translator of the layers without the toolkit (base/Texts.h) at it, so that
// a text printed before any application exists is translated too; it returns
// the language. installTranslations then gives the same translation to the
// application, for the texts of the windows. The translations are built
// into the program (":/i18n/calorvane_<language>.qm").
std::string loadTranslations();
void installTranslations(QCoreApplication& app);

// Qt's own texts (the standard dialogs and buttons) in `language`: "en"
// needs none; the others load qtbase_<language> from Qt's translations
// folder. False when that file is not installed.
bool installQtTranslations(QCoreApplication& app, const std::string& language);

} // namespace cv::platform
