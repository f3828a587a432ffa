// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stores/RecordFile.h"

#include "platform/stores/Files.h"
#include "platform/stores/Paths.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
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

// Field text must not hold a raw tab or line feed, since those separate fields and records, nor a
// carriage return, which the line readers strip at a line's end. A backslash is doubled so that
// unescape can tell it from an escape.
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
            // Other control bytes become two lower-case hex digits: 0x1B gives \x1b. Bytes from
            // 0x80 up pass unchanged, so UTF-8 text stays as it is.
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

// The reverse of escapeInto, and strict: an unknown escape or one cut off at the end gives nullopt
// instead of a guess. escapesRead accepts the same set, so the two must change together.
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
            // Here i stands on the x, so both digits must lie at i + 1 and i + 2. A text ending in
            // \x4 is refused. For \x1b the byte is 1 * 16 + 11 = 27.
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

// Fills from the last digit backwards and keeps leading zeros, so 0x1A2B gives "00001a2b". The
// readers rely on the fixed width of eight.
std::string hex8(uint32_t v) {
    std::string s(8, '0');
    for (int i = 7; i >= 0; --i) {
        s[static_cast<size_t>(i)] = kHex[v & 15];
        v >>= 4;
    }
    return s;
}

} // namespace

// The table holds the effect of eight single-bit steps for each byte value and is built once, on
// the first call. The text "123456789" gives cbf43926, and an empty text gives 0.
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

// The CRC covers the escaped body with its tabs, not the tab before the CRC. A record of no fields
// is written like one with a single empty field: an empty body, a tab and 00000000.
std::string encodeRecord(const Record& fields) {
    std::string body;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) body += '\t';
        escapeInto(body, fields[i]);
    }
    return body + '\t' + hex8(crc32(body));
}

// Checks the CRC before it splits or unescapes anything, and gives nullopt for the whole line if
// any part fails; no record comes back with only some of its fields.
std::optional<Record> decodeRecord(std::string_view line) {
    const size_t tab = line.rfind('\t');
    // The CRC holds no tab, so the last tab of the line is the one before it, however many fields
    // there are.
    if (tab == std::string_view::npos || line.size() - tab - 1 != 8) return std::nullopt;
    const std::string_view body = line.substr(0, tab);
    // The digits are compared as text, so a CRC in upper-case hex does not match.
    if (std::string_view(hex8(crc32(body))) != line.substr(tab + 1)) return std::nullopt;
    Record fields;
    size_t start = 0;
    for (;;) {
        const size_t next = body.find('\t', start);
        // The body is split at raw tabs before unescaping. The other way round, a tab inside a
        // field would be taken for a separator.
        auto field = unescape(body.substr(start, next == std::string_view::npos ? next : next - start));
        if (!field) return std::nullopt;
        fields.push_back(std::move(*field));
        if (next == std::string_view::npos) break;
        start = next + 1;
    }
    return fields;
}

// A line that does not read only sets the damaged flag; the records before and after it are still
// returned.
RecordFileContent parseRecordFile(std::string_view bytes) {
    RecordFileContent content;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        const bool complete = end != std::string_view::npos;
        if (!complete) end = bytes.size();
        std::string_view line = bytes.substr(pos, end - pos);
        pos = complete ? end + 1 : end;
        // Files with CR LF line ends read too. A carriage return that belongs to a field is
        // escaped, so the one removed here is never part of a record.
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
        // The copy is written only when it differs, so loading the same damaged file again does
        // not rewrite it. A copy of earlier damage is replaced.
        if (!kept || *kept != bytes) writeFileAtomically(keep, bytes);
    }
    return content;
}

} // namespace

RecordFileContent loadRecordFile(const std::string& path) {
    // When the file gives no bytes the content is empty, which callers cannot tell from a file
    // without records.
    auto bytes = readWholeFile(path);
    if (!bytes) return {};
    return parseAndKeepDamaged(path, *bytes);
}

