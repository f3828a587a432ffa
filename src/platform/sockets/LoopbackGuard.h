// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Variant.h"

#include <string>
#include <vector>

namespace cv::platform {

// While the guard is on, a send or a connect to an address outside 127.0.0.0/8
// is recorded here and not performed: the send reports success for the full
// length, the connect reports "in progress" and never completes. Name look-ups
// consult only numeric addresses, the local names and the hosts file (a query
// to a name server would leave the machine); a name they cannot answer is
// recorded as a Lookup and reported as not found. The test harness switches
// the guard on for every test, so no test can reach another host.
struct GuardedAttempt {
    enum Kind { Send, Connect, Lookup } kind = Send;
    std::string address; // dotted IPv4; for a Lookup the name asked for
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
