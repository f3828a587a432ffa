// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stores/Registry.h"

#include "platform/stores/Paths.h"
#include "platform/stores/RecordFile.h"

namespace cv::platform {

namespace {

// Records: "K", root, key path            -- a created key
//          "V", root, key path, name, type, size, data
constexpr const char* kHeader = "Calorvane registry 1";

const char* rootName(RegRoot r) {
    return r == RegRoot::CurrentUser ? "HKCU" : "HKLM";
}

std::string normalizePath(std::string_view path) {
    std::string out;
    for (size_t i = 0; i < path.size();) {
        while (i < path.size() && path[i] == '\\')
            ++i;
        const size_t end = path.find('\\', i);
        const std::string_view part = path.substr(i, end == std::string_view::npos ? end : end - i);
        if (!part.empty()) {
            if (!out.empty()) out += '\\';
            out += part;
        }
        if (end == std::string_view::npos) break;
        i = end;
    }
    return out;
}

bool isKey(const Record& r) {
    return r.size() == 3 && r[0] == "K";
}
bool isValue(const Record& r) {
    return r.size() == 7 && r[0] == "V";
}

// True when `path` is `key` or a key below it.
bool isAtOrBelow(std::string_view path, std::string_view key) {
    if (key.empty()) return true;
    if (path.size() < key.size() || !equalsCaseless(path.substr(0, key.size()), key)) return false;
    return path.size() == key.size() || path[key.size()] == '\\';
}

bool keyExistsIn(const std::vector<Record>& recs, RegRoot root, const std::string& key) {
    for (const auto& r : recs)
        if ((isKey(r) || isValue(r)) && r[1] == rootName(root) && isAtOrBelow(r[2], key)) return true;
    return false;
}

bool isWellFormed(const Record& r) {
    return isKey(r) || isValue(r);
}

RecordStore& store() {
    static RecordStore s(kHeader, isWellFormed);
    return s;
}

bool isValueOf(const Record& r, RegRoot root, const std::string& key, std::string_view valueName) {
    return isValue(r) && r[1] == rootName(root) && equalsCaseless(r[2], key) && equalsCaseless(r[3], valueName);
}

std::optional<uint32_t> parseUint(const std::string& s) {
    if (s.empty() || s.size() > 10) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<uint32_t>(v);
}

} // namespace

std::string registryStorePath() {
    return configDir() + "/registry.store";
}

bool registryKeyExists(RegRoot root, std::string_view keyPath) {
    const std::string key = normalizePath(keyPath);
    // The root itself always exists.
    return key.empty() || keyExistsIn(store().records(registryStorePath()), root, key);
}

bool registryCreateKey(RegRoot root, std::string_view keyPath) {
    const std::string key = normalizePath(keyPath);
    return store().change(registryStorePath(), [&](std::vector<Record>& recs) {
        if (key.empty() || keyExistsIn(recs, root, key)) return false;
        recs.push_back({"K", rootName(root), key});
        return true;
    });
}

std::optional<RegValue> registryQueryValue(RegRoot root, std::string_view keyPath,
                                           std::string_view valueName) {
    const std::string key = normalizePath(keyPath);
    for (const auto& r : store().records(registryStorePath())) {
        if (!isValueOf(r, root, key, valueName)) continue;
        const auto type = parseUint(r[4]);
        const auto size = parseUint(r[5]);
        if (!type || !size) continue; // a record that does not read counts as absent
        return RegValue{static_cast<RegType>(*type), r[6], *size};
    }
    return std::nullopt;
}

bool registrySetValue(RegRoot root, std::string_view keyPath, std::string_view valueName,
                      const RegValue& value) {
    return registrySetValues(root, keyPath, {{std::string(valueName), value}});
}

bool registrySetValues(RegRoot root, std::string_view keyPath,
                       const std::vector<std::pair<std::string, RegValue>>& values, Durability durability) {
    const std::string key = normalizePath(keyPath);
    const std::string path = registryStorePath();
    store().records(path);
    // A damaged file is written again even when the values are already there.
    const bool damaged = store().damaged();
    return store().change(path, [&](std::vector<Record>& recs) {
        bool changed = damaged;
        for (const auto& [valueName, value] : values) {
            Record rec{"V",
                       rootName(root),
                       key,
                       valueName,
                       std::to_string(static_cast<uint32_t>(value.type)),
                       std::to_string(value.size),
                       value.data};
            bool replaced = false;
            for (auto it = recs.begin(); it != recs.end();) {
                if (!isValueOf(*it, root, key, valueName)) {
                    ++it;
                } else if (replaced) {
                    it = recs.erase(it);
                    changed = true;
                } else {
                    rec[2] = (*it)[2]; // keeps the letter case the key was created with
                    changed = changed || *it != rec;
                    *it = std::move(rec);
                    replaced = true;
                    ++it;
                }
            }
            if (!replaced) {
                recs.push_back(std::move(rec));
                changed = true;
            }
        }
        return changed;
    }, durability);
}

void registryFlush() {
    store().flush();
}

bool registryDeleteValue(RegRoot root, std::string_view keyPath, std::string_view valueName) {
    const std::string key = normalizePath(keyPath);
    const std::string path = registryStorePath();
    bool found = false;
    for (const auto& r : store().records(path))
        found = found || isValueOf(r, root, key, valueName);
    return found && store().change(path, [&](std::vector<Record>& recs) {
        std::erase_if(recs, [&](const Record& r) { return isValueOf(r, root, key, valueName); });
        // The key outlives its last value, as a registry key does.
        if (!key.empty() && !keyExistsIn(recs, root, key)) recs.push_back({"K", rootName(root), key});
        return true;
    });
}

} // namespace cv::platform
