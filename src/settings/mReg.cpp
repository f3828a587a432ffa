// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/mReg.h"

#include "base/Cp1251.h"

namespace cv {

// Wraps the platform's registry store for text values: a read checks presence and type, and a
// write fills in type and size. RegSetString passes its single pair to RegSetStrings with the
// default durability, so both share one path to the store.
bool RegGetString(RegRoot root, const std::string& keyPath, const std::string& valueName, std::string& out) {
    auto v = platform::registryQueryValue(root, keyPath, valueName);
    if (!v || v->size == 0) return false;
    out = v->type == platform::RegType::String ? v->data : std::string();
    return true;
}

bool RegSetString(RegRoot root, const std::string& keyPath, const std::string& valueName,
                  const std::string& text) {
    return RegSetStrings(root, keyPath, {{valueName, text}});
}

bool RegSetStrings(RegRoot root, const std::string& keyPath,
                   const std::vector<std::pair<std::string, std::string>>& values,
                   platform::Durability durability) {
    std::vector<std::pair<std::string, platform::RegValue>> typed;
    for (const auto& [name, text] : values) {
        platform::RegValue v;
        v.type = platform::RegType::String;
        v.data = text;
        // The size counts characters, not bytes: "°C" is stored as 2 although it takes 3 bytes in
        // UTF-8. Empty text gets size 0, which RegGetString reports as not found.
        v.size = static_cast<uint32_t>(utf8Length(text));
        typed.emplace_back(name, std::move(v));
    }
    return platform::registrySetValues(root, keyPath, typed, durability);
}

bool RegDelValue(RegRoot root, const std::string& keyPath, const std::string& valueName) {
    return platform::registryDeleteValue(root, keyPath, valueName);
}

} // namespace cv
