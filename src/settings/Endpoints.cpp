// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Endpoints.h"

#include "base/Texts.h"
#include "settings/AppSettings.h"

namespace cv {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLabelChar(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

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

} // namespace

bool isIPv4Address(std::string_view text) {
    const auto parts = splitAt(text, '.');
    if (parts.size() != 4) return false;
    for (std::string_view p : parts) {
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

std::string EndpointList::joined() const {
    std::string s;
    for (const std::string& i : items)
        s += (s.empty() ? "" : ",") + i;
    return s;
}

EndpointList parseEndpoints(std::string_view text) {
    EndpointList list;
    std::string item;
    auto flush = [&] {
        if (!item.empty()) list.items.push_back(item);
        item.clear();
    };
    for (char c : text) {
        if (c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n')
            flush();
        else
            item += c;
    }
    flush();
    for (const std::string& i : list.items) {
        if (!isIPv4Address(i) && !isHostName(i)) {
            list.error = textArg(translate("Endpoints", "«%1» — не адрес IPv4 и не имя узла"), {i});
            return list;
        }
    }
    if (list.items.size() > kMaxEndpoints)
        list.error = textArg(translate("Endpoints", "Адресов не больше четырёх, а указано %1"), {std::to_string(list.items.size())});
    return list;
}

std::string StoredEndpoints(std::string* problem) {
    const std::string stored = GetOpt(kEndpointsKey, "");
    if (stored.empty()) return "";
    const EndpointList list = parseEndpoints(stored);
    if (!list.ok() || list.items.empty()) {
        if (problem) *problem = list.ok() ? "no endpoint" : list.error;
        return "";
    }
    return list.joined();
}

bool SaveEndpoints(const EndpointList& list) {
    if (!list.ok()) return false;
    if (list.items.empty()) {
        DelOpt(kEndpointsKey);
        return GetOpt(kEndpointsKey, "").empty();
    }
    return SaveOpt(kEndpointsKey, list.joined());
}

} // namespace cv
