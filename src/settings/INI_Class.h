// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace cv {

// The INI reader of the skin catalogue file. One instance lives from the first
// start-up step to the first shutdown step; it holds no state, so copies and
// fresh instances behave the same. File paths may be given in catalogue form
// (backslashes) or native form. Nothing here throws.
class INI_Class {
public:
    // The value of key in section of the file, or def when the file, the
    // section or the key is absent; an empty value stays empty. Values come
    // through a 255-character buffer, so a longer value reads as its first 254
    // characters. Names are matched without letter case; the file is in code
    // page 1251 and the result is UTF-8.
    std::string ReadINIKey(std::string_view section, std::string_view key, std::string_view file,
                           std::string_view def) const;

    // Writes key=value into section of the file, creating the file and the
    // section as needed (note the file comes last here). A write that would
    // break the file's lines (a line break in a name or the value) or that the
    // file system refuses is dropped, leaving the file as it was; the result
    // says whether it was written.
    bool WriteInIKey(std::string_view section, std::string_view key, std::string_view value,
                     std::string_view file) const;
};

} // namespace cv
