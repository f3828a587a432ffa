// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stores/PrivateProfile.h"

#include "base/Cp1251.h"
#include "platform/stores/Files.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace cv::platform {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Lower case of one CP1251 byte: ASCII letters, the Cyrillic capitals and the
// few extra capitals of the code page.
unsigned char foldCp1251(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDF) return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0xA8:
        return 0xB8; // Ё
    case 0xAA:
        return 0xBA; // Є
    case 0xAF:
        return 0xBF; // Ї
    case 0xB2:
        return 0xB3; // І
    case 0xA1:
        return 0xA2; // Ў
    case 0xA5:
        return 0xB4; // Ґ
    case 0xA3:
        return 0xBC; // Ј
    case 0xBD:
        return 0xBE; // Ѕ
    case 0x80:
        return 0x90; // Ђ
    case 0x81:
        return 0x83; // Ѓ
    case 0x8A:
        return 0x9A; // Љ
    case 0x8C:
        return 0x9C; // Њ
    case 0x8D:
        return 0x9D; // Ќ
    case 0x8E:
        return 0x9E; // Ћ
    case 0x8F:
        return 0x9F; // Џ
    default:
        return c;
    }
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldCp1251(static_cast<unsigned char>(a[i])) != foldCp1251(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

struct Line {
    size_t begin;          // offset of the line in the file
    size_t end;            // offset just past its line end
    std::string_view text; // the line without its line end
};

std::vector<Line> splitLines(std::string_view bytes) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t nl = bytes.find('\n', pos);
        const size_t next = nl == std::string_view::npos ? bytes.size() : nl + 1;
        std::string_view text = bytes.substr(pos, (nl == std::string_view::npos ? bytes.size() : nl) - pos);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        lines.push_back({pos, next, text});
        pos = next;
    }
    return lines;
}

// The name of a section line, or nullopt for any other line.
std::optional<std::string_view> sectionName(std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    const size_t close = t.find(']');
    return trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> keyLine(std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return KeyLine{trim(t.substr(0, eq)), trim(t.substr(eq + 1))};
}

std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

std::string throughBuffer(std::string_view cp1251, size_t bufferSize) {
    const size_t room = bufferSize == 0 ? 0 : bufferSize - 1;
    return fromCp1251(cp1251.substr(0, room));
}

bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Ends a last line that has no line end before something is appended. A line
// cut after its carriage return only lacks the line feed: adding a whole line
// end would leave that carriage return inside the line and change its value.
void endLastLine(std::string& bytes, const std::string& eol) {
    if (bytes.empty() || bytes.back() == '\n') return;
    bytes += bytes.back() == '\r' ? std::string("\n") : eol;
}

} // namespace

namespace {

std::string folded(std::string_view cp1251) {
    std::string out(cp1251);
    for (char& c : out)
        c = static_cast<char>(foldCp1251(static_cast<unsigned char>(c)));
    return out;
}

// What a read can find in one file: for the first section of each name, the
// first value of each key in it (names folded, values unquoted, in code page
// 1251). Lines before the first section belong to no section.
struct Profile {
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> sections;
};

Profile parseProfile(std::string_view bytes) {
    Profile p;
    std::unordered_map<std::string, std::string>* current = nullptr;
    for (const Line& line : splitLines(bytes)) {
        if (auto name = sectionName(line.text)) {
            auto [it, isNew] = p.sections.try_emplace(folded(*name));
            current = isNew ? &it->second : nullptr;
            continue;
        }
        if (!current) continue;
        if (auto kv = keyLine(line.text)) current->try_emplace(folded(kv->key), std::string(unquote(kv->value)));
    }
    return p;
}

// The catalogue is read key by key at start-up; the file is parsed once and
// served from memory while it stays the same (its identity, see FileIdentity).
struct CachedProfile {
    std::string path;
    FileIdentity identity;
    bool trusted = false;
    Profile profile;
};

const Profile& profileOf(const std::string& path) {
    constexpr size_t kFilesKept = 4;
    static std::vector<std::unique_ptr<CachedProfile>> cache;
    for (auto& c : cache)
        if (c->path == path && c->trusted && fileIdentity(path) == c->identity) return c->profile;
    std::erase_if(cache, [&](const auto& c) { return c->path == path; });
    if (cache.size() >= kFilesKept) cache.erase(cache.begin());
    FileRead read = readFile(path);
    auto entry = std::make_unique<CachedProfile>();
    entry->path = path;
    entry->identity = read.identity;
    entry->trusted = read.status != ReadStatus::Ok || read.settled;
    if (read.status == ReadStatus::Ok) entry->profile = parseProfile(read.bytes);
    cache.push_back(std::move(entry));
    return cache.back()->profile;
}

} // namespace

