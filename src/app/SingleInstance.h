// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/processes/InstanceLock.h"
#include "platform/processes/TextChannel.h"

#include <functional>
#include <memory>
#include <string>

namespace cv::app {

// One thermometer per user. The first start takes the instance lock and
// listens on the text channel; a later start finds the lock held, asks the
// running program to come forward and ends.
class SingleInstance {
public:
    // The text a second start sends.
    static constexpr const char* kHandOverText = "HandOver";

    enum class Outcome {
        First,      // this process runs the thermometer
        HandedOver, // the running one came forward; this process ends with 0
        NoAnswer,   // another one holds the lock but did not answer; ends with 1
    };

    // Takes the lock, or hands over to its holder (waiting at most `waitMs`
    // for a holder that is still starting to publish its handle). When the
    // lock cannot be used at all, the start goes on as the first.
    Outcome claim(int waitMs = 3000);
    // The one line a second start prints.
    static std::string message(Outcome outcome);

    // The first start listens for hand-overs on `channel` (which must outlive
    // this object's use of it) and publishes its handle.
    bool listen(platform::TextChannel& channel, std::function<void()> onHandOver);

    const std::string& error() const { return error_; }

private:
    platform::InstanceLock lock_;
    std::string error_;
};

} // namespace cv::app
