// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace cv {

// The 8-bit code page 1251, used wherever text crosses a boundary (network,
// stores, the options channel). Inside the program text is UTF-8.

// UTF-8 to CP1251 bytes; a character outside the code page becomes '?', and so
// does every byte of malformed UTF-8.
std::string toCp1251(std::string_view utf8);
// CP1251 bytes to UTF-8; the one unassigned byte (0x98) maps to U+FFFD.
std::string fromCp1251(std::string_view bytes);

// Character-counting helpers for UTF-8 text (the system counts characters, not bytes).
size_t utf8Length(std::string_view s);
// The first n characters.
std::string utf8Left(std::string_view s, size_t n);
// Characters [start, start+n) (0-based); clamps at the end.
std::string utf8Mid(std::string_view s, size_t start, size_t n = std::string::npos);
// The last n characters.
std::string utf8Right(std::string_view s, size_t n);

} // namespace cv
