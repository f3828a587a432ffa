// SPDX-License-Identifier: GPL-3.0-or-later
// A catalogue (private-profile) file of any bytes. The input is a section
// name, a zero byte, a key name, a zero byte, and the file's bytes (names in
// code page 1251, as the file holds them). Reading never fails and returns at
// most 254 characters; the catalogue read stays within its 41 folders and 80
// pictures; and a write of one key leaves every other key as it read before
// and reads back as written.
#include "../support/FuzzSupport.h"

#include "base/Cp1251.h"
#include "platform/stores/PrivateProfile.h"
#include "settings/INI_Class.h"
#include "settings/SkinCatalog.h"

#include <string>

namespace {

using namespace cv;

std::string g_file;

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// True when a name given to the reader means the ASCII name `lower`.
bool isName(std::string_view name, std::string_view lower) {
    const std::string bytes = toCp1251(trimBlanks(name));
    if (bytes.size() != lower.size())
        return false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

// A value the reader gives back unchanged: no line break, no blank or quote at
// its ends, characters of the code page only, and short of the buffer.
std::string plainValue(std::string_view raw) {
    std::string v = "<";
    for (char c : raw.substr(0, 200)) {
        if (c == '\r' || c == '\n' || c == '\0' || static_cast<unsigned char>(c) == 0x98)
            c = '_';
        v += c;
    }
    v += '>';
    return fromCp1251(v);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_file = fuzz::setUpProcess("profile") + "/Calorvane.ini";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string section = fromCp1251(fuzz::takeUntil(in, '\0'));
    const std::string key = fromCp1251(fuzz::takeUntil(in, '\0'));
    fuzz::writeBytes(g_file, in);

    const INI_Class ini;
    const std::string value = ini.ReadINIKey(section, key, g_file, "<default>");
    CV_FUZZ_CHECK(utf8Length(value) <= 254);
    const std::string selected = ini.ReadINIKey("General", "Selected", g_file, "");
    CV_FUZZ_CHECK(utf8Length(selected) <= 254);
    // A small buffer cuts the value and the default alike.
    CV_FUZZ_CHECK(utf8Length(platform::readProfileString(section, key, "0123456789", g_file, 4)) <= 3);

    const SkinCatalog catalog = ReadSkinCatalog(ini, g_file);
    CV_FUZZ_CHECK(catalog.size() <= 41u * 80u);
    for (const SkinEntry& e : catalog) {
        CV_FUZZ_CHECK(e.Code.size() == 4);
        CV_FUZZ_CHECK(e.File.find('\\') != std::string::npos);
        CV_FUZZ_CHECK(e.Code[0] >= '0' && e.Code[0] <= '4' && e.Code[2] >= '0' && e.Code[2] <= '8');
    }

    // Writing "Selected" into "General" keeps the key named by the input.
    const std::string written = plainValue(in);
    const bool ok = ini.WriteInIKey("General", "Selected", written, g_file);
    CV_FUZZ_CHECK(ok); // the scratch folder is always writable
    CV_FUZZ_CHECK(ini.ReadINIKey("General", "Selected", g_file, "") == written);
    const std::string after = ini.ReadINIKey(section, key, g_file, "<default>");
    if (isName(section, "general") && isName(key, "selected"))
        CV_FUZZ_CHECK(after == written);
    else
        CV_FUZZ_CHECK(after == value); // nothing else that was stored is lost
    return 0;
}