std::string readProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                              std::string_view file, size_t bufferSize) {
    const Profile& profile = profileOf(nativePath(file));
    if (auto sec = profile.sections.find(folded(toCp1251(trim(section)))); sec != profile.sections.end())
        if (auto kv = sec->second.find(folded(toCp1251(trim(key)))); kv != sec->second.end())
            return throughBuffer(kv->second, bufferSize);
    return fromCp1251(toCp1251(defaultValue).substr(0, bufferSize == 0 ? 0 : bufferSize - 1));
}

bool writeProfileString(std::string_view section, std::string_view key, std::string_view value,
                        std::string_view file) {
    const std::string_view sec = trim(section);
    const std::string_view k = trim(key);
    if (sec.empty() || k.empty() || hasLineBreak(sec) || hasLineBreak(k) || hasLineBreak(value) ||
        sec.find(']') != std::string_view::npos || k.find('=') != std::string_view::npos ||
        k.front() == '[' || k.front() == ';')
        return false;
    const std::string secBytes = toCp1251(sec);
    const std::string keyBytes = toCp1251(k);
    const std::string entry = keyBytes + "=" + toCp1251(value);

    const FileRead existing = readFile(file);
    // A file that is there but cannot be read must not be replaced by one
    // holding only the new line.
    if (existing.status != ReadStatus::Ok && existing.status != ReadStatus::Absent) return false;
    const std::string& bytes = existing.bytes;
    const std::vector<Line> lines = splitLines(bytes);
    const bool crlf = bytes.empty() || bytes.find("\r\n") != std::string::npos;
    const std::string eol = crlf ? "\r\n" : "\n";

    std::string out;
    size_t sectionLine = SIZE_MAX; // index of the matching section's header
    size_t lastContent = SIZE_MAX; // last non-blank line of that section
    size_t keyIndex = SIZE_MAX;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto name = sectionName(lines[i].text)) {
            if (sectionLine != SIZE_MAX) break;
            if (sameName(*name, secBytes)) {
                sectionLine = i;
                lastContent = i;
            }
            continue;
        }
        if (sectionLine == SIZE_MAX) continue;
        if (!trim(lines[i].text).empty()) lastContent = i;
        if (auto kv = keyLine(lines[i].text); kv && sameName(kv->key, keyBytes)) {
            keyIndex = i;
            break;
        }
    }

    if (keyIndex != SIZE_MAX) {
        const Line& l = lines[keyIndex];
        out = bytes.substr(0, l.begin) + entry + eol + bytes.substr(l.end);
    } else if (sectionLine != SIZE_MAX) {
        const Line& l = lines[lastContent];
        std::string head = bytes.substr(0, l.end);
        if (l.end == bytes.size()) endLastLine(head, eol);
        out = head + entry + eol + bytes.substr(l.end);
    } else {
        out = bytes;
        endLastLine(out, eol);
        out += "[" + secBytes + "]" + eol + entry + eol;
    }

    // A new catalogue file is readable by everyone, as the program folder's files are.
    return writeFileAtomically(file, out, 0644);
}

} // namespace cv::platform
