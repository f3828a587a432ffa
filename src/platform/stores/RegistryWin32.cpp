// SPDX-License-Identifier: GPL-3.0-or-later
// The registry of Registry.h over the Windows registry itself: the program's
// keys stand where the system keeps them (HKEY_CURRENT_USER\Software\CtlTemper).
// Text goes in and out as UTF-8 through the wide calls. What the system keeps
// of a value is its type and bytes; the size a reader gets is the number of
// characters of a string (without its terminating zero) and the number of
// bytes of anything else.
#include "platform/stores/Registry.h"
#include "platform/stores/RegistryPath.h"

#include "platform/eventloop/MessageWindowWin32.h"

#include <windows.h>

namespace cv::platform {

namespace {

using win32::narrow;
using win32::widen;

HKEY rootKey(RegRoot root) {
    return root == RegRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

std::string normalizePath(std::string_view path) {
    return detail::normalizeKeyPath(path);
}

// An open key, closed when it goes.
struct Key {
    HKEY h = nullptr;
    ~Key() {
        if (h) RegCloseKey(h);
    }
};

bool openKey(RegRoot root, std::string_view keyPath, REGSAM access, Key& key) {
    return RegOpenKeyExW(rootKey(root), widen(normalizePath(keyPath)).c_str(), 0, access, &key.h) == ERROR_SUCCESS;
}

bool createKey(RegRoot root, std::string_view keyPath, Key& key) {
    return RegCreateKeyExW(rootKey(root), widen(normalizePath(keyPath)).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key.h, nullptr) == ERROR_SUCCESS;
}

uint32_t codePoints(const std::string& utf8) {
    uint32_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

bool isText(RegType t) {
    return t == RegType::String || t == RegType::ExpandString || t == RegType::MultiString;
}

// The bytes the system keeps for a value: text as UTF-16 with its
// terminating zero (a multi-string's own zeros and its final one as given).
std::string nativeBytes(const RegValue& v) {
    if (!isText(v.type)) return v.data;
    std::wstring w = widen(v.data);
    w.push_back(L'\0');
    if (v.type == RegType::MultiString) w.push_back(L'\0');
    return std::string(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(wchar_t));
}

std::optional<RegValue> readValue(HKEY h, std::string_view valueName) {
    const std::wstring name = widen(valueName);
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(h, name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
    std::string data(bytes, '\0');
    LSTATUS rc;
    // A value may grow between the two calls; ask again with the new size.
    while ((rc = RegQueryValueExW(h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes)) ==
           ERROR_MORE_DATA)
        data.resize(bytes);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    data.resize(bytes);
    RegValue v;
    v.type = static_cast<RegType>(type);
    if (!isText(v.type)) {
        v.data = std::move(data);
        v.size = static_cast<uint32_t>(v.data.size());
        return v;
    }
    std::wstring w(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    // The terminating zeros go (a string stored without one, by another
    // writer, reads the same); a multi-string keeps the zeros between its
    // strings.
    while (!w.empty() && w.back() == L'\0')
        w.pop_back();
    v.data = narrow(w);
    v.size = codePoints(v.data);
    return v;
}

} // namespace

std::string registryStorePath() {
    return "HKEY_CURRENT_USER\\Software\\CtlTemper";
}

bool registryKeyExists(RegRoot root, std::string_view keyPath) {
    if (normalizePath(keyPath).empty()) return true;
    Key key;
    return openKey(root, keyPath, KEY_QUERY_VALUE, key);
}

bool registryCreateKey(RegRoot root, std::string_view keyPath) {
    if (normalizePath(keyPath).empty()) return false;
    Key key;
    return createKey(root, keyPath, key);
}

std::optional<RegValue> registryQueryValue(RegRoot root, std::string_view keyPath, std::string_view valueName) {
    Key key;
    if (!openKey(root, keyPath, KEY_QUERY_VALUE, key)) return std::nullopt;
    return readValue(key.h, valueName);
}

bool registrySetValue(RegRoot root, std::string_view keyPath, std::string_view valueName, const RegValue& value) {
    return registrySetValues(root, keyPath, {{std::string(valueName), value}});
}

// The registry writes one value at a time: the values that were there are
// read first, and when a later value cannot be written the earlier ones are
// put back, so that the values stay together or not at all.
bool registrySetValues(RegRoot root, std::string_view keyPath,
                       const std::vector<std::pair<std::string, RegValue>>& values, Durability durability) {
    Key key;
    if (!createKey(root, keyPath, key)) return false;
    std::vector<std::optional<RegValue>> before;
    for (const auto& [name, v] : values) before.push_back(readValue(key.h, name));
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string bytes = nativeBytes(values[i].second);
        if (RegSetValueExW(key.h, widen(values[i].first).c_str(), 0, static_cast<DWORD>(values[i].second.type),
                           reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())) ==
            ERROR_SUCCESS)
            continue;
        for (size_t j = 0; j < i; ++j) {
            const std::wstring name = widen(values[j].first);
            if (!before[j]) {
                RegDeleteValueW(key.h, name.c_str());
                continue;
            }
            const std::string old = nativeBytes(*before[j]);
            RegSetValueExW(key.h, name.c_str(), 0, static_cast<DWORD>(before[j]->type),
                           reinterpret_cast<const BYTE*>(old.data()), static_cast<DWORD>(old.size()));
        }
        return false;
    }
    // What the user saved is made to last at once; the reading cache is left
    // to the system's lazy flush.
    if (durability == Durability::Full) RegFlushKey(key.h);
    return true;
}

void registryFlush() {
    // Every write above is in the registry when it returns.
}

bool registryDeleteValue(RegRoot root, std::string_view keyPath, std::string_view valueName) {
    Key key;
    if (!openKey(root, keyPath, KEY_SET_VALUE, key)) return false;
    return RegDeleteValueW(key.h, widen(valueName).c_str()) == ERROR_SUCCESS;
}

} // namespace cv::platform