namespace {

// True when every escape of the body is one that unescape reads.
bool escapesRead(std::string_view body) {
    // Jumps from backslash to backslash without building the text. Each case moves i past the
    // whole escape, so the second of two backslashes is not taken for the start of another one.
    for (size_t i = body.find('\\'); i != std::string_view::npos; i = body.find('\\', i)) {
        if (++i >= body.size()) return false;
        switch (body[i]) {
        case '\\':
        case 't':
        case 'n':
        case 'r':
            ++i;
            break;
        case 'x':
            if (i + 2 >= body.size() || hexDigit(body[i + 1]) < 0 || hexDigit(body[i + 2]) < 0) return false;
            i += 3;
            break;
        default:
            return false;
        }
    }
    return true;
}

// The body of a line that reads (see decodeRecord), or nullopt.
std::optional<std::string_view> bodyOfLine(std::string_view line) {
    // The same tests as decodeRecord, but without making any field strings, so a load can check
    // many lines cheaply and decode only the records asked for.
    const size_t tab = line.rfind('\t');
    if (tab == std::string_view::npos || line.size() - tab - 1 != 8) return std::nullopt;
    const std::string_view body = line.substr(0, tab);
    if (std::string_view(hex8(crc32(body))) != line.substr(tab + 1) || !escapesRead(body)) return std::nullopt;
    return body;
}

// Field k of a body as written, or nullopt past the last.
std::optional<std::string_view> rawField(std::string_view body, size_t k) {
    // Steps over k tabs. Escaped tabs are written as a backslash and a t, so each raw tab is a
    // field border. For the body "a", a tab, "b", field 1 is "b" and field 2 is nullopt.
    size_t start = 0;
    for (; k > 0; --k) {
        const size_t tab = body.find('\t', start);
        if (tab == std::string_view::npos) return std::nullopt;
        start = tab + 1;
    }
    const size_t tab = body.find('\t', start);
    return body.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
}

} // namespace

