// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Windows only. The hidden window of a thread, to which the system and our
// own workers post what the loop is to handle: the socket notifications of
// WSAAsyncSelect, the answers of host look-ups, posted calls and timers of the
// message loop. Every loop of that thread (Win32EventLoop, and
// VirtualEventLoop in the tests) dispatches its messages.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace cv::platform::win32 {

using MessageHandler = std::function<void(WPARAM, LPARAM)>;

// The calling thread's message-only window, made at the first call.
HWND messageWindow();

// Gives a message number of its own (WM_APP and up) to a handler, which runs
// on the window's thread for each such message; 0 when none is left.
UINT addMessageHandler(MessageHandler handler);
void removeMessageHandler(UINT message);

// Dispatches every message waiting for the calling thread; returns how many
// of ours were handled.
int dispatchMessages();
// Waits at most timeoutMs for a message to arrive for the calling thread
// (0 only looks); true when one waits.
bool waitForMessage(int timeoutMs);

// Whether some socket is selected for notifications to this thread's window,
// so that a loop with nothing else to watch still has something to wait for.
bool socketsSelected();
void countSelectedSocket(int delta);

// UTF-8 to UTF-16 and back, for the wide system calls.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

} // namespace cv::platform::win32
