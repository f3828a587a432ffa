// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace cv::test {

// Makes this process (and whatever it runs after) look like a system without
// the given system calls: a seccomp filter answers them with the error `err`
// (ENOSYS: not in the kernel; EOPNOTSUPP: turned off; EPERM: a service
// manager's filter). Everything else passes. Sets no-new-privileges, as the
// kernel asks. False when the filter could not be installed.
bool refuseSystemCalls(const std::vector<long>& numbers, int err);

// The same for the kernel's Landlock calls: a system without file-system
// confinement.
bool refuseLandlock(int err);

} // namespace cv::test
