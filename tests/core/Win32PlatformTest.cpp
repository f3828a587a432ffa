// SPDX-License-Identifier: GPL-3.0-or-later
// What only the Windows backends do: files through the wide file API (letters
// outside ASCII, a read-only file), the quoted command line of a started
// program.
#include "platform/processes/CommandLineWin32.h"
#include "platform/stores/Files.h"
#include "support/TestEnv.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "platform/eventloop/MessageWindowWin32.h"

namespace cv::platform {
namespace {

TEST(Win32Files, PathWithLettersOutsideAsciiWritesAndReadsBack) {
    test::TempDir dir;
    const std::string folder = dir.path() + "\\Погода — été";
    const std::string path = folder + "\\настройки.store";
    ASSERT_TRUE(writeFileAtomically(path, "A=1\r\n"));
    EXPECT_TRUE(fileExists(path));
    const FileRead r = readFile(path);
    ASSERT_EQ(r.status, ReadStatus::Ok);
    EXPECT_EQ(r.bytes, "A=1\r\n");
    // A second write replaces the file and changes its identity.
    const FileIdentity before = fileIdentity(path);
    ASSERT_TRUE(writeFileAtomically(path, "A=22\r\n"));
    EXPECT_EQ(readFile(path).bytes, "A=22\r\n");
    EXPECT_FALSE(fileIdentity(path) == before);
}

TEST(Win32Files, ReadOnlyFileIsReadButNeverReplaced) {
    test::TempDir dir;
    const std::string path = dir.path() + "\\kept.store";
    ASSERT_TRUE(writeFileAtomically(path, "old"));
    ASSERT_TRUE(SetFileAttributesW(win32::widen(path).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(readFile(path).bytes, "old");
    EXPECT_FALSE(writeFileAtomically(path, "new"));
    EXPECT_EQ(readFile(path).bytes, "old");
    // No temporary file is left beside it.
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(win32::widen(dir.path() + "\\*").c_str(), &found);
    int entries = 0;
    do {
        if (found.cFileName[0] != L'.') ++entries;
    } while (FindNextFileW(h, &found));
    FindClose(h);
    EXPECT_EQ(entries, 1);
    SetFileAttributesW(win32::widen(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Win32Files, FolderAndAbsentPathReadAsAbsent) {
    test::TempDir dir;
    EXPECT_EQ(readFile(dir.path()).status, ReadStatus::NotRegular);
    EXPECT_EQ(readFile(dir.path() + "\\missing").status, ReadStatus::Absent);
    EXPECT_FALSE(writeFileAtomically(dir.path(), "x"));
}

TEST(Win32Files, LargerThanTheCapReadsAsTooLarge) {
    test::TempDir dir;
    const std::string path = dir.path() + "\\big";
    ASSERT_TRUE(writeFileAtomically(path, std::string(100, 'x')));
    EXPECT_EQ(readFile(path, 99).status, ReadStatus::TooLarge);
    EXPECT_EQ(readFile(path, 100).status, ReadStatus::Ok);
}

// Each vector goes through the quoting and back through the system's own
// parser of command lines.
TEST(Win32CommandLine, QuotedLineParsesBackToTheSameArguments) {
    const std::vector<std::vector<std::string>> cases = {
        {"C:\\Program Files\\Calorvane\\calorvane.exe", "A=1"},
        {"prog", ""},
        {"prog", "with space", "tab\there"},
        {"prog", "quote\"inside", "\"", "\\\"", "end\\"},
        {"prog", "trailing\\\\", "C:\\path with space\\"},
        {"prog", "Погода", "a&b|c>d"},
    };
    for (const auto& argv : cases) {
        const std::wstring line = win32::widen(win32::quoteCommandLine(argv));
        int n = 0;
        LPWSTR* parsed = CommandLineToArgvW(line.c_str(), &n);
        ASSERT_NE(parsed, nullptr);
        std::vector<std::string> back;
        for (int i = 0; i < n; ++i) back.push_back(win32::narrow(parsed[i]));
        LocalFree(parsed);
        EXPECT_EQ(back, argv) << win32::quoteCommandLine(argv);
    }
}

} // namespace
} // namespace cv::platform
