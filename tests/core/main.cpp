// SPDX-License-Identifier: GPL-3.0-or-later
// The main of the Windows tests: the loopback guard on, the per-user files in
// a fresh folder, and HKEY_CURRENT_USER redirected to a fresh key for the
// process, so that the tests start from empty stores and leave the user's
// registry as it was.
#include "core/RegistryScope.h"
#include "support/TestEnv.h"

#include <winsock2.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    cv::test::setUpTestProcess();
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa); // for the tests' own plain sockets
    cv::test::redirectUserRegistry();
    const int rc = RUN_ALL_TESTS();
    cv::test::restoreUserRegistry();
    return rc;
}