// Passing the result of one call as the seed of the next gives the hash of the joined bytes. load
// and write depend on this: they hash in pieces of different sizes and still have to agree.
uint64_t hashBytes(std::string_view bytes, uint64_t seed) {
    uint64_t h = seed;
    for (char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

size_t RecordRef::size() const {
    // One more than the number of tabs, so an empty body counts as one empty field.
    return static_cast<size_t>(std::count(body_.begin(), body_.end(), '\t')) + 1;
}

// A field past the last gives an empty text, just as an empty field does; use size() to tell them
// apart.
std::string RecordRef::field(size_t k) const {
    const auto raw = rawField(body_, k);
    if (!raw) return std::string();
    return unescape(*raw).value_or(std::string());
}

// Unlike field(), a field past the last matches nothing, not even an empty text.
bool RecordRef::fieldIs(size_t k, std::string_view text, bool caseless) const {
    const auto raw = rawField(body_, k);
    if (!raw) return false;
    // Without a backslash the written form is the field itself, so the comparison needs no decoded
    // copy.
    if (raw->find('\\') == std::string_view::npos) return caseless ? equalsCaseless(*raw, text) : *raw == text;
    const std::string decoded = field(k);
    return caseless ? equalsCaseless(decoded, text) : decoded == text;
}

Record RecordRef::decode() const {
    Record fields;
    for (size_t start = 0;;) {
        const size_t tab = body_.find('\t', start);
        fields.push_back(
            unescape(body_.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start))
                .value_or(std::string()));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return fields;
}

RecordStore::RecordStore(const char* header, bool (*keep)(const RecordRef&)) : header_(header), keep_(keep) {}

// The view points into text_ and ends before the line feed that append and load put after every
// body. append and compact can move or replace text_, so a view must not be kept across them.
std::string_view RecordStore::body(size_t i) const {
    const std::string_view rest = std::string_view(text_).substr(lines_[i]);
    return rest.substr(0, rest.find('\n'));
}

// Returns the offset of the new line but does not enter it in lines_; until the caller does so,
// the line belongs to no record.
uint32_t RecordStore::append(std::string_view b) {
    const auto at = static_cast<uint32_t>(text_.size());
    text_ += b;
    text_ += '\n';
    return at;
}

void RecordStore::compact() {
    // Once the removed lines take as much as the kept ones, so that the text
    // never holds more than twice its records.
    if (garbage_ == 0 || garbage_ < text_.size() - garbage_) return;
    // With 300 bytes of text of which 100 are garbage nothing moves, as 100 is less than 200; at
    // 150 the text is rebuilt. The lines are copied in the order of lines_, and each offset is
    // replaced by its place in the new text only after the old one has been used.
    std::string kept;
    kept.reserve(text_.size() - garbage_);
    for (uint32_t& at : lines_) {
        const std::string_view rest = std::string_view(text_).substr(at);
        at = static_cast<uint32_t>(kept.size());
        kept += rest.substr(0, rest.find('\n') + 1);
    }
    text_ = std::move(kept);
    garbage_ = 0;
}

// Takes in the result of the background write, if there is one. Without wait, a write still under
// way leaves pending_ set and changes nothing. A result can be taken only once, so pending_ is
// cleared as soon as it is there.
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

// Brings the store in line with the file at path by the cheapest test that settles it: a pending
// write or a batch, then the folder's owner, then the file's identity, and last its bytes. The new
// lines are gathered in locals, so the old state stays whole until it is known to be out of date.
void RecordStore::load(const std::string& path) {
    // While its background write is under way the file is what this store
    // wrote, whatever it holds at this moment; so is it during a batch.
    if (pending_ && path != path_) settle(true);
    // Polls only: if the write has just ended, its identity is taken over and the checks below go
    // on; otherwise memory is served.
    settle(false);
    if (pending_) return;
    if (batches_ > 0 && valid_ && path == path_) return;
    // A folder of another user's is not read: the store holds no records, and
    // what is saved lasts in memory for the run, as for a file that does not
    // read.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string foreign = foreignFolderProblem(folder);
    if (!foreign.empty()) {
        // Entered only on the first load of this path in this state. Later loads must not clear
        // the store, because it holds the changes made in memory during this run, and the message
        // would be repeated.
        if (!valid_ || path != path_ || !foreign_) {
            valid_ = true;
            path_ = path;
            identity_ = FileIdentity{EACCES};
            trusted_ = false;
            text_.clear();
            lines_.clear();
            garbage_ = 0;
            damaged_ = false;
            writable_ = false;
            foreign_ = true;
            std::fprintf(stderr, "calorvane: the folder %s %s; %s is not read, this run uses the defaults\n",
                         folder.c_str(), foreign.c_str(), path.c_str());
        }
        return;
    }
    // The folder now belongs to this user, so what was held in memory gives way to the file.
    if (foreign_) {
        foreign_ = false;
        valid_ = false;
    }
    const FileIdentity now = fileIdentity(path);
    // An equal identity alone is not enough: without trusted_ the file is read again and its hash
    // compared.
    const bool same = valid_ && path == path_ && now == identity_;
    if (same && trusted_) return;
    // The file is read a block at a time, and only the kept lines' bodies are
    // held, each with a line end: the parse never holds the file twice.
    std::string text;
    // The size only saves reallocations; the limit keeps a huge file from reserving that much
    // memory up front.
    if (now.error == 0 && now.size > 0 && now.size <= kMaxStoreFileBytes) text.reserve(static_cast<size_t>(now.size));
    std::vector<uint32_t> lines;
    bool damagedLines = false;
    uint64_t hash = kHashSeed;
    const auto takeLine = [&](std::string_view line, bool complete) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') return;
        // Every record is written with its line end, so a last line without one
        // is a cut-off record even when its CRC happens to match.
        const auto b = complete ? bodyOfLine(line) : std::nullopt;
        if (!b) {
            damagedLines = true;
            return;
        }
        // write puts out only what lines_ holds, so a line refused by keep_ disappears from the
        // file with the next write.
        if (!keep_(RecordRef(*b))) return;
        lines.push_back(static_cast<uint32_t>(text.size()));
        text += *b;
        text += '\n';
    };
    std::string partial; // a line begun in the block before
    FileRead read = readFileInPieces(path, [&](std::string_view piece) {
        // The hash covers the raw bytes, including comments and lines that do not read, so any
        // change of the file shows.
        hash = hashBytes(piece, hash);
        // Joins a line split between two blocks: "ab\ncd" followed by "ef\n" gives the lines "ab"
        // and "cdef". A block without a line end only lengthens the begun line.
        if (!partial.empty()) {
            const size_t nl = piece.find('\n');
            if (nl == std::string_view::npos) {
                partial += piece;
                return;
            }
            partial += piece.substr(0, nl);
            takeLine(partial, true);
            partial.clear();
            piece.remove_prefix(nl + 1);
        }
        for (size_t nl = piece.find('\n'); nl != std::string_view::npos; nl = piece.find('\n')) {
            takeLine(piece.substr(0, nl), true);
            piece.remove_prefix(nl + 1);
        }
        partial.assign(piece);
    });
    // What is left after the last block has no line end. After a failed read it is dropped, since
    // the rest of the line may merely not have arrived.
    if (read.status == ReadStatus::Ok && !partial.empty()) takeLine(partial, false);
    // A file last read or written within the clock tick it changed in may
    // have changed again with the same identity: its bytes tell.
    if (same && read.status == ReadStatus::Ok && read.identity == identity_ && hash == contentHash_) {
        // The bytes are those already held, so text_ and lines_ stay and the new parse is thrown
        // away; only the trust is brought up to date.
        trusted_ = read.settled;
        return;
    }
    valid_ = true;
    path_ = path;
    // The identity that came with the read, not the one taken before it: the file may have been
    // replaced in between.
    identity_ = read.identity;
    text_.clear();
    lines_.clear();
    garbage_ = 0;
    damaged_ = false;
    // An absent file may be created by the first write. Any other failure means that something is
    // there which must not be overwritten.
    writable_ = read.status == ReadStatus::Ok || read.status == ReadStatus::Absent;
    // An absent or refused file is what it is until its identity changes.
    trusted_ = read.status != ReadStatus::Ok || read.settled;
    if (read.status != ReadStatus::Ok) return;
    contentHash_ = hash;
    text_ = std::move(text);
    lines_ = std::move(lines);
    if (damagedLines) {
        // The damaged file is kept aside as it is (when it still is what was
        // parsed).
        damaged_ = true;
        const std::string keep = path + ".damaged";
        const auto whole = readWholeFile(path);
        const auto kept = readWholeFile(keep);
        if (whole && hashBytes(*whole) == hash && (!kept || *kept != *whole)) writeFileAtomically(keep, *whole);
    }
}

// Passes the records in file order until the callback returns false. The callback must not change
// the store, as the record it is given rests on text_.
void RecordStore::visit(const std::string& path, const std::function<bool(const RecordRef&)>& visit) {
    load(path);
    for (size_t i = 0; i < lines_.size(); ++i)
        if (!visit(RecordRef(body(i)))) return;
}

// Hands edit the decoded records that select picks and stores what edit leaves of them. edit may
// change, add or remove records; if it returns false, its list is dropped.
bool RecordStore::change(const std::string& path, const std::function<bool(const RecordRef&)>& select,
                         const std::function<bool(std::vector<Record>&)>& edit, Durability durability) {
    // An earlier background write must be finished first: its outcome decides whether memory still
    // stands for the file, and pending_ has room for one ticket only.
    settle(true);
    load(path);
    std::vector<size_t> taken;
    std::vector<Record> records;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const RecordRef r(body(i));
        if (!select(r)) continue;
        taken.push_back(i);
        records.push_back(r.decode());
    }
    const bool edited = edit(records);
    if (edited) {
        // What edit left goes where the first selected line stood.
        std::vector<uint32_t> made;
        made.reserve(records.size());
        for (const Record& r : records) {
            const std::string line = encodeRecord(r);
            // Cuts off the CRC with its tab, since text_ holds bodies only and write computes the
            // CRC anew.
            made.push_back(append(std::string_view(line).substr(0, line.rfind('\t'))));
        }
        // The common case of one record changed in place: only its offset is swapped and no list
        // is rebuilt. The old line, with its line feed, becomes garbage.
        if (taken.size() == 1 && made.size() == 1) {
            garbage_ += body(taken[0]).size() + 1;
            lines_[taken[0]] = made[0];
        } else if (taken.empty()) {
            // Nothing was selected, so these are new records and go to the end.
            lines_.insert(lines_.end(), made.begin(), made.end());
        } else {
            std::vector<uint32_t> lines;
            lines.reserve(lines_.size() - taken.size() + made.size());
            // taken is in ascending order, so one index walks it beside the lines. With lines A B
            // C D, B and D selected and X Y made, the result is A X Y C. If edit left no records,
            // the selected lines just vanish.
            size_t next = 0;
            for (size_t i = 0; i < lines_.size(); ++i) {
                if (next < taken.size() && taken[next] == i) {
                    garbage_ += body(i).size() + 1;
                    if (next++ == 0) lines.insert(lines.end(), made.begin(), made.end());
                    continue;
                }
                lines.push_back(lines_[i]);
            }
            lines_ = std::move(lines);
        }
        compact();
    }
    // Tested after the edit on purpose: the change is already in memory and later reads see it,
    // though false tells the caller that it was not saved.
    if (!writable_) {
        report(path, foreign_ ? "its folder belongs to another user; this run keeps them in memory"
                              : "it is there but cannot be read, so it is left as it is; this run keeps them in memory");
        return false;
    }
    // A damaged store is written even without an edit, which replaces the file by the lines that
    // did read.
    if (!edited && !damaged_) return true;
    if (batches_ > 0) {
        // Inside a batch true means only that the change is held in memory; the result of the
        // write comes from endBatch.
        batchDirty_ = true;
        return true;
    }
    return write(path, durability);
}

