// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace cv::platform {

// Hands the free memory the C library keeps inside its heap back to the
// system: the pages a redraw's temporary pictures used stay counted as the
// program's own until then. Where the C library has no such call it does
// nothing. Costs a walk over the free blocks; meant for after a burst of work.
void releaseFreeMemory();

} // namespace cv::platform
