// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv {

// Endpoints of a temperature server, as every source names them: the setting
// "Endpoints" (written by the options tool's "Сервер" page), the environment
// variable CALORVANE_ENDPOINTS (which overrides the setting for one run) and
// the list built into the program. One reader checks them all, so that a text
// that is neither an address nor a host name is refused before anything is
// sent or looked up.
//
// An endpoint is a dotted IPv4 address or a host name, optionally followed by
// ":PORT" (1..65535); without a port it is the protocol's port, 25002. A list
// holds up to four endpoints separated by ",", ";" or blanks.
inline constexpr const char* kEndpointsKey = "Endpoints";
inline constexpr const char* kEndpointsVariable = "CALORVANE_ENDPOINTS";
inline constexpr size_t kMaxEndpoints = 4;
inline constexpr int kDefaultServerPort = 25002;

// A dotted IPv4 address: four decimal numbers 0..255, at most three digits each.
bool isIPv4Address(std::string_view text);
// A host name: dot-separated labels of letters, digits and "-" (1..63
// characters, not starting or ending with "-"), 253 characters at most, whose
// last label is not all digits (that would be a mistyped address). One
// trailing dot (the absolute form, "sensor.home.") is allowed.
bool isHostName(std::string_view text);

// Why a text is not a sound endpoint list.
enum class EndpointFault {
    None,
    NotAddressOrName, // an item that is neither a dotted IPv4 address nor a host name
    IPv6,             // "[::1]", "a:b:c": more than one ":" (IPv6 is not spoken)
    BadPort,          // ":PORT" that is not a number from 1 to 65535
    TooMany,          // more than four items
    NoEndpoint,       // no item at all where one is needed
};

struct Endpoint {
    std::string host; // the address or name, as typed
    int port = kDefaultServerPort;
    bool portGiven = false;
    // The text as the lists hold it: "host" or "host:port".
    std::string text() const;
};

// One item, "host" or "host:port"; nothing when it is not sound (*fault says why).
std::optional<Endpoint> parseEndpoint(std::string_view item, EndpointFault* fault = nullptr);

// A list as the user typed it.
struct EndpointList {
    std::vector<std::string> items; // the items as typed, each sound when ok()
    std::vector<Endpoint> endpoints;
    EndpointFault fault = EndpointFault::None;
    std::string faultItem; // the item at fault
    size_t count = 0;      // the number of items found
    bool ok() const { return fault == EndpointFault::None; }
    std::string joined() const; // the stored form, "a,b:25602,c"
    // Why the list is refused, in English for standard error ("" when ok).
    std::string reason() const;
};
// Reads a list. An empty text is a sound, empty list (for the setting: the
// built-in list again). A list with any item that is not sound is refused
// whole.
EndpointList parseEndpoints(std::string_view text);

// The list one source names for the first provider, checked: "" when the
// source is empty, else its sound list ("a,b"), or "" with *problem set to the
// line for standard error that names the source, the text and why it is not
// used.
std::string checkedEndpoints(std::string_view source, std::string_view text, std::string* problem);

// The stored setting when it is present and sound; "" otherwise. A stored value
// that is not sound is reported in *problem (a line for standard error) and
// not used.
std::string StoredEndpoints(std::string* problem = nullptr);
// Stores a sound, non-empty list, or removes the setting for an empty one.
// Nothing is stored for a list that is not sound. False when the list is not
// sound or the store could not be written.
bool SaveEndpoints(const EndpointList& list);

} // namespace cv
