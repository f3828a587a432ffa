// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace cv::platform {

// The folder of the running program, as a real path without a trailing
// separator (except the root "/" itself). In order of precedence: the folder
// set with setProgramDirOverride, the environment variable
// CALORVANE_PROGRAM_DIR when it is set and not empty, and the folder of
// /proc/self/exe.
std::string programDir();
// Tests point the program folder elsewhere; an empty text removes the override.
void setProgramDirOverride(std::string_view dir);

// The folder of the per-user stores: $XDG_CONFIG_HOME/Calorvane when the
// variable holds an absolute path, otherwise ~/.config/Calorvane (HOME, or the
// password database when HOME is unset). Read anew on each call, so a test can
// move it. No trailing separator.
std::string configDir();

// Why the program's files in `folder` may be neither read nor written ("belongs
// to another user (uid N)"), or "" when they may: the folder, followed through symbolic links, must belong to
// the user the program runs as. A link into a folder another user owns would
// otherwise have the program read that user's settings and rewrite them. A
// folder that is not there yet is fine (the first save makes it, the user's).
std::string foreignFolderProblem(const std::string& folder);

} // namespace cv::platform
