// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stores/Paths.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace cv::platform;

namespace {

// Restores an environment variable when the test ends.
class ScopedEnv {
public:
    // A null value unsets the variable. The old value is copied before the change, since the
    // pointer from getenv may not outlive it. The name is kept as a bare pointer, so it must live
    // as long as the object, as a literal does.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        // A variable that was not set is removed again, which is not the same as leaving it empty.
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

} // namespace

TEST(Paths, TheProgramFolderComesFromTheOverrideThenTheEnvironmentThenTheExecutable) {
    {
        ScopedEnv env("CALORVANE_PROGRAM_DIR", nullptr);
        char buf[4096];
        const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        ASSERT_GT(n, 0);
        // readlink adds no terminating zero, so the length it returned must bound the string.
        std::string exe(buf, static_cast<size_t>(n));
        EXPECT_EQ(programDir(), exe.substr(0, exe.rfind('/')));
    }
    {
        ScopedEnv env("CALORVANE_PROGRAM_DIR", "/opt/calorvane/");
        EXPECT_EQ(programDir(), "/opt/calorvane");
        setProgramDirOverride("/");
        EXPECT_EQ(programDir(), "/");
        // An empty override clears it and the environment counts again. Without this the "/" would
        // last for the whole process and reach later tests.
        setProgramDirOverride("");
        EXPECT_EQ(programDir(), "/opt/calorvane");
    }
}

TEST(Paths, TheStoresLiveUnderTheConfigFolder) {
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/xdg/");
        EXPECT_EQ(configDir(), "/tmp/xdg/Calorvane");
    }
    {
        // A relative value is passed over as if unset, and the folder under HOME is used.
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/not/used");
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(configDir(), "/home/someone/.config/Calorvane");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        // A home of "/" must not lead to a doubled slash.
        ScopedEnv home("HOME", "/");
        EXPECT_EQ(configDir(), "/.config/Calorvane");
    }
}
