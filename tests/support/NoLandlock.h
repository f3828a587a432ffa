// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace cv::test {

// Makes this process (and whatever it runs after) look like a system without
// file-system confinement: a seccomp filter answers the kernel's Landlock
// calls with the error `err` (ENOSYS: no Landlock in the kernel; EOPNOTSUPP:
// turned off; EPERM: a service manager's filter). Everything else passes.
// Sets no-new-privileges, as the kernel asks. False when the filter could not
// be installed.
bool refuseLandlock(int err);

} // namespace cv::test
