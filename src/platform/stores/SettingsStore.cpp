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

} // namespace

std::string settingsStorePath() {
    return configDir() + "/settings.store";
}

std::optional<std::string> settingsRead(std::string_view app, std::string_view section,
                                        std::string_view key) {
    const RecordFileContent content = loadRecordFile(settingsStorePath());
    for (const auto& r : content.records)
        if (matches(r, app, section, key)) return r[3];
    return std::nullopt;
}

bool settingsWrite(std::string_view app, std::string_view section, std::string_view key,
                   std::string_view value) {
    const std::string path = settingsStorePath();
    RecordFileContent content = loadRecordFile(path);
    std::vector<Record> out;
    bool written = false;
    for (auto& r : content.records) {
        if (r.size() != 4) continue; // a record of an unknown shape is dropped on rewrite
        if (matches(r, app, section, key)) {
            if (written) continue;
            r[3] = std::string(value);
            written = true;
        }
        out.push_back(std::move(r));
    }
    if (!written)
        out.push_back({std::string(app), std::string(section), std::string(key), std::string(value)});
    return saveRecordFile(path, kHeader, out);
}

bool settingsDelete(std::string_view app, std::string_view section, std::string_view key) {
    const std::string path = settingsStorePath();
    RecordFileContent content = loadRecordFile(path);
    std::vector<Record> out;
    bool found = false;
    for (auto& r : content.records) {
        if (r.size() != 4) continue;
        if (matches(r, app, section, key)) {
            found = true;
            continue;
        }
        out.push_back(std::move(r));
    }
    return found && saveRecordFile(path, kHeader, out);
}

} // namespace cv::platform
