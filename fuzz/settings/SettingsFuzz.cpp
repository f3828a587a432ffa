// SPDX-License-Identifier: GPL-3.0-or-later
// A settings store file of any bytes (see StoreInput.h for how the input
// becomes the file). Whatever the file holds: every key reads as the first
// well-formed record for it; a damaged file is kept aside byte for byte; and a
// save or a delete of one key keeps every other record that read before.
#include "../support/StoreInput.h"

#include "platform/stores/Files.h"
#include "platform/stores/SettingsStore.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace cv;
using platform::Record;

// The first record that the store should find for a name: four fields, names
// compared without ASCII case.
std::optional<std::string> expected(const std::vector<Record>& records, std::string_view app,
                                    std::string_view section, std::string_view key) {
    for (const Record& r : records)
        if (r.size() == 4 && platform::equalsCaseless(r[0], app) && platform::equalsCaseless(r[1], section) &&
            platform::equalsCaseless(r[2], key))
            return r[3];
    return std::nullopt;
}

// Each look-up reads the whole file again; a name found in the file and
// "PosMain" reach the same paths as more would.
constexpr size_t kNamesChecked = 1;

bool isPosMain(const Record& r) {
    return r.size() == 4 && platform::equalsCaseless(r[0], "Calorvane") && platform::equalsCaseless(r[1], "Options") &&
           platform::equalsCaseless(r[2], "PosMain");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpProcess("settings");
    fuzz::makeFolderOf(platform::settingsStorePath());
    return 0;
}

// The records a save or a delete of "PosMain" must keep, in their order:
// every record the store can read, except those of that key.
std::vector<Record> otherRecords(const std::vector<Record>& records) {
    std::vector<Record> out;
    for (const Record& r : records)
        if (r.size() == 4 && !isPosMain(r))
            out.push_back(r);
    return out;
}

std::vector<Record> recordsNow() {
    const auto bytes = platform::readWholeFile(platform::settingsStorePath());
    CV_FUZZ_CHECK(bytes.has_value());
    const platform::RecordFileContent content = platform::parseRecordFile(*bytes);
    CV_FUZZ_CHECK(!content.damaged); // the store writes only whole records
    return content.records;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string path = platform::settingsStorePath();
    const std::string file = fuzz::storeFileFrom(in, "Calorvane settings 1");
    ::unlink((path + ".damaged").c_str());
    // A plain write: only the store's own writes need to be atomic.
    fuzz::writeBytes(path, file);
    const platform::RecordFileContent content = platform::parseRecordFile(file);

    // Each input checks one operation on its file (each operation reads the
    // whole file, so doing all three every time would slow the fuzzer down).
    switch (size ? (data[0] >> 2) % 3 : 0) {
    case 0: {
        // Reading: every key reads as its first well-formed record, and a
        // damaged file is kept aside byte for byte.
        fuzz::checkRecordsRoundTrip(content);
        std::vector<Record> names;
        for (const Record& r : content.records)
            if (r.size() == 4 && names.size() < kNamesChecked)
                names.push_back({r[0], r[1], r[2]});
        names.push_back({"Calorvane", "Options", "PosMain"});
        for (const Record& n : names)
            CV_FUZZ_CHECK(platform::settingsRead(n[0], n[1], n[2]) == expected(content.records, n[0], n[1], n[2]));
        if (content.damaged)
            CV_FUZZ_CHECK(platform::readWholeFile(path + ".damaged") == file);
        break;
    }
    case 1: {
        // A save: the key reads as saved, once, and every other record stays.
        const std::string value = "saved\t\\x01\n" + std::string(in.substr(0, 16));
        CV_FUZZ_CHECK(platform::settingsWrite("Calorvane", "Options", "PosMain", value));
        CV_FUZZ_CHECK(platform::settingsRead("calorvane", "OPTIONS", "posmain") == value);
        const std::vector<Record> now = recordsNow();
        CV_FUZZ_CHECK(otherRecords(now) == otherRecords(content.records));
        CV_FUZZ_CHECK(std::count_if(now.begin(), now.end(), isPosMain) == 1);
        break;
    }
    default: {
        // A delete: the key is gone, every other record stays, and the result
        // says whether it was there.
        const bool was = expected(content.records, "Calorvane", "Options", "PosMain").has_value();
        CV_FUZZ_CHECK(platform::settingsDelete("Calorvane", "Options", "PosMain") == was);
        CV_FUZZ_CHECK(!platform::settingsRead("Calorvane", "Options", "PosMain"));
        if (was) {
            const std::vector<Record> now = recordsNow();
            CV_FUZZ_CHECK(otherRecords(now) == otherRecords(content.records));
            CV_FUZZ_CHECK(std::count_if(now.begin(), now.end(), isPosMain) == 0);
        }
        break;
    }
    }
    return 0;
}
