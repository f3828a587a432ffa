// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/stores/Registry.h"

#include <string>
#include <utility>
#include <vector>

namespace cv {

// Raw registry access: one string value under a root and a key path. Each call
// opens the key, does its work and closes it again; nothing stays open between
// calls. Failures are reported only through the result; nothing throws.
using RegRoot = platform::RegRoot;

// False, with `out` unchanged, when the key does not exist, the value is absent
// or its stored size is zero. Otherwise true: `out` is the stored text for a
// string value and empty for a value of any other type. Never creates the key.
bool RegGetString(RegRoot root, const std::string& keyPath, const std::string& valueName, std::string& out);
// True when written. Creates the key path if needed; the stored size is the
// length of the text in characters (no terminating zero).
bool RegSetString(RegRoot root, const std::string& keyPath, const std::string& valueName,
                  const std::string& text);
// Writes several text values under one key in one rewrite of the store: all
// of them are kept, or (on failure) none. True when written. `durability` as
// for platform::registrySetValues.
bool RegSetStrings(RegRoot root, const std::string& keyPath,
                   const std::vector<std::pair<std::string, std::string>>& values,
                   platform::Durability durability = platform::Durability::Full);
// True when the value was deleted; false when the key does not exist or the
// value is absent.
bool RegDelValue(RegRoot root, const std::string& keyPath, const std::string& valueName);

} // namespace cv
