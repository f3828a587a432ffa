// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the socket shim's backends (SocketShim.cpp over BSD sockets,
// SocketShimWin32.cpp over Winsock) share: the tests' hooks.

#include "platform/sockets/SocketShim.h"

namespace cv::platform::detail {

// The hook set with setSocketCreatedHook (empty when none).
const SocketCreatedHook& socketCreatedHook();
// Tells the send observer, if one is set, of a send and its result.
void observeSend(int s, size_t length, long result);

} // namespace cv::platform::detail
