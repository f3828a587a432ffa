// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cv::platform {

// The language of the interface, chosen from the environment as programs
// translated with gettext choose theirs: each entry of LANGUAGE (a list
// separated by colons) in order, then the first set of LC_ALL, LC_MESSAGES
// and LANG. An entry such as "de_AT.UTF-8@euro" stands for "de_AT", then
// "de". The first language that is in `available` wins; none of them (no
// variable set, "C", "POSIX", or only languages without a translation) gives
// `fallback`. `env` returns "" for an unset variable.
std::string chooseLanguage(const std::function<std::string(const char*)>& env,
                           const std::vector<std::string>& available, const std::string& fallback);

// The languages the interface speaks: "ru" (its source texts), "en", "de".
const std::vector<std::string>& interfaceLanguages();

// The language chosen for this run by installTranslations (QtLanguage.h);
// "ru" until then, the language of the source texts.
const std::string& interfaceLanguage();
void setInterfaceLanguage(std::string language);

} // namespace cv::platform
