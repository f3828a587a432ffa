// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stores/Registry.h"
#include "platform/stores/RegistryPath.h"

#include "platform/stores/Paths.h"
#include "platform/stores/RecordFile.h"

namespace cv::platform {

namespace {

// Records: "K", root, key path            -- a created key
//          "V", root, key path, name, type, size, data
constexpr const char* kHeader = "Calorvane registry 1";

// Any root other than CurrentUser gives "HKLM". The text is stored as field 1 of a record and
// compared there with exact case.
const char* rootName(RegRoot r) {
    return r == RegRoot::CurrentUser ? "HKCU" : "HKLM";
}

std::string normalizePath(std::string_view path) {
    return detail::normalizeKeyPath(path);
}

// The field count is part of the test, so a record with the right letter but a wrong number of
// fields is neither a key nor a value.
bool isKey(const RecordRef& r) {
    return r.fieldIs(0, "K") && r.size() == 3;
}
// Code that has passed this test may index a decoded record up to r[6].
bool isValue(const RecordRef& r) {
    return r.fieldIs(0, "V") && r.size() == 7;
}

// True when `path` is `key` or a key below it.
bool isAtOrBelow(std::string_view path, std::string_view key) {
    // The empty key is the root, and every path lies below it.
    if (key.empty()) return true;
    if (path.size() < key.size() || !equalsCaseless(path.substr(0, key.size()), key)) return false;
    // The prefix must end at a separator: for the key "Software\App" (12 characters),
    // "Software\Apple" has 'l' at index 12 and is refused, while "Software\App\Sub" has the
    // backslash there and passes.
    return path.size() == key.size() || path[key.size()] == '\\';
}

// A record that tells the key exists: the key's own, a value of it, or either
// of a key below it.
bool showsKey(const RecordRef& r, RegRoot root, const std::string& key) {
    // Field 2 is the key path in both kinds of record, so one test serves both. A key therefore
    // needs no "K" record while a value or a subkey implies it.
    return (isKey(r) || isValue(r)) && r.fieldIs(1, rootName(root)) && isAtOrBelow(r.field(2), key);
}

// The store's `keep` filter: a record of any other shape is not held, and is gone after the next
// rewrite.
bool isWellFormed(const RecordRef& r) {
    return isKey(r) || isValue(r);
}

// Built on first use and shared by all functions here, so that each sees the others' changes, even
// those whose background write is still pending.
RecordStore& store() {
    static RecordStore s(kHeader, isWellFormed);
    return s;
}

bool isValueOf(const RecordRef& r, RegRoot root, const std::string& key, std::string_view valueName) {
    return isValue(r) && r.fieldIs(1, rootName(root)) && r.fieldIs(2, key, true) && r.fieldIs(3, valueName, true);
}

std::optional<uint32_t> parseUint(const std::string& s) {
    // The largest 32-bit value, 4294967295, has ten digits. The limit also keeps the sum below
    // from overflowing 64 bits.
    if (s.empty() || s.size() > 10) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    // Ten digits can still be too large: 4294967296 is refused here.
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
    if (key.empty()) return true;
    bool exists = false;
    store().visit(registryStorePath(), [&](const RecordRef& r) {
        exists = showsKey(r, root, key);
        return !exists;
    });
    return exists;
}

bool registryCreateKey(RegRoot root, std::string_view keyPath) {
    const std::string key = normalizePath(keyPath);
    return store().change(
        registryStorePath(), [&](const RecordRef& r) { return showsKey(r, root, key); },
        [&](std::vector<Record>& recs) {
            // A selected record means the key already exists, and the root needs no record.
            // Returning false then skips the write, and change() still reports true.
            if (key.empty() || !recs.empty()) return false;
            recs.push_back({"K", rootName(root), key});
            return true;
        });
}

std::optional<RegValue> registryQueryValue(RegRoot root, std::string_view keyPath,
                                           std::string_view valueName) {
    const std::string key = normalizePath(keyPath);
    std::optional<RegValue> found;
    store().visit(registryStorePath(), [&](const RecordRef& ref) {
        if (!isValueOf(ref, root, key, valueName)) return true;
        const Record r = ref.decode();
        const auto type = parseUint(r[4]);
        const auto size = parseUint(r[5]);
        if (!type || !size) return true; // a record that does not read counts as absent
        found = RegValue{static_cast<RegType>(*type), r[6], *size};
        return false;
    });
    return found;
}

bool registrySetValue(RegRoot root, std::string_view keyPath, std::string_view valueName,
                      const RegValue& value) {
    // Goes through the list form, so that one value and many follow the same replace rules.
    return registrySetValues(root, keyPath, {{std::string(valueName), value}});
}

bool registrySetValues(RegRoot root, std::string_view keyPath,
                       const std::vector<std::pair<std::string, RegValue>>& values, Durability durability) {
    const std::string key = normalizePath(keyPath);
    // The name alone is enough: the records handed to the edit already match root and key, and
    // those it adds are built with both.
    const auto named = [&](const Record& r, const std::string& valueName) {
        return equalsCaseless(r[3], valueName);
    };
    return store().change(
        registryStorePath(),
        [&](const RecordRef& r) {
            for (const auto& v : values)
                if (isValueOf(r, root, key, v.first)) return true;
            return false;
        },
        [&](std::vector<Record>& recs) {
            bool changed = false;
            for (const auto& [valueName, value] : values) {
                Record rec{"V",
                           rootName(root),
                           key,
                           valueName,
                           std::to_string(static_cast<uint32_t>(value.type)),
                           std::to_string(value.size),
                           value.data};
                bool replaced = false;
                // The first record of this name is overwritten in place and later duplicates are
                // erased, so one record a name remains. A name given twice in `values` finds the
                // record its first entry left, and the last entry wins.
                for (auto it = recs.begin(); it != recs.end();) {
                    if (!named(*it, valueName)) {
                        ++it;
                    } else if (replaced) {
                        it = recs.erase(it);
                        changed = true;
                    } else {
                        rec[2] = (*it)[2]; // keeps the letter case the key was created with
                        // Compared after the path is taken over and before the move empties `rec`.
                        // Setting an identical value thus leaves `changed` false and causes no
                        // rewrite.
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
        },
        durability);
}

void registryFlush() {
    store().flush();
}

bool registryDeleteValue(RegRoot root, std::string_view keyPath, std::string_view valueName) {
    const std::string key = normalizePath(keyPath);
    const std::string path = registryStorePath();
    bool found = false;
    // Looks first, because the edit below always reports a change: without this, deleting an
    // absent value would rewrite the file and return true.
    store().visit(path, [&](const RecordRef& r) {
        found = isValueOf(r, root, key, valueName);
        return !found;
    });
    // Every record that shows the key is taken, so that the key is known to
    // outlive its last value, as a registry key does.
    return found && store().change(
                        path, [&](const RecordRef& r) { return showsKey(r, root, key); },
                        [&](std::vector<Record>& recs) {
                            // The selection also holds values of subkeys, so the path must match
                            // in full here. The root was already checked by the selection.
                            std::erase_if(recs, [&](const Record& r) {
                                return r.size() == 7 && r[0] == "V" && equalsCaseless(r[2], key) &&
                                       equalsCaseless(r[3], valueName);
                            });
                            // Nothing left means that no other value or subkey implies the key, so
                            // a "K" record takes over. With "A\B" holding only the value "x",
                            // deleting "x" leaves the record "K", root, "A\B".
                            if (!key.empty() && recs.empty()) recs.push_back({"K", rootName(root), key});
                            return true;
                        });
}

} // namespace cv::platform
