// SPDX-License-Identifier: GPL-3.0-or-later
// The registry backend over the Windows registry: every value type the
// program uses round-trips, and what another writer left reads sensibly.
#include "platform/eventloop/MessageWindowWin32.h"
#include "platform/stores/Registry.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace cv::platform {
namespace {

// Writes values through the registry functions and reads them back, checking type, data and size,
// and then tries key paths, deletion and a value written directly with the Windows API. The tests
// work below one key and leave their values there, so each uses value names of its own, and no
// test may create the "Nothing" key that another expects to be absent.
constexpr const char* kKey = "Software\\CtlTemper";

// The name serves as the registry value's name and as the failure message. sizeRead counts
// characters for text: the Russian string has 15, though its UTF-8 data is longer.
struct Case {
    const char* name;
    RegValue value;
    uint32_t sizeRead;
};

TEST(Win32Registry, EveryValueTypeRoundTrips) {
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    const std::string binary("\x00\x01\xFF\x7F", 4);
    const std::string dword("\x2A\x00\x00\x00", 4);
    const Case cases[] = {
        {"Text", {RegType::String, "-3.5", 4}, 4},
        {"Russian", {RegType::String, "Погода за окном", 15}, 15},
        {"Expand", {RegType::ExpandString, "%APPDATA%\\Calorvane", 19}, 19},
        {"Binary", {RegType::Binary, binary, 4}, 4},
        {"DWord", {RegType::DWord, dword, 4}, 4},
        {"Multi", {RegType::MultiString, std::string("one\0two", 7), 7}, 7},
        {"Empty", {RegType::String, "", 0}, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(registrySetValue(RegRoot::CurrentUser, kKey, c.name, c.value)) << c.name;
        const auto back = registryQueryValue(RegRoot::CurrentUser, kKey, c.name);
        // Stops the test before an empty result is dereferenced below.
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ(back->type, c.value.type) << c.name;
        EXPECT_EQ(back->data, c.value.data) << c.name;
        EXPECT_EQ(back->size, c.sizeRead) << c.name;
    }
    // The names match without regard to case, as the system's own do.
    EXPECT_TRUE(registryQueryValue(RegRoot::CurrentUser, "software\\CTLTEMPER\\", "dword"));
}

TEST(Win32Registry, KeysAndDeletion) {
    EXPECT_FALSE(registryKeyExists(RegRoot::CurrentUser, "Software\\CtlTemper\\Nothing"));
    // Creates the missing parent A along with B, which the next check relies on. That check also
    // shows that a leading or doubled backslash in a path is ignored.
    ASSERT_TRUE(registryCreateKey(RegRoot::CurrentUser, "Software\\CtlTemper\\A\\B"));
    EXPECT_TRUE(registryKeyExists(RegRoot::CurrentUser, "\\Software\\\\CtlTemper\\A"));
    ASSERT_TRUE(registrySetValue(RegRoot::CurrentUser, "Software\\CtlTemper\\A", "Gone", {RegType::String, "x", 1}));
    EXPECT_TRUE(registryDeleteValue(RegRoot::CurrentUser, "Software\\CtlTemper\\A", "Gone"));
    // Deleting reports whether something was removed, so the second attempt gives false, as does a
    // key that does not exist.
    EXPECT_FALSE(registryDeleteValue(RegRoot::CurrentUser, "Software\\CtlTemper\\A", "Gone"));
    EXPECT_FALSE(registryQueryValue(RegRoot::CurrentUser, "Software\\CtlTemper\\A", "Gone"));
    EXPECT_FALSE(registryDeleteValue(RegRoot::CurrentUser, "Software\\CtlTemper\\Nothing", "Gone"));
}

TEST(Win32Registry, SeveralValuesAreWrittenTogether) {
    // Both values go in with one call, and the sizes are their character counts: 4 for "12.5" and
    // 7 for "45000.5".
    ASSERT_TRUE(registrySetValues(RegRoot::CurrentUser, kKey,
                                  {{"Temper", {RegType::String, "12.5", 4}}, {"Time", {RegType::String, "45000.5", 7}}},
                                  Durability::OldOrNew));
    registryFlush();
    EXPECT_EQ(registryQueryValue(RegRoot::CurrentUser, kKey, "Temper")->data, "12.5");
    EXPECT_EQ(registryQueryValue(RegRoot::CurrentUser, kKey, "Time")->data, "45000.5");
}

TEST(Win32Registry, StringWithoutTerminatorFromAnotherWriterReadsWhole) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\CtlTemper", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h,
                              nullptr),
              ERROR_SUCCESS);
    // An array without a closing zero: sizeof gives 4 bytes, exactly two UTF-16 units. The reader
    // must neither cut off the 7 nor count a terminator, hence size 2.
    const wchar_t text[] = {L'1', L'7'};
    RegSetValueExW(h, L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    RegCloseKey(h);
    const auto v = registryQueryValue(RegRoot::CurrentUser, kKey, "Bare");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->data, "17");
    EXPECT_EQ(v->size, 2u);
}

} // namespace
} // namespace cv::platform
