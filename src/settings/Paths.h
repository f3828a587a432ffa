// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/ProgramState.h"

namespace cv {

// Fills the folder paths from the folder of the running program (see
// platform::programDir): AppDir is that folder with one separator appended
// unless it already ends with one (the root "/" does), IniPath is AppDir +
// "Calorvane.ini", SkinDir is AppDir + "Glyphora" + separator. Runs once at
// start-up, before any catalogue read and before the options tool starts.
void InitPaths(FolderPaths& paths);

} // namespace cv
