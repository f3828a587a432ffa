// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/stores/Files.h"
#include <vector>

namespace cv::platform {

// The line format shared by the per-user settings store and the registry file.
//
// A file is a header line followed by one record a line. A record is a list of
// fields separated by tabs and closed by a tab and the CRC-32 of everything
// before it on the line, as eight lower-case hex digits. Inside a field the
// backslash, tab, line feed and carriage return are written as "\\", "\t",
// "\n" and "\r", and every other control byte as "\xHH"; all other bytes are
// kept as they are, so any text (the program keeps text as UTF-8) and any
// binary data round-trip. A line that fails its CRC or does not parse is a
// damaged record and is skipped; the other records still read. Lines that
// start with "#" are comments (the header is one).
using Record = std::vector<std::string>;

struct RecordFileContent {
    std::vector<Record> records;
    bool damaged = false; // at least one line could not be read
};

std::string encodeRecord(const Record& fields);
std::optional<Record> decodeRecord(std::string_view line);

// Parses a whole file; a missing or empty file gives no records.
RecordFileContent parseRecordFile(std::string_view bytes);
std::string formatRecordFile(std::string_view header, const std::vector<Record>& records);

// Reads the records of a file. A file whose lines are damaged is first copied to
// "<file>.damaged" (once per damaged content), so that what could not be read
// is kept for the user even after the store rewrites the file.
RecordFileContent loadRecordFile(const std::string& path);
// Writes the records atomically (see writeFileAtomically).
bool saveRecordFile(const std::string& path, std::string_view header, const std::vector<Record>& records);

// One record as a store holds it: its line without the CRC, the fields as
// the line writes them. Reading a field that holds no escape costs no copy.
class RecordRef {
public:
    explicit RecordRef(std::string_view body) : body_(body) {}
    // The number of fields.
    size_t size() const;
    // Field k decoded; "" past the last.
    std::string field(size_t k) const;
    // True when field k is `text`; ASCII letter case aside when `caseless`.
    bool fieldIs(size_t k, std::string_view text, bool caseless = false) const;
    Record decode() const;
    std::string_view body() const { return body_; }

private:
    std::string_view body_;
};

// One store file's records, read once and served from memory for as long as
// the file stays the same (its identity, see FileIdentity), so that a value
// read is always the file's current value while the file is parsed only when
// it changed. Only the records that pass `keep` are held; a rewrite drops the
// others, as well as damaged lines. The records are held as their lines (less
// the CRC, in one text), so the parse of a file takes no more memory than the
// file itself, and a rewrite streams them to the file.
//
// A file that is there but cannot be read (no permission, not a regular file,
// too large) reads as holding no records and is never replaced: a save then
// fails, and is only applied to what the store holds in memory for this run,
// until the file changes. A file in a folder that another user owns is
// treated the same way, without being read (see foreignFolderProblem). Every
// failed save says so on stderr, once a run for each file. Used on one thread.
class RecordStore {
public:
    RecordStore(const char* header, bool (*keep)(const RecordRef&));
    // Calls `visit` with the records of the file at `path`, in order, until
    // it returns false. The file is read anew only when it changed.
    void visit(const std::string& path, const std::function<bool(const RecordRef&)>& visit);
    // Changes the records of the file at `path` and writes them atomically:
    // the records for which `select` is true are handed to `edit`, decoded and
    // in order, and what `edit` leaves in their place goes back where the
    // first of them stood (at the end when none was selected). `edit` returns
    // false when it changed nothing; nothing is written then (unless the file
    // has damaged lines, which a change always writes away), and the result is
    // true. False when the file was not written (a file that could not be
    // written reads again as it is).
    // `durability` says how the file is written (see writeFileAtomically).
    // With Durability::OldOrNew the file is written on the background writer
    // (writeFileAtomicallyLater) and the result is true once the records are
    // changed; until the write is done the store serves its records from
    // memory, and a write that then fails is said on stderr and makes the
    // next read take the file as it is. Every other change waits for such a
    // write first, so the file's writes keep their order.
    bool change(const std::string& path, const std::function<bool(const RecordRef&)>& select,
                const std::function<bool(std::vector<Record>&)>& edit, Durability durability = Durability::Full);
    // Waits for a write on the background writer to be done.
    void flush() { settle(true); }
    // Between these two, changes are made in memory only (each reports true
    // when the file could be written) and the store serves them without
    // looking at the file; endBatch writes them in one rewrite, and is false
    // when that failed. Batches nest; the outermost one writes.
    void beginBatch();
    bool endBatch();

private:
    // Brings the records up to date with the file at `path`.
    void load(const std::string& path);
    // The body of line i.
    std::string_view body(size_t i) const;
    uint32_t append(std::string_view body);
    // Drops what removed lines left in the text, when it is much.
    void compact();
    bool write(const std::string& path, Durability durability);
    void report(const std::string& path, const char* why);
    // Takes the outcome of the background write, waiting for it when `wait`.
    void settle(bool wait);

    const char* header_;
    bool (*keep_)(const RecordRef&);
    bool valid_ = false;
    std::string path_;
    FileIdentity identity_;
    bool trusted_ = false;  // the identity stands for the content
    uint64_t contentHash_ = 0; // of the bytes last read or written, to tell an unsettled file unchanged
    bool writable_ = true;  // false for a file that exists but does not read
    bool foreign_ = false;  // its folder belongs to another user
    bool damaged_ = false;
    // The records: each line's body and a line end, at the offsets of lines_
    // (in the file's order; the text is not, once lines were changed).
    std::string text_;
    std::vector<uint32_t> lines_;
    size_t garbage_ = 0; // bytes of the text that no line uses any more
    std::vector<std::string> reported_;
    uint64_t pending_ = 0; // the background write of path_ not yet settled
    int batches_ = 0;
    bool batchDirty_ = false;
};

// ASCII letter case folding used for names in both stores.
bool equalsCaseless(std::string_view a, std::string_view b);

uint32_t crc32(std::string_view bytes);

// A 64-bit multiply-and-xor hash of bytes, continued from `seed` (so that
// pieces hashed in order give the hash of the whole).
inline constexpr uint64_t kHashSeed = 14695981039346656037ull;
uint64_t hashBytes(std::string_view bytes, uint64_t seed = kHashSeed);

} // namespace cv::platform
