// SPDX-License-Identifier: GPL-3.0-or-later
// no-landlock ERRNO PROGRAM [ARG...]: runs PROGRAM where the kernel's Landlock
// calls fail with ERRNO (a number), as on a kernel without them.
#include "support/NoLandlock.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: no-landlock ERRNO PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    if (!cv::test::refuseLandlock(std::atoi(argv[1]))) {
        std::perror("no-landlock: seccomp");
        return 2;
    }
    execv(argv[2], argv + 2);
    std::perror("no-landlock: exec");
    return 127;
}
