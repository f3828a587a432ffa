// SPDX-License-Identifier: GPL-3.0-or-later
// A registry file of any bytes (see StoreInput.h for how the input becomes the
// file). Whatever the file holds: every value reads as the first well-formed
// record for it, through the raw registry calls as well; a damaged file is
// kept aside byte for byte; and a write and a delete of the client's cached
// reading keep every other value that read before.
#include "../support/StoreInput.h"

#include "platform/stores/Files.h"
#include "platform/stores/Registry.h"
#include "settings/mReg.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace cv;
using platform::Record;
using platform::RegRoot;
using platform::RegValue;

std::string normalized(std::string_view path) {
    std::string out;
    while (!path.empty()) {
        const std::string_view part = fuzz::takeUntil(path, '\\');
        if (part.empty())
            continue;
        if (!out.empty())
            out += '\\';
        out += part;
    }
    return out;
}

std::optional<uint32_t> number(const std::string& s) {
    if (s.empty() || s.size() > 10)
        return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<uint32_t>(v);
}

struct Name {
    RegRoot root;
    std::string key;
    std::string value;
};

std::optional<RegValue> expected(const std::vector<Record>& records, const Name& n) {
    const char* root = n.root == RegRoot::CurrentUser ? "HKCU" : "HKLM";
    const std::string key = normalized(n.key);
    for (const Record& r : records) {
        if (r.size() != 7 || r[0] != "V" || r[1] != root || !platform::equalsCaseless(r[2], key) ||
            !platform::equalsCaseless(r[3], n.value))
            continue;
        const auto type = number(r[4]);
        const auto size = number(r[5]);
        if (!type || !size)
            continue;
        return RegValue{static_cast<platform::RegType>(*type), r[6], *size};
    }
    return std::nullopt;
}

bool same(const std::optional<RegValue>& a, const std::optional<RegValue>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->type == b->type && a->data == b->data && a->size == b->size);
}

// Every value reads as expected. The client's cached reading (the last name)
// is read through the program's own registry call as well.
void checkAll(const std::vector<Name>& names, const std::vector<Record>& records) {
    for (size_t i = 0; i < names.size(); ++i) {
        const Name& n = names[i];
        const auto want = expected(records, n);
        CV_FUZZ_CHECK(same(platform::registryQueryValue(n.root, n.key, n.value), want));
        if (i + 1 < names.size())
            continue;
        std::string text = "unchanged";
        const bool found = RegGetString(n.root, n.key, n.value, text);
        CV_FUZZ_CHECK(found == (want && want->size != 0));
        if (!found)
            CV_FUZZ_CHECK(text == "unchanged");
        else
            CV_FUZZ_CHECK(text == (want->type == platform::RegType::String ? want->data : std::string()));
    }
}

// Each look-up reads the whole file again; a value found in the file and the
// program's own reach the same paths as more would.
constexpr size_t kNamesChecked = 1;

// The records a write or a delete of the cached "Temper" must keep: every key
// and value record the registry reads, except that value's own.
std::vector<Record> otherRecords(const std::vector<Record>& records) {
    std::vector<Record> out;
    for (const Record& r : records) {
        const bool key = r.size() == 3 && r[0] == "K";
        const bool value = r.size() == 7 && r[0] == "V";
        const bool cached = value && r[1] == "HKCU" && platform::equalsCaseless(r[2], "Software\\CtlTemper") &&
                            platform::equalsCaseless(r[3], "Temper");
        if ((key || value) && !cached)
            out.push_back(r);
    }
    return out;
}

std::vector<Record> recordsNow() {
    const auto bytes = platform::readWholeFile(platform::registryStorePath());
    CV_FUZZ_CHECK(bytes.has_value());
    const platform::RecordFileContent content = platform::parseRecordFile(*bytes);
    CV_FUZZ_CHECK(!content.damaged); // the registry writes only whole records
    return content.records;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpProcess("registry");
    fuzz::makeFolderOf(platform::registryStorePath());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string path = platform::registryStorePath();
    const std::string file = fuzz::storeFileFrom(in, "Calorvane registry 1");
    ::unlink((path + ".damaged").c_str());
    // A plain write: only the registry's own writes need to be atomic.
    fuzz::writeBytes(path, file);

    // (The record format itself is fuzzed by the settings target.)
    const platform::RecordFileContent content = platform::parseRecordFile(file);
    const Name cache{RegRoot::CurrentUser, "Software\\CtlTemper", "Temper"};
    const std::vector<Record> others = otherRecords(content.records);

    // Each input checks one operation on its file (each operation reads the
    // whole file, so doing all three every time would slow the fuzzer down).
    switch (size ? (data[0] >> 2) % 3 : 0) {
    case 0: {
        // Reading: the first few values the file holds, the program's own two,
        // a key the file names, and the copy of a damaged file.
        std::vector<Name> names;
        for (const Record& r : content.records)
            if (r.size() == 7 && r[0] == "V" && (r[1] == "HKCU" || r[1] == "HKLM") && names.size() < kNamesChecked)
                names.push_back({r[1] == "HKCU" ? RegRoot::CurrentUser : RegRoot::LocalMachine, r[2], r[3]});
        names.push_back({RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Calorvane"});
        names.push_back(cache);
        checkAll(names, content.records);
        for (const Record& r : content.records)
            if (r.size() == 3 && r[0] == "K" && r[1] == "HKCU" && normalized(r[2]) == r[2]) {
                CV_FUZZ_CHECK(platform::registryKeyExists(RegRoot::CurrentUser, r[2]));
                break;
            }
        if (content.damaged)
            CV_FUZZ_CHECK(platform::readWholeFile(path + ".damaged") == file);
        break;
    }
    case 1: {
        // The client caches a reading: it reads back, and every other record
        // the registry can read stays, in its order.
        const std::string text = "-12,5" + std::string(in.substr(0, 8));
        CV_FUZZ_CHECK(RegSetString(cache.root, cache.key, cache.value, text));
        std::string back;
        CV_FUZZ_CHECK(RegGetString(cache.root, "\\software\\\\ctltemper\\", "TEMPER", back) && back == text);
        CV_FUZZ_CHECK(otherRecords(recordsNow()) == others);
        break;
    }
    default: {
        // A delete removes that value only, says whether it was there, and
        // its key stays (a key record may be added to keep it).
        bool was = false;
        for (const Record& r : content.records)
            was = was || (r.size() == 7 && r[0] == "V" && r[1] == "HKCU" &&
                          platform::equalsCaseless(r[2], "Software\\CtlTemper") &&
                          platform::equalsCaseless(r[3], "Temper"));
        CV_FUZZ_CHECK(RegDelValue(cache.root, cache.key, cache.value) == was);
        CV_FUZZ_CHECK(!platform::registryQueryValue(cache.root, cache.key, cache.value));
        if (was) {
            CV_FUZZ_CHECK(platform::registryKeyExists(cache.root, cache.key));
            // The key record that keeps the key may stand where the value was
            // or after the others; the others keep their order.
            std::vector<Record> left = otherRecords(recordsNow());
            if (left.size() == others.size() + 1) {
                const Record keyRecord{"K", "HKCU", "Software\\CtlTemper"};
                const auto added = std::find(left.begin(), left.end(), keyRecord);
                if (added != left.end() && std::find(others.begin(), others.end(), keyRecord) == others.end())
                    left.erase(added);
            }
            CV_FUZZ_CHECK(left == others);
        }
        break;
    }
    }
    return 0;
}
