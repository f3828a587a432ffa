// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stores/RecordFile.h"

#include "platform/stores/Files.h"
#include "platform/stores/Paths.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace cv::platform {

namespace {

constexpr char kHex[] = "0123456789abcdef";

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void escapeInto(std::string& out, std::string_view field) {
    for (char ch : field) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += ch;
            }
        }
    }
}

std::optional<std::string> unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i >= s.size()) return std::nullopt;
        switch (s[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 'x': {
            if (i + 2 >= s.size()) return std::nullopt;
            const int hi = hexDigit(s[i + 1]);
            const int lo = hexDigit(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

std::string hex8(uint32_t v) {
    std::string s(8, '0');
    for (int i = 7; i >= 0; --i) {
        s[static_cast<size_t>(i)] = kHex[v & 15];
        v >>= 4;
    }
    return s;
}

} // namespace

uint32_t crc32(std::string_view bytes) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : bytes)
        c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string encodeRecord(const Record& fields) {
    std::string body;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) body += '\t';
        escapeInto(body, fields[i]);
    }
    return body + '\t' + hex8(crc32(body));
}

std::optional<Record> decodeRecord(std::string_view line) {
    const size_t tab = line.rfind('\t');
    if (tab == std::string_view::npos || line.size() - tab - 1 != 8) return std::nullopt;
    const std::string_view body = line.substr(0, tab);
    if (std::string_view(hex8(crc32(body))) != line.substr(tab + 1)) return std::nullopt;
    Record fields;
    size_t start = 0;
    for (;;) {
        const size_t next = body.find('\t', start);
        auto field = unescape(body.substr(start, next == std::string_view::npos ? next : next - start));
        if (!field) return std::nullopt;
        fields.push_back(std::move(*field));
        if (next == std::string_view::npos) break;
        start = next + 1;
    }
    return fields;
}

RecordFileContent parseRecordFile(std::string_view bytes) {
    RecordFileContent content;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        const bool complete = end != std::string_view::npos;
        if (!complete) end = bytes.size();
        std::string_view line = bytes.substr(pos, end - pos);
        pos = complete ? end + 1 : end;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        // Every record is written with its line end, so a last line without one
        // is a cut-off record even when its CRC happens to match.
        auto rec = complete ? decodeRecord(line) : std::nullopt;
        if (rec)
            content.records.push_back(std::move(*rec));
        else
            content.damaged = true;
    }
    return content;
}

std::string formatRecordFile(std::string_view header, const std::vector<Record>& records) {
    std::string out = "# ";
    out += header;
    out += '\n';
    for (const auto& r : records) {
        out += encodeRecord(r);
        out += '\n';
    }
    return out;
}

namespace {

// Parses the bytes of the file at `path`, keeping a damaged file aside first.
RecordFileContent parseAndKeepDamaged(const std::string& path, const std::string& bytes) {
    RecordFileContent content = parseRecordFile(bytes);
    if (content.damaged) {
        const std::string keep = path + ".damaged";
        auto kept = readWholeFile(keep);
        if (!kept || *kept != bytes) writeFileAtomically(keep, bytes);
    }
    return content;
}

} // namespace

RecordFileContent loadRecordFile(const std::string& path) {
    auto bytes = readWholeFile(path);
    if (!bytes) return {};
    return parseAndKeepDamaged(path, *bytes);
}

RecordStore::RecordStore(const char* header, bool (*keep)(const Record&)) : header_(header), keep_(keep) {}

void RecordStore::settle(bool wait) {
    if (!pending_) return;
    std::optional<LaterWrite> outcome;
    if (wait)
        outcome = waitForLaterWrite(pending_);
    else
        outcome = takeLaterWrite(pending_);
    if (!outcome) return;
    pending_ = 0;
    if (outcome->ok) {
        identity_ = outcome->identity;
        trusted_ = isSettled(identity_);
    } else {
        // What the file holds now is read again.
        valid_ = false;
        report(path_, "the file could not be written");
    }
}

