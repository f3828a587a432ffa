// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Endpoints.h"

#include "settings/AppSettings.h"

#include <cstdio>

namespace cv {

namespace {

// Checks endpoint lists from outside and turns them into one stored form. parseEndpoints cuts a
// text into items and gives each to parseEndpoint, which splits off the port and tests the host as
// an address or a name. The first fault empties the parsed endpoints and stays in the list, where
// reason() words it. checkedEndpoints adds the source's name for the error line, and
// StoredEndpoints and SaveEndpoints tie the checks to the setting.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLabelChar(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool isSeparator(char c) {
    return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Empty parts are kept, so "a..b" gives "a", "" and "b", and the callers can refuse the gap. The
// result has at least one part, even for an empty text. The parts are views into text and must not
// outlive it.
std::vector<std::string_view> splitAt(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// A text from outside, quoted for one line of standard error: control
// characters and the quote are escaped, and a long text is cut.
std::string quoted(std::string_view text) {
    constexpr size_t kLongest = 80;
    std::string out = "\"";
    for (size_t i = 0; i < text.size() && i < kLongest; ++i) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and pass for control
        // characters; as it is, they are copied unchanged.
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x20 || u == 0x7f || text[i] == '"' || text[i] == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        } else {
            out += text[i];
        }
    }
    if (text.size() > kLongest) out += "...";
    return out + "\"";
}

} // namespace

bool isIPv4Address(std::string_view text) {
    const auto parts = splitAt(text, '.');
    if (parts.size() != 4) return false;
    for (std::string_view p : parts) {
        // Three digits at most keep v at 999 or less, so the sum below cannot overflow.
        if (p.empty() || p.size() > 3) return false;
        int v = 0;
        for (char c : p) {
            if (!isDigit(c)) return false;
            v = v * 10 + (c - '0');
        }
        if (v > 255) return false;
    }
    return true;
}

bool isHostName(std::string_view text) {
    // Only one dot is taken off: "a.." still ends in an empty label and is refused below, and "."
    // becomes empty.
    if (!text.empty() && text.back() == '.') text.remove_suffix(1);
    if (text.empty() || text.size() > 253) return false;
    const auto labels = splitAt(text, '.');
    for (std::string_view l : labels) {
        if (l.empty() || l.size() > 63 || l.front() == '-' || l.back() == '-') return false;
        for (char c : l)
            if (!isLabelChar(c)) return false;
    }
    bool allDigits = true;
    for (char c : labels.back())
        allDigits = allDigits && isDigit(c);
    return !allDigits;
}

std::string Endpoint::text() const {
    // The test is portGiven, not the number, so a typed default port is kept in the text.
    return portGiven ? host + ":" + std::to_string(port) : host;
}

std::optional<Endpoint> parseEndpoint(std::string_view item, EndpointFault* fault) {
    auto refuse = [&](EndpointFault f) -> std::optional<Endpoint> {
        if (fault) *fault = f;
        return std::nullopt;
    };
    Endpoint e;
    if (!item.empty() && item.front() == '[') return refuse(EndpointFault::IPv6);
    const size_t colon = item.find(':');
    // Without a colon the position is npos, and substr takes the whole item.
    std::string_view host = item.substr(0, colon);
    if (colon != std::string_view::npos) {
        const std::string_view port = item.substr(colon + 1);
        // This comes before the digit check so that "a:b:c" is reported as IPv6 and not as a bad
        // port.
        if (port.find(':') != std::string_view::npos) return refuse(EndpointFault::IPv6);
        // Five digits at most keep v at 99999 or less, well within an int.
        if (port.empty() || port.size() > 5) return refuse(EndpointFault::BadPort);
        int v = 0;
        for (char c : port) {
            if (!isDigit(c)) return refuse(EndpointFault::BadPort);
            v = v * 10 + (c - '0');
        }
        if (v < 1 || v > 65535) return refuse(EndpointFault::BadPort);
        e.port = v;
        e.portGiven = true;
    }
    if (!isIPv4Address(host) && !isHostName(host)) return refuse(EndpointFault::NotAddressOrName);
    e.host = std::string(host);
    if (fault) *fault = EndpointFault::None;
    return e;
}

std::string EndpointList::joined() const {
    std::string s;
    // Joins the items as typed, not the parsed endpoints: "a; b:0080" becomes "a,b:0080".
    for (const std::string& i : items)
        s += (s.empty() ? "" : ",") + i;
    return s;
}

std::string EndpointList::reason() const {
    switch (fault) {
    case EndpointFault::None:
        return {};
    case EndpointFault::NotAddressOrName:
        return quoted(faultItem) + " is neither a dotted IPv4 address nor a host name";
    case EndpointFault::IPv6:
        return quoted(faultItem) + " has more than one \":\" (IPv6 addresses are not supported)";
    case EndpointFault::BadPort:
        return quoted(faultItem) + ": the port after \":\" must be a number from 1 to 65535";
    case EndpointFault::TooMany:
        return "at most " + std::to_string(kMaxEndpoints) + " endpoints, " + std::to_string(count) + " given";
    case EndpointFault::NoEndpoint:
        return "it names no endpoint";
    }
    return {};
}

EndpointList parseEndpoints(std::string_view text) {
    EndpointList list;
    size_t start = 0;
    while (start < text.size()) {
        if (isSeparator(text[start])) {
            ++start;
            continue;
        }
        size_t end = start;
        while (end < text.size() && !isSeparator(text[end]))
            ++end;
        list.items.emplace_back(text.substr(start, end - start));
        start = end;
    }
    // Set before the checks, so the count holds for a refused list too.
    list.count = list.items.size();
    for (const std::string& i : list.items) {
        EndpointFault fault = EndpointFault::None;
        auto e = parseEndpoint(i, &fault);
        if (!e) {
            // The first bad item ends the reading. Five items with a bad one among them therefore
            // report that item, not TooMany.
            list.fault = fault;
            list.faultItem = i;
            list.endpoints.clear();
            return list;
        }
        list.endpoints.push_back(std::move(*e));
    }
    if (list.items.size() > kMaxEndpoints) {
        list.fault = EndpointFault::TooMany;
        list.endpoints.clear();
    }
    return list;
}

std::string checkedEndpoints(std::string_view source, std::string_view text, std::string* problem) {
    if (text.empty()) return {};
    EndpointList list = parseEndpoints(text);
    // parseEndpoints accepts a text of separators alone, such as " , ", as an empty list. Here a
    // non-empty text has to name something.
    if (list.ok() && list.items.empty()) list.fault = EndpointFault::NoEndpoint;
    if (!list.ok()) {
        // *problem is written only on a refusal; otherwise it keeps what the caller had in it.
        if (problem) *problem = std::string(source) + " " + quoted(text) + " is not used: " + list.reason();
        return {};
    }
    return list.joined();
}

std::string StoredEndpoints(std::string* problem) {
    return checkedEndpoints(std::string("the setting ") + kEndpointsKey, GetOpt(kEndpointsKey, ""), problem);
}

bool SaveEndpoints(const EndpointList& list) {
    if (!list.ok()) return false;
    if (list.items.empty()) {
        DelOpt(kEndpointsKey);
        // DelOpt is also false when the key was not there, so success is judged by reading back:
        // nothing stored is the wanted state.
        return GetOpt(kEndpointsKey, "").empty();
    }
    return SaveOpt(kEndpointsKey, list.joined());
}

} // namespace cv
