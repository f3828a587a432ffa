// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Variant.h"

#include <map>
#include <string>
#include <string_view>

namespace cv {

// The saved properties of a component: names matched without regard to ASCII
// letter case; writing a value equal to its default removes the name, so only
// changed values are stored; reading a missing name gives the default.
class PropertyBag {
public:
    void writeProperty(std::string_view name, const Variant& value, const Variant& defaultValue);
    Variant readProperty(std::string_view name, const Variant& defaultValue) const;
    bool contains(std::string_view name) const;
    size_t size() const { return values_.size(); }
    void clear() { values_.clear(); }

private:
    struct Caseless {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::map<std::string, Variant, Caseless> values_;
};

} // namespace cv
