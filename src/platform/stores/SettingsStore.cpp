// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stores/SettingsStore.h"

#include "platform/stores/Paths.h"
#include "platform/stores/RecordFile.h"

namespace cv::platform {

namespace {

// Each record is: application, section, key, value.
constexpr const char* kHeader = "Calorvane settings 1";

bool matches(const Record& r, std::string_view app, std::string_view section, std::string_view key) {
    return r.size() == 4 && equalsCaseless(r[0], app) && equalsCaseless(r[1], section) &&
           equalsCaseless(r[2], key);
}

// A record of an unknown shape is dropped on rewrite.
bool isSetting(const Record& r) {
    return r.size() == 4;
}

// Never destroyed: the program saves its settings on its way out when its
// display goes (an exit from inside the window system's code), which may come
// after the statics made later than this one are gone.
RecordStore& store() {
    static RecordStore& s = *new RecordStore(kHeader, isSetting);
    return s;
}

} // namespace

std::string settingsStorePath() {
    return configDir() + "/settings.store";
}

std::optional<std::string> settingsRead(std::string_view app, std::string_view section,
                                        std::string_view key) {
    for (const auto& r : store().records(settingsStorePath()))
        if (matches(r, app, section, key)) return r[3];
    return std::nullopt;
}

bool settingsWrite(std::string_view app, std::string_view section, std::string_view key,
                   std::string_view value) {
    const std::string path = settingsStorePath();
    store().records(path);
    // A damaged file is written again even when the value is already there.
    const bool damaged = store().damaged();
    return store().change(path, [&](std::vector<Record>& records) {
        // The first record of the key takes the value and later ones go.
        bool written = false;
        bool changed = damaged;
        for (auto it = records.begin(); it != records.end();) {
            if (!matches(*it, app, section, key)) {
                ++it;
            } else if (written) {
                it = records.erase(it);
                changed = true;
            } else {
                changed = changed || (*it)[3] != value;
                (*it)[3] = std::string(value);
                written = true;
                ++it;
            }
        }
        if (!written)
            records.push_back({std::string(app), std::string(section), std::string(key), std::string(value)});
        return changed || !written;
    });
}

bool settingsDelete(std::string_view app, std::string_view section, std::string_view key) {
    const std::string path = settingsStorePath();
    bool found = false;
    for (const auto& r : store().records(path))
        found = found || matches(r, app, section, key);
    return found && store().change(path, [&](std::vector<Record>& records) {
        std::erase_if(records, [&](const Record& r) { return matches(r, app, section, key); });
        return true;
    });
}

} // namespace cv::platform