const std::vector<Record>& RecordStore::records(const std::string& path) {
    // While its background write is under way the file is what this store
    // wrote, whatever it holds at this moment.
    if (pending_ && path != path_) settle(true);
    settle(false);
    if (pending_) return records_;
    // A folder of another user's is not read: the store holds no records, and
    // what is saved lasts in memory for the run, as for a file that does not
    // read.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string foreign = foreignFolderProblem(folder);
    if (!foreign.empty()) {
        if (!valid_ || path != path_ || !foreign_) {
            valid_ = true;
            path_ = path;
            identity_ = FileIdentity{EACCES};
            trusted_ = false;
            records_.clear();
            damaged_ = false;
            writable_ = false;
            foreign_ = true;
            std::fprintf(stderr, "calorvane: the folder %s %s; %s is not read, this run uses the defaults\n",
                         folder.c_str(), foreign.c_str(), path.c_str());
        }
        return records_;
    }
    if (foreign_) {
        foreign_ = false;
        valid_ = false;
    }
    const bool same = valid_ && path == path_ && fileIdentity(path) == identity_;
    if (same && trusted_) return records_;
    FileRead read = readFile(path);
    // A file last read or written within the clock tick it changed in may
    // have changed again with the same identity: its bytes tell.
    if (same && read.status == ReadStatus::Ok && read.identity == identity_ &&
        std::hash<std::string_view>{}(read.bytes) == contentHash_) {
        trusted_ = read.settled;
        return records_;
    }
    valid_ = true;
    path_ = path;
    identity_ = read.identity;
    records_.clear();
    damaged_ = false;
    writable_ = read.status == ReadStatus::Ok || read.status == ReadStatus::Absent;
    // An absent or refused file is what it is until its identity changes.
    trusted_ = read.status != ReadStatus::Ok || read.settled;
    if (read.status == ReadStatus::Ok) {
        contentHash_ = std::hash<std::string_view>{}(read.bytes);
        RecordFileContent content = parseAndKeepDamaged(path, read.bytes);
        read.bytes = std::string();
        damaged_ = content.damaged;
        for (auto& r : content.records)
            if (keep_(r)) records_.push_back(std::move(r));
    }
    return records_;
}

bool RecordStore::change(const std::string& path, const std::function<bool(std::vector<Record>&)>& edit,
                         Durability durability) {
    settle(true);
    records(path);
    const bool edited = edit(records_);
    if (!writable_) {
        report(path, foreign_ ? "its folder belongs to another user; this run keeps them in memory"
                              : "it is there but cannot be read, so it is left as it is; this run keeps them in memory");
        return false;
    }
    if (!edited) return true;
    FileIdentity written;
    std::string bytes = formatRecordFile(header_, records_);
    if (durability == Durability::OldOrNew) {
        contentHash_ = std::hash<std::string_view>{}(bytes);
        damaged_ = false;
        pending_ = writeFileAtomicallyLater(path, std::move(bytes), 0600, durability);
        return true;
    }
    if (!writeFileAtomically(path, bytes, 0600, &written, durability)) {
        valid_ = false;
        report(path, "the file could not be written");
        return false;
    }
    identity_ = written;
    contentHash_ = std::hash<std::string_view>{}(bytes);
    // Another program writing the new file in place within this clock tick
    // would leave its identity as it is; the next read compares the bytes.
    trusted_ = isSettled(written);
    damaged_ = false;
    return true;
}

void RecordStore::report(const std::string& path, const char* why) {
    for (const auto& p : reported_)
        if (p == path) return;
    reported_.push_back(path);
    std::fprintf(stderr, "calorvane: changes to %s are not saved: %s\n", path.c_str(), why);
}

bool saveRecordFile(const std::string& path, std::string_view header, const std::vector<Record>& records) {
    return writeFileAtomically(path, formatRecordFile(header, records));
}

bool equalsCaseless(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

} // namespace cv::platform
