// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace cv::test {

// The Windows tests' HKEY_CURRENT_USER: redirected for the process to a fresh
// key of its own (as each ScopedConfigHome does again for its lifetime), and
// put back, with every such key removed, at the end.
void redirectUserRegistry();
void restoreUserRegistry();

} // namespace cv::test
