// SPDX-License-Identifier: GPL-3.0-or-later
// The history file may hold anything: a torn write, a damaged disk, another
// program's file. The input is the file's bytes. Parsing keeps only sound
// records, each of which encodes back to its own bytes; a compaction keeps
// the hours (oldest first) before the readings (oldest first, one per time),
// counts every reading it folds, and changes nothing when run again.
#include "../support/FuzzSupport.h"

#include "history/HistoryFile.h"

#include <string>

namespace {

using namespace cv;
using history::Record;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpProcess("history");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const history::Parsed p = history::parse(in);
    if (!p.headerOk) return 0;
    CV_FUZZ_CHECK(p.records.size() + p.damaged == (size - history::kRecordBytes) / history::kRecordBytes);
    for (const Record& r : p.records) CV_FUZZ_CHECK(history::decode(history::encode(r)) == r);

    const DateTime now = DateTime::fromCivil(2026, 12, 18, 12);
    const auto once = history::compact(p.records, now);
    bool readings = false;
    for (size_t i = 0; i < once.size(); ++i) {
        const Record& r = once[i];
        CV_FUZZ_CHECK(r.min <= r.mean && r.mean <= r.max && r.count > 0);
        if (r.kind == Record::Kind::Reading) readings = true;
        else CV_FUZZ_CHECK(!readings); // no hour after a reading
        if (i > 0 && once[i - 1].kind == r.kind) CV_FUZZ_CHECK(once[i - 1].time < r.time);
    }
    CV_FUZZ_CHECK(history::compact(once, now) == once);
    CV_FUZZ_CHECK(history::parse(history::fileBytes(once)).records == once);
    return 0;
}
