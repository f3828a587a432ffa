// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/eventloop/MessageWindowWin32.h"

#include <map>

namespace cv::platform::win32 {

namespace {

// Gives each thread one message-only window and a table from message number to handler, through
// which notifications reach the event loops. dispatchMessages empties the thread's queue, and
// windowProc looks each number up in the table and runs its handler. The state is thread_local, so
// a handler must be added, dispatched and removed on the same thread. The text conversions at the
// end stand apart from this.
struct ThreadWindow {
    HWND hwnd = nullptr;
    std::map<UINT, MessageHandler> handlers;
    UINT nextMessage = WM_APP + 1;
    int selected = 0;
    int handled = 0;
    ~ThreadWindow() {
        if (hwnd) DestroyWindow(hwnd);
    }
};

thread_local ThreadWindow tWindow;

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg > WM_APP) {
        const auto it = tWindow.handlers.find(msg);
        if (it != tWindow.handlers.end()) {
            ++tWindow.handled;
            MessageHandler h = it->second; // the handler may remove itself
            if (h) h(wp, lp);
            return 0;
        }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

const wchar_t* windowClass() {
    // The class is registered once for the process, at first use, while each thread makes its own
    // window of it.
    static const wchar_t* name = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = windowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"CalorvaneMessageWindow";
        RegisterClassExW(&wc);
        return L"CalorvaneMessageWindow";
    }();
    return name;
}

} // namespace

HWND messageWindow() {
    if (!tWindow.hwnd)
        tWindow.hwnd = CreateWindowExW(0, windowClass(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    return tWindow.hwnd;
}

UINT addMessageHandler(MessageHandler handler) {
    messageWindow();
    if (tWindow.nextMessage >= 0xBFFF) return 0;
    // Numbers only rise, from 0x8001 to 0xBFFE, so a message still queued for a removed handler
    // cannot reach a later one.
    const UINT msg = tWindow.nextMessage++;
    tWindow.handlers.emplace(msg, std::move(handler));
    return msg;
}

void removeMessageHandler(UINT message) {
    tWindow.handlers.erase(message);
}

int dispatchMessages() {
    // handled is a running total, so a handler that dispatches messages itself has those counted
    // in the outer result too.
    const int before = tWindow.handled;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return tWindow.handled - before;
}

bool waitForMessage(int timeoutMs) {
    // MWMO_INPUTAVAILABLE also ends the wait for messages that were seen earlier but are still
    // queued; without it the thread could sleep beside them.
    const DWORD r = MsgWaitForMultipleObjectsEx(0, nullptr, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs),
                                                QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    return r == WAIT_OBJECT_0;
}

bool socketsSelected() {
    return tWindow.selected > 0;
}

void countSelectedSocket(int delta) {
    tWindow.selected += delta;
}

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    // The first call only measures, the second fills the string. The two UTF-8 bytes of "é" give n
    // = 1; no terminator is counted, as the length is passed.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace cv::platform::win32
