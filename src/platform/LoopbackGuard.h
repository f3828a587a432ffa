#pragma once

#include "base/Variant.h"

#include <string>
#include <vector>

namespace cv::platform {

// While the guard is on, a send or a connect to an address outside 127.0.0.0/8
// is recorded here and not performed: the send reports success for the full
// length, the connect reports "in progress" and never completes. The test
// harness switches it on for every test, so no test can reach another host.
struct GuardedAttempt {
    enum Kind { Send, Connect } kind = Send;
    std::string address; // dotted IPv4
    int port = 0;
    Bytes data; // the datagram or stream bytes of a send
};

void setLoopbackGuard(bool on);
bool loopbackGuard();
std::vector<GuardedAttempt> guardedAttempts();
void clearGuardedAttempts();
// The socket shim records here what the guard held back.
void recordGuardedAttempt(GuardedAttempt attempt);

} // namespace cv::platform
