// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/stores/Files.h"

namespace cv::platform {

// The registry's two roots that the program uses.
enum class RegRoot { CurrentUser, LocalMachine };

// Value types, numbered as the Windows registry numbers them.
enum class RegType : uint32_t {
    None = 0,
    String = 1,
    ExpandString = 2,
    Binary = 3,
    DWord = 4,
    MultiString = 7,
};

// One stored value: its type, its data bytes and the size the writer declared
// (for a string written by the program, the number of characters, without a
// terminating zero).
struct RegValue {
    RegType type = RegType::String;
    std::string data;
    uint32_t size = 0;
};

// A file-backed registry: the file registry.store in configDir() holds keys and
// values of both roots. Key paths are backslash-separated ("Software\CtlTemper");
// leading, trailing and doubled backslashes are ignored, and key paths and value
// names are matched without regard to ASCII letter case. A key exists when it
// was created or holds values, or when a key below it exists. Every operation
// sees the file's current content (from the last parse while the file is
// unchanged, see RecordStore) and every change rewrites it atomically; a
// damaged line reads as an absent value, and a file that is there but does
// not read is never replaced. Text data is kept as UTF-8. Nothing here throws.

bool registryKeyExists(RegRoot root, std::string_view keyPath);
// Creates the key and every key above it. False when the file could not be written.
bool registryCreateKey(RegRoot root, std::string_view keyPath);
// The value, or nullopt when the key does not exist or the value is absent.
std::optional<RegValue> registryQueryValue(RegRoot root, std::string_view keyPath,
                                           std::string_view valueName);
// Stores the value, creating the key path as needed.
bool registrySetValue(RegRoot root, std::string_view keyPath, std::string_view valueName,
                      const RegValue& value);
// Stores several values under one key in one atomic rewrite of the file, so
// that they are kept together or not at all. With Durability::OldOrNew a power
// cut soon after may bring back the file as it was before this rewrite (see
// Durability::OldOrNew for the file systems where it may come back short).
// Such a rewrite is done on the background writer (see RecordStore::change):
// the values read back at once, the file follows within milliseconds.
bool registrySetValues(RegRoot root, std::string_view keyPath,
                       const std::vector<std::pair<std::string, RegValue>>& values,
                       Durability durability = Durability::Full);
// Waits until a rewrite handed to the background writer is in the file.
void registryFlush();
// Deletes the value; false when the key does not exist or the value is absent.
bool registryDeleteValue(RegRoot root, std::string_view keyPath, std::string_view valueName);

std::string registryStorePath();

} // namespace cv::platform
