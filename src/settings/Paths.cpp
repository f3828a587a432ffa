// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Paths.h"

#include "platform/stores/Files.h"
#include "platform/stores/Paths.h"

namespace cv {

// Derives all three paths from the one program folder, settling its separator first so that the
// file and folder names can simply be appended.
void InitPaths(FolderPaths& paths) {
    std::string dir = platform::programDir();
    if (dir.empty() || dir.back() != platform::kPathSeparator) dir += platform::kPathSeparator;
    paths.AppDir = dir;
    paths.IniPath = dir + "Calorvane.ini";
    paths.SkinDir = dir + "Glyphora" + platform::kPathSeparator;
}

} // namespace cv