// Writes all lines and records the hash of the bytes put out. With OldOrNew the write is queued
// and true means only that; otherwise the file is written before the return.
bool RecordStore::write(const std::string& path, Durability durability) {
    // The file's bytes: the header, then each line with its CRC.
    const auto produce = [&](const ByteSink& put) {
        std::string piece = "# ";
        piece += header_;
        piece += '\n';
        if (!put(piece)) return false;
        for (size_t i = 0; i < lines_.size(); ++i) {
            const std::string_view b = body(i);
            piece.assign(b);
            piece += '\t';
            piece += hex8(crc32(b));
            piece += '\n';
            if (!put(piece)) return false;
        }
        return true;
    };
    // Wraps the producer so that the hash is taken as the bytes go out, without reading the file
    // back.
    uint64_t hash = kHashSeed;
    const auto hashing = [&](const ByteSink& put) {
        return produce([&](std::string_view piece) {
            hash = hashBytes(piece, hash);
            return put(piece);
        });
    };
    if (durability == Durability::OldOrNew) {
        // The background thread runs after this call has returned, when text_ may have changed, so
        // it gets a complete copy of its own.
        std::string bytes;
        hashing([&](std::string_view piece) {
            bytes += piece;
            return true;
        });
        contentHash_ = hash;
        damaged_ = false;
        // From here on load serves memory until settle takes the outcome. The identity of the new
        // file is not known before that, and a failure is reported there. Mode 0600 keeps the file
        // to its owner.
        pending_ = writeFileAtomicallyLater(path, std::move(bytes), 0600, durability);
        return true;
    }
    FileIdentity written;
    if (!writeFileAtomicallyFrom(path, hashing, 0600, &written, durability)) {
        // The next load outside a pending write reads the file again, so memory does not go on
        // showing a change that was not saved.
        valid_ = false;
        report(path, "the file could not be written");
        return false;
    }
    identity_ = written;
    contentHash_ = hash;
    // Another program writing the new file in place within this clock tick
    // would leave its identity as it is; the next read compares the bytes.
    trusted_ = isSettled(written);
    damaged_ = false;
    return true;
}

// Batches nest: change holds back its writes until the outermost endBatch.
void RecordStore::beginBatch() {
    ++batches_;
}

bool RecordStore::endBatch() {
    // An endBatch without a begin does nothing and returns true, as does an inner one.
    if (batches_ == 0 || --batches_ > 0) return true;
    if (!batchDirty_) return true;
    batchDirty_ = false;
    // One write covers all changes of the batch, with full durability whatever the single changes
    // asked for.
    return write(path_, Durability::Full);
}

// Prints one message for each path, so that repeated failed saves do not fill the error output.
void RecordStore::report(const std::string& path, const char* why) {
    for (const auto& p : reported_)
        if (p == path) return;
    reported_.push_back(path);
    std::fprintf(stderr, "calorvane: changes to %s are not saved: %s\n", path.c_str(), why);
}

bool saveRecordFile(const std::string& path, std::string_view header, const std::vector<Record>& records) {
    return writeFileAtomically(path, formatRecordFile(header, records));
}

// Folds only the ASCII letters; other bytes, such as those of UTF-8 letters, must be equal. The
// lengths are compared first, so both texts can be read with one index.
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
