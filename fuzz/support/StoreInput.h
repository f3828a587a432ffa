// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Store files for the settings and registry targets. The first input byte
// chooses how the rest becomes the file: odd, the bytes as they are; even,
// lines of fields separated by the byte 0x01, each written as a record with
// its check sum, so that the fuzzer reaches what the stores do with records
// that read, and not only the check-sum refusal.
#include "platform/stores/RecordFile.h"

#include "FuzzSupport.h"

#include <string>
#include <string_view>

namespace cv::fuzz {

inline std::string storeFileFrom(std::string_view in, std::string_view header) {
    const uint8_t mode = takeByte(in);
    if (mode & 1)
        return std::string(in);
    std::vector<platform::Record> records;
    while (!in.empty()) {
        std::string_view line = takeUntil(in, '\n');
        platform::Record r;
        for (;;) {
            const size_t at = line.find('\x01');
            r.emplace_back(line.substr(0, at));
            if (at == std::string_view::npos)
                break;
            line.remove_prefix(at + 1);
        }
        records.push_back(std::move(r));
    }
    std::string file = platform::formatRecordFile(header, records);
    // Mode 2 cuts the last line short, as a write torn by a crash would.
    if ((mode & 2) && !file.empty())
        file.pop_back();
    return file;
}

// Every record of a file reads back unchanged after it was written again
// (the whole file is written and read, which checks each record on the way).
inline void checkRecordsRoundTrip(const platform::RecordFileContent& content) {
    const std::string again = platform::formatRecordFile("h", content.records);
    const platform::RecordFileContent reread = platform::parseRecordFile(again);
    CV_FUZZ_CHECK(!reread.damaged);
    CV_FUZZ_CHECK(reread.records == content.records);
}

} // namespace cv::fuzz
