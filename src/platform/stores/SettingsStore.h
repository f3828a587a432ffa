// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cv::platform {

// The per-user application settings: text values under an application, a
// section and a key, all three matched without regard to ASCII letter case. The
// store is the file settings.store in configDir(); a read gives the file's
// current value (served from the last parse while the file is unchanged, see
// RecordStore) and each change rewrites it atomically, so a crash or kill
// during a save leaves the previous or the new content. A damaged line reads as
// absent keys and the rest of the file still reads (the damaged file is kept
// beside it as settings.store.damaged). A file that is there but does not read
// is never replaced: writes then fail and last only in memory for the run.
// Text is kept as UTF-8, so every value round-trips. Nothing here throws.

// The stored value, or nullopt when the key is absent.
std::optional<std::string> settingsRead(std::string_view app, std::string_view section, std::string_view key);
// Stores the value, creating the key if needed. False when the file could not be written.
bool settingsWrite(std::string_view app, std::string_view section, std::string_view key,
                   std::string_view value);
// Removes the key. True when it was present and the file was rewritten.
bool settingsDelete(std::string_view app, std::string_view section, std::string_view key);

// Gathers the saves and deletions made while it lives into one rewrite of the
// store, made when it ends (or at commit), instead of one rewrite each: the
// program's exit saves its keys so. Meanwhile reads give what was saved, and a
// save is true when the store could be written at all. Batches nest.
class SettingsBatch {
public:
    SettingsBatch();
    ~SettingsBatch();
    SettingsBatch(const SettingsBatch&) = delete;
    SettingsBatch& operator=(const SettingsBatch&) = delete;
    // Writes what was gathered; false when the file could not be written.
    bool commit();

private:
    bool done_ = false;
};

// The file that holds the store.
std::string settingsStorePath();

} // namespace cv::platform
