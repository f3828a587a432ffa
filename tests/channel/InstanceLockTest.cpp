// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/processes/InstanceLock.h"
#include "support/TestEnv.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace cv::test {
namespace {

using platform::InstanceLock;

// A runtime folder of its own, so that no other test's lock is met.
class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An unset variable leaves previous_ empty, which TearDown takes as the sign to remove the
        // variable rather than restore it.
        if (const char* p = std::getenv("XDG_RUNTIME_DIR")) previous_ = p;
        chmod(dir_.path().c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    }
    void TearDown() override {
        if (previous_.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", previous_.c_str(), 1);
    }
    std::string lockFile() const { return dir_.path() + "/calorvane/instance.lock"; }

    TempDir dir_;
    std::string previous_;
};

TEST_F(InstanceLockTest, OneHolderAtATimeAndTheLockGoesWithItsHolder) {
    // Both objects live in one process, so the lock must also conflict there; POSIX record locks
    // taken with fcntl would let the second one in.
    InstanceLock first, second;
    ASSERT_EQ(first.acquire(), InstanceLock::State::Acquired);
    EXPECT_EQ(second.acquire(), InstanceLock::State::HeldByOther);
    EXPECT_FALSE(second.holderHandle()) << "nothing published yet";
    ASSERT_TRUE(first.publish(1234500));
    EXPECT_EQ(second.holderHandle(), 1234500);
    first.release(); // as the kernel does for a killed holder
    EXPECT_EQ(second.acquire(), InstanceLock::State::Acquired);
    EXPECT_FALSE(second.holderHandle()) << "the old holder's handle is void";
}

TEST_F(InstanceLockTest, APublishedHandleThatIsNoNumberIsNotUsed) {
    InstanceLock holder, other;
    ASSERT_EQ(holder.acquire(), InstanceLock::State::Acquired);
    ASSERT_EQ(other.acquire(), InstanceLock::State::HeldByOther);
    // In order: nothing, a number without its closing newline, letters, a negative, zero, a number
    // above the 32-bit maximum of 2147483647, and a number with more text after it.
    for (const char* text : {"", "12", "abc\n", "-5\n", "0\n", "99999999999\n", "12 3\n"}) {
        SCOPED_TRACE(text);
        // The temporary stream closes at the end of the statement, so the text is on file before
        // holderHandle reads it. Truncating rewrites the same file, the one the holder has locked.
        std::ofstream(lockFile(), std::ios::trunc) << text;
        EXPECT_FALSE(other.holderHandle());
    }
}

TEST_F(InstanceLockTest, AFolderOpenToOthersIsNotUsedAndTheStartGoesOn) {
    mkdir((dir_.path() + "/calorvane").c_str(), 0777);
    // The umask takes bits away from the mode given to mkdir (0777 under 022 becomes 0755); chmod
    // sets it exactly.
    chmod((dir_.path() + "/calorvane").c_str(), 0777);
    InstanceLock lock;
    std::string why;
    EXPECT_EQ(lock.acquire(&why), InstanceLock::State::Unavailable);
    EXPECT_NE(why.find("open to other users"), std::string::npos) << why;
}

} // namespace
} // namespace cv::test
