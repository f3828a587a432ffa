// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stores/SettingsStore.h"

#include "platform/stores/Paths.h"
#include "platform/stores/RecordFile.h"

namespace cv::platform {

namespace {

// Each record is: application, section, key, value.
constexpr const char* kHeader = "Calorvane settings 1";

bool matches(const RecordRef& r, std::string_view app, std::string_view section, std::string_view key) {
    return r.fieldIs(0, app, true) && r.fieldIs(1, section, true) && r.fieldIs(2, key, true) && r.size() == 4;
}

// A record of an unknown shape is dropped on rewrite.
bool isSetting(const RecordRef& r) {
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
    std::optional<std::string> value;
    store().visit(settingsStorePath(), [&](const RecordRef& r) {
        if (!matches(r, app, section, key)) return true;
        value = r.field(3);
        return false;
    });
    return value;
}

bool settingsWrite(std::string_view app, std::string_view section, std::string_view key,
                   std::string_view value) {
    return store().change(
        settingsStorePath(), [&](const RecordRef& r) { return matches(r, app, section, key); },
        [&](std::vector<Record>& records) {
            // The first record of the key takes the value and later ones go.
            if (records.size() == 1 && records[0][3] == value) return false;
            if (records.empty()) {
                records.push_back({std::string(app), std::string(section), std::string(key), std::string(value)});
            } else {
                records.resize(1);
                records[0][3] = std::string(value);
            }
            return true;
        });
}

bool settingsDelete(std::string_view app, std::string_view section, std::string_view key) {
    const std::string path = settingsStorePath();
    bool found = false;
    store().visit(path, [&](const RecordRef& r) {
        found = matches(r, app, section, key);
        return !found;
    });
    return found && store().change(
                        path, [&](const RecordRef& r) { return matches(r, app, section, key); },
                        [](std::vector<Record>& records) {
                            records.clear();
                            return true;
                        });
}

SettingsBatch::SettingsBatch() {
    store().beginBatch();
}

SettingsBatch::~SettingsBatch() {
    if (!done_) store().endBatch();
}

bool SettingsBatch::commit() {
    if (done_) return true;
    done_ = true;
    return store().endBatch();
}

} // namespace cv::platform
