// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cv::platform {

// Private-profile (INI) files: "[section]" lines and "key=value" lines, with
// the bytes of the file in code page 1251 (the program's side is UTF-8).
//
// Reading: section and key names are compared without letter case (ASCII and
// the Cyrillic letters of the code page) and with surrounding blanks ignored;
// the first matching section and, in it, the first matching key win. The value
// is the text after the first "=", without surrounding blanks and without one
// pair of matching quotes around it. Lines starting with ";" are comments. The
// value comes back through a buffer of `bufferSize` characters, so at most
// bufferSize - 1 characters are returned; the default passes through the same
// buffer. An absent file, section or key gives the default; a present key with
// an empty value gives "". A damaged file never fails: whatever reads as lines
// is used. The file is parsed once and served from memory while it stays the
// same (see FileIdentity); a file that is not a regular file reads as absent.
std::string readProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                              std::string_view file, size_t bufferSize = 255);

// Writing: sets key=value in the section, replacing the first matching key line
// or adding one at the end of the section, creating the section (at the end of
// the file) and the file as needed; every other line is kept byte for byte, and
// the file's line ends (CR LF or LF) are followed. The file is replaced
// atomically. Returns false, writing nothing, when the file cannot be written
// or when a name or the value would break the file's lines (a line break in any
// of them, "=" in the key, "]" in the section, or an empty section or key), and
// when a file is there that does not read.
bool writeProfileString(std::string_view section, std::string_view key, std::string_view value,
                        std::string_view file);

} // namespace cv::platform
