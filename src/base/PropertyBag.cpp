// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/PropertyBag.h"

#include <algorithm>

namespace cv {

namespace {
// Stores the values that differ from their defaults in a map whose order folds ASCII letters, so
// every look-up by name goes through that one comparison.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

// Two names are one key when neither sorts before the other: "Prov" and "PROV" fold to the same
// letters, so they share an entry.
bool PropertyBag::Caseless::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lowerAscii(x) < lowerAscii(y); });
}

void PropertyBag::writeProperty(std::string_view name, const Variant& value, const Variant& defaultValue) {
    std::string key(name);
    // Equality covers the kind as well as the value: an Int16 0 against an Int32 0 default differs
    // and is stored.
    if (value == defaultValue) {
        values_.erase(key);
        return;
    }
    // Assigning through the found node keeps the name as first written.
    auto it = values_.find(key);
    if (it != values_.end())
        it->second = value;
    else
        values_.emplace(std::move(key), value);
}

Variant PropertyBag::readProperty(std::string_view name, const Variant& defaultValue) const {
    auto it = values_.find(std::string(name));
    return it == values_.end() ? defaultValue : it->second;
}

bool PropertyBag::contains(std::string_view name) const {
    return values_.count(std::string(name)) != 0;
}

} // namespace cv
