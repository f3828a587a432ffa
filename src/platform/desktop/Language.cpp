// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/Language.h"

#include <algorithm>
#include <utility>

namespace cv::platform {

namespace {

// "de_AT.UTF-8@euro" gives "de_AT" and "de"; "C" and "POSIX" give nothing.
std::vector<std::string> candidates(std::string entry) {
    entry = entry.substr(0, entry.find_first_of(".@"));
    if (entry.empty() || entry == "C" || entry == "POSIX")
        return {};
    std::vector<std::string> out{entry};
    // The check for cut > 0 keeps an entry such as "_AT" from offering an empty language.
    if (const auto cut = entry.find_first_of("_-"); cut != std::string::npos && cut > 0)
        out.push_back(entry.substr(0, cut));
    return out;
}

std::string& chosen() {
    static std::string language = "ru";
    return language;
}

} // namespace

std::string chooseLanguage(const std::function<std::string(const char*)>& env,
                           const std::vector<std::string>& available, const std::string& fallback) {
    std::vector<std::string> entries;
    const std::string list = env("LANGUAGE");
    // Empty items, as in "de::en", are skipped; an empty list passes once and adds nothing.
    for (size_t start = 0; start <= list.size();) {
        const size_t end = std::min(list.find(':', start), list.size());
        if (end > start)
            entries.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const std::string value = env(name); !value.empty()) {
            // Only the first variable that is set counts: with LC_ALL=C and LANG=de_DE, LANG is
            // not looked at, and without a match from LANGUAGE the fallback is returned.
            entries.push_back(value);
            break;
        }
    // The order of the entries decides, not that of available: "fr:de_AT:en" gives "de" when ru,
    // en and de are available.
    for (const auto& entry : entries)
        for (const auto& language : candidates(entry))
            if (std::find(available.begin(), available.end(), language) != available.end())
                return language;
    return fallback;
}

const std::vector<std::string>& interfaceLanguages() {
    static const std::vector<std::string> languages{"ru", "en", "de"};
    return languages;
}

const std::string& interfaceLanguage() { return chosen(); }

// References handed out earlier by interfaceLanguage show the new value too, as they refer to this
// same string.
void setInterfaceLanguage(std::string language) { chosen() = std::move(language); }

} // namespace cv::platform
