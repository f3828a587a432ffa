// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cv {

// The per-user setting that points the first provider ("Интернет") at a
// temperature server of the user's choice: the key "Endpoints" of the
// application settings, holding up to four dotted IPv4 addresses or host
// names joined by ",". When present and sound it replaces the built-in list at
// start; the environment variable CALORVANE_ENDPOINTS overrides both. The
// options tool's "Сервер" page writes it; the program only reads it.
inline constexpr const char* kEndpointsKey = "Endpoints";
inline constexpr size_t kMaxEndpoints = 4;

// A dotted IPv4 address: four decimal numbers 0..255, at most three digits each.
bool isIPv4Address(std::string_view text);
// A host name: dot-separated labels of letters, digits and "-" (1..63
// characters, not starting or ending with "-"), 253 characters at most, whose
// last label is not all digits (that would be a mistyped address).
bool isHostName(std::string_view text);

// A list as the user typed it: items separated by ",", ";" or blanks.
struct EndpointList {
    std::vector<std::string> items;
    std::string error; // a message for the user (Russian), empty when the list is sound
    bool ok() const { return error.empty(); }
    std::string joined() const; // the stored form, "a,b,c"
};
// Reads a list. An empty text is a sound, empty list (the built-in list again).
EndpointList parseEndpoints(std::string_view text);

// The stored setting when it is present and sound; "" otherwise. A stored value
// that is not sound is reported in *problem and not used.
std::string StoredEndpoints(std::string* problem = nullptr);
// Stores a sound, non-empty list, or removes the setting for an empty one.
// Nothing is stored for a list that is not sound. False when the list is not
// sound or the store could not be written.
bool SaveEndpoints(const EndpointList& list);

} // namespace cv
