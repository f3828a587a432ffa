// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cv {

struct SkinEntry {
    std::string File; // "Path\picture", relative to SkinDir, with a backslash
    std::string Code; // four digits: folder section and picture key, two each
};

using SkinCatalog = std::vector<SkinEntry>;

class INI_Class;

// Reads the catalogue from the file at iniPath: folder sections "Dir0".."Dir40"
// up to the first one whose "Path" is empty or missing, and in each folder the
// keys "Pic1".."Pic80" up to the first empty or missing one. A picture value is
// "file|anything"; only the text before the first "|" is used. The entries come
// folder by folder, in picture order, duplicates kept. A missing file gives an
// empty catalogue. Never throws.
SkinCatalog ReadSkinCatalog(const INI_Class& ini, std::string_view iniPath);

} // namespace cv
