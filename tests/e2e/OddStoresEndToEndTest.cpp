// SPDX-License-Identifier: GPL-3.0-or-later
// The real program when its per-user stores are not files: a FIFO in place of
// the settings store and a link to /dev/zero in place of the registry file.
#include "e2e/EndToEnd.h"

#include <sys/stat.h>

using namespace cv::e2e;

TEST_F(EndToEnd, StoresThatAreNotFilesNeitherHangTheProgramNorAreReplaced) {
    ASSERT_TRUE(startServer({"--temp", "5.3"}));
    const std::string settings = configDir + "/Calorvane/settings.store";
    const std::string registry = configDir + "/Calorvane/registry.store";
    cv::test::makeOddFile(settings, cv::test::OddFile::Fifo);
    cv::test::makeOddFile(registry, cv::test::OddFile::DeviceLink);
    auto program = startProgram(false);
    ASSERT_TRUE(program);
    ASSERT_TRUE(waitFor([&] { return !served().empty(); }, 5000)) << "the program never asked";
    ASSERT_TRUE(waitForTooltip(*program, "+5.3 \u00B0C  " + served().front().tooltipTime()));
    EXPECT_TRUE(endProgram(*program)) << "SIGTERM ends the program, which saves what it can";
    struct stat st {};
    ASSERT_EQ(lstat(settings.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat(registry.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}
