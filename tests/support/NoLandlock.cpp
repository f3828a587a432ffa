// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/NoLandlock.h"

#include <cstddef>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace cv::test {

// Builds a small seccomp program that compares each system call's number with a list and answers a
// match with an error code instead of running it. refuseLandlock hands refuseSystemCalls the three
// Landlock numbers. The filter cannot be taken off again, and binds the calling thread and
// whatever it starts later.
bool refuseSystemCalls(const std::vector<long>& numbers, int err) {
#if defined(__x86_64__)
    constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "refuseSystemCalls: add this architecture's AUDIT_ARCH value"
#endif
    const unsigned ret = SECCOMP_RET_ERRNO | (static_cast<unsigned>(err) & SECCOMP_RET_DATA);
    std::vector<sock_filter> code = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    // Each refused number jumps over the rest and the "allow" to the error.
    const size_t n = numbers.size();
    // With three numbers, the first jumps 3 ahead, over two comparisons and the allow, and the
    // last jumps 1. The distance is one byte, so at most 255 numbers fit.
    for (size_t i = 0; i < n; ++i)
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(numbers[i]),
                                static_cast<unsigned char>(n - i), 0));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, ret));
    sock_fprog prog{static_cast<unsigned short>(code.size()), code.data()};
    // Without no-new-privileges the kernel refuses a filter from an unprivileged process, so it is
    // set first.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

bool refuseLandlock(int err) {
    return refuseSystemCalls({__NR_landlock_create_ruleset, __NR_landlock_add_rule, __NR_landlock_restrict_self}, err);
}

} // namespace cv::test
