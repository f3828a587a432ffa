// A settings store file of any bytes (see StoreInput.h for how the input
// becomes the file). Whatever the file holds: every key reads as the first
// well-formed record for it; a damaged file is kept aside byte for byte; and a
// save of one key keeps every other key that read before.
#include "../support/StoreInput.h"

#include "platform/Files.h"
#include "platform/SettingsStore.h"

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

constexpr size_t kNamesChecked = 6;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpProcess("settings");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string path = platform::settingsStorePath();
    const std::string file = fuzz::storeFileFrom(in, "Calorvane settings 1");
    ::unlink((path + ".damaged").c_str());
    if (!platform::writeFileAtomically(path, file))
        fuzz::fail("cannot write the store");

    const platform::RecordFileContent content = platform::parseRecordFile(file);
    fuzz::checkRecordsRoundTrip(content);

    std::vector<Record> names;
    // Every name the file mentions (the first few: each read scans the file),
    // and the program's own.
    for (const Record& r : content.records)
        if (r.size() == 4 && names.size() < kNamesChecked)
            names.push_back({r[0], r[1], r[2]});
    names.push_back({"Calorvane", "Options", "PosMain"});
    for (const Record& n : names)
        CV_FUZZ_CHECK(platform::settingsRead(n[0], n[1], n[2]) == expected(content.records, n[0], n[1], n[2]));
    if (content.damaged)
        CV_FUZZ_CHECK(platform::readWholeFile(path + ".damaged") == file);

    // One save: the key reads as saved and every other key as before.
    const std::string value = "saved\t\\x01\n" + std::string(in.substr(0, 16));
    CV_FUZZ_CHECK(platform::settingsWrite("Calorvane", "Options", "PosMain", value));
    CV_FUZZ_CHECK(platform::settingsRead("calorvane", "OPTIONS", "posmain") == value);
    for (const Record& n : names) {
        if (platform::equalsCaseless(n[0], "Calorvane") && platform::equalsCaseless(n[1], "Options") &&
            platform::equalsCaseless(n[2], "PosMain"))
            continue;
        CV_FUZZ_CHECK(platform::settingsRead(n[0], n[1], n[2]) == expected(content.records, n[0], n[1], n[2]));
    }
    // And a delete removes that key only.
    CV_FUZZ_CHECK(platform::settingsDelete("Calorvane", "Options", "PosMain"));
    CV_FUZZ_CHECK(!platform::settingsRead("Calorvane", "Options", "PosMain"));
    for (const Record& n : names)
        if (!(platform::equalsCaseless(n[0], "Calorvane") && platform::equalsCaseless(n[1], "Options") &&
              platform::equalsCaseless(n[2], "PosMain")))
            CV_FUZZ_CHECK(platform::settingsRead(n[0], n[1], n[2]) ==
                          expected(content.records, n[0], n[1], n[2]));
    return 0;
}
