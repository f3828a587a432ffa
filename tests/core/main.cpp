// SPDX-License-Identifier: GPL-3.0-or-later
// The main of the Windows tests: the loopback guard on, the per-user files in
// a fresh folder, and HKEY_CURRENT_USER redirected for this process to a
// fresh key of its own, removed at the end, so that the tests start from
// empty stores and leave the user's registry as it was.
#include "support/TestEnv.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    cv::test::setUpTestProcess();
    const std::wstring scratch = L"Software\\Calorvane tests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(GetTickCount64());
    HKEY user = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, scratch.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &user, nullptr) != ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_CURRENT_USER, user) != ERROR_SUCCESS) {
        std::fprintf(stderr, "the current user's registry could not be redirected\n");
        return 2;
    }
    const int rc = RUN_ALL_TESTS();
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(user);
    RegDeleteTreeW(HKEY_CURRENT_USER, scratch.c_str());
    return rc;
}
