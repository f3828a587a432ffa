#pragma once

#include <optional>
#include <string>
#include <string_view>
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

// ASCII letter case folding used for names in both stores.
bool equalsCaseless(std::string_view a, std::string_view b);

uint32_t crc32(std::string_view bytes);

} // namespace cv::platform
