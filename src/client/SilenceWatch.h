// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/eventloop/EventLoop.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cv::client {

class ctlTemper;

// Whether a whole round of the provider's endpoints has gone by without a
// reading, and what was asked in it, for the displays that say so. A round is
// the reply wait of every endpoint (2 s each) after the first request, and
// after each reading the next poll (its period and the tick's second of
// slack) and its round. The first reading ends the silence. The host calls
// started() once the client has sent its first request and reading() with
// every reading, before it shows that reading; `changed` is told when a
// round makes silent() true (a reading that ends it is shown by the host).
class SilenceWatch {
public:
    SilenceWatch(platform::EventLoop& loop, const ctlTemper& client, std::function<void()> changed);
    ~SilenceWatch();
    SilenceWatch(const SilenceWatch&) = delete;
    SilenceWatch& operator=(const SilenceWatch&) = delete;

    void started();
    void reading();
    bool silent() const { return silent_; }
    // The endpoints of the selected provider as asked, "address:port", in
    // their order.
    std::vector<std::string> asked() const;
    // The length of one round in milliseconds.
    int64_t roundMs() const;

private:
    void arm(int64_t afterMs);

    platform::EventLoop& loop_;
    const ctlTemper& client_;
    std::function<void()> changed_;
    platform::EventLoop::TimerId timer_ = 0;
    bool silent_ = false;
};

} // namespace cv::client
