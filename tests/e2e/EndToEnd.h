// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "e2e/Child.h"
#include "support/Pixels.h"
#include "support/TestEnv.h"

#include <QImage>
#include <QRect>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cv::e2e {

// One served reading as the reference server logged it: "dd.mm.yyyy hh:nn:ss T".
struct Served {
    std::string date; // dd.mm.yyyy
    std::string time; // hh:nn:ss
    std::string temper;
    // The time as the tooltip writes it: "d.mm.yyyy в hh:nn".
    std::string tooltipTime() const;
};

// The fixture of the end-to-end tests: the real program, the real reference
// server on a loopback address of its own and, for the X tests, a private
// Xvfb. Every run gets fresh settings and runtime folders (mode 0700) that
// later runs of the same test share, as a user's would.
class EndToEnd : public ::testing::Test {
protected:
    EndToEnd();
    ~EndToEnd() override;

    // Starts the reference server with `args` on a free 127.x.y.z address at
    // the protocol's port; the program is pointed there by CALORVANE_ENDPOINTS.
    ::testing::AssertionResult startServer(const std::vector<std::string>& args);
    void stopServer();
    // The reading replies the server has logged so far.
    std::vector<Served> served() const;
    // How many requests of each kind the server has logged.
    int temperatureRequests(const std::string& tag) const;
    int versionRequests() const;

    // Starts a private X server. Missing (the test skips) when Xvfb or
    // ImageMagick's import is not installed; Failed when Xvfb does not come up.
    enum class XStart { Up, Missing, Failed };
    XStart startX(std::string& why);
    // Ends the private X server, as a display that goes away would.
    void stopX();
    // Starts the program (by default the build's), printing its tooltips, on
    // the X server when one was started with onX, else on the offscreen platform.
    // `args` follow the program's path; `keepFds` as for Child::start.
    std::unique_ptr<Child> startProgram(bool onX, const std::string& program = CV_PROGRAM_PATH,
                                        const std::vector<std::string>& args = {},
                                        const std::vector<std::pair<int, int>>& keepFds = {});
    // Waits for a printed tooltip line equal to `expected`; returns the lines seen.
    ::testing::AssertionResult waitForTooltip(Child& program, const std::string& expected, int ms = 8000);
    // The tooltip lines the program has printed so far.
    static std::vector<std::string> tooltips(const Child& program);
    // Ends the program as a user's session end would (SIGTERM) and checks it
    // exits normally.
    ::testing::AssertionResult endProgram(Child& program);

    // The settings store of these runs, read and written through the
    // program's own store code.
    void saveSetting(const std::string& key, const std::string& value);
    std::optional<std::string> setting(const std::string& key);
    std::optional<std::string> cachedValue(const std::string& name);

    // A screenshot of the whole X screen; a null image when it cannot be taken.
    QImage screenshot();

    // Set in every program started after, over the variables above (an empty
    // value unsets one as far as the program is concerned): a session bus (at
    // first an address that refuses: no bus), a scale factor.
    Env extraEnv;

    test::TempDir work;
    std::string configDir;
    std::string runtimeDir;
    std::string address;
    std::string display;

private:
    std::unique_ptr<Child> server_;
    std::unique_ptr<Xvfb> x_;
    std::string previousConfig_;
    int runs_ = 0;
};

// True on the CI machine (CI=true), where a desktop test never skips: a tool
// that is missing fails it.
bool inCi();

// Skips the test where Xvfb is not installed (fails it in CI); fails it where
// Xvfb is there but does not start.
#define START_X_OR_SKIP()                                                                                    \
    do {                                                                                                     \
        std::string why;                                                                                     \
        const auto started = startX(why);                                                                    \
        if (started == XStart::Missing) {                                                                    \
            if (::cv::e2e::inCi()) FAIL() << why;                                                            \
            GTEST_SKIP() << why;                                                                             \
        }                                                                                                    \
        ASSERT_EQ(started, XStart::Up) << why;                                                               \
    } while (0)

// Pixel classes of the shipped first skin as it shows on an X server without
// a compositor: per-pixel alpha is not blended there, so transparent parts are
// the black root window and the face shows its premultiplied colours.
bool isSkinBlue(QRgb c);
bool isTextWhite(QRgb c);
bool isSignRed(QRgb c);
using cv::test::countPixels;

} // namespace cv::e2e
