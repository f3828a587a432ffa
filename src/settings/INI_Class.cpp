// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/INI_Class.h"

#include "platform/stores/PrivateProfile.h"

namespace cv {

// Reads and writes go straight to the platform's profile-string functions. The read swaps its last
// two arguments, because the platform function takes the default before the file.
std::string INI_Class::ReadINIKey(std::string_view section, std::string_view key, std::string_view file,
                                  std::string_view def) const {
    return platform::readProfileString(section, key, def, file, 255);
}

bool INI_Class::WriteInIKey(std::string_view section, std::string_view key, std::string_view value,
                            std::string_view file) const {
    return platform::writeProfileString(section, key, value, file);
}

} // namespace cv
