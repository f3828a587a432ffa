// SPDX-License-Identifier: GPL-3.0-or-later
// Starting programs on Windows: CreateProcessW with the program's path as the
// application name (no search, no shell) and a command line quoted so that
// the C runtime's parser of the child gives back exactly the arguments given.
#include "platform/processes/Process.h"

#include "platform/eventloop/MessageWindowWin32.h"
#include "platform/processes/CommandLineWin32.h"

#include <windows.h>

#include <cerrno>

namespace cv::platform {

namespace {

ProgramStarter& starterSlot() {
    static ProgramStarter starter;
    return starter;
}

long realStart(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    std::wstring line = win32::widen(win32::quoteCommandLine(argv));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(win32::widen(program).c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &si, &pi)) {
        errno = GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
        return -1;
    }
    // Nothing waits for the child: its handles go at once, and the system
    // forgets it when it ends.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<long>(pi.dwProcessId);
}

} // namespace

long startProgram(const std::string& program, const std::vector<std::string>& args) {
    if (starterSlot()) return starterSlot()(program, args);
    return realStart(program, args);
}

ProgramStarter setProgramStarter(ProgramStarter starter) {
    ProgramStarter previous = std::move(starterSlot());
    starterSlot() = std::move(starter);
    return previous;
}

} // namespace cv::platform
