#pragma once

#include <string>
#include <vector>

namespace cv {

struct SkinEntry {
    std::string File; // "Path\picture", relative to SkinDir, with a backslash
    std::string Code; // four digits: folder section and picture key, two each
};

using SkinCatalog = std::vector<SkinEntry>;

} // namespace cv
