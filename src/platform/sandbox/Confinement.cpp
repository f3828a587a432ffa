// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sandbox/Confinement.h"

#if defined(__linux__)

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Rights of later interface versions that older system headers do not name yet;
// their values are fixed by the kernel's interface.
#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif

#if defined(__SANITIZE_ADDRESS__)
#define CV_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CV_LEAK_CHECKED 1
#endif
#endif
#ifndef CV_LEAK_CHECKED
#define CV_LEAK_CHECKED 0
#endif

namespace cv::platform {

namespace {

long createRuleset(const landlock_ruleset_attr* attr, size_t size, uint32_t flags) {
    return syscall(__NR_landlock_create_ruleset, attr, size, flags);
}
long addRule(int ruleset, landlock_path_beneath_attr* rule) {
    return syscall(__NR_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, rule, 0);
}
long restrictSelf(int ruleset) {
    return syscall(__NR_landlock_restrict_self, ruleset, 0);
}

// Every file-system right the kernel's version knows: all of them are denied
// except where a rule grants them.
uint64_t handledRights(int abi) {
    uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1; // version 1: execute .. make symlink
    if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
    if (abi >= 5) rights |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
    return rights;
}

// The rights a file (rather than a folder) can carry.
constexpr uint64_t kFileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                 LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_TRUNCATE |
                                 LANDLOCK_ACCESS_FS_IOCTL_DEV;

uint64_t ruleRights(unsigned access) {
    uint64_t r = 0;
    if (access & ReadFiles) r |= LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
    if (access & ExecuteFiles) r |= LANDLOCK_ACCESS_FS_EXECUTE;
    if (access & WriteFiles) r |= LANDLOCK_ACCESS_FS_WRITE_FILE;
    return r;
}

std::string errnoText(const char* what, int e) {
    return std::string(what) + ": " + std::strerror(e);
}

} // namespace

int confinementVersion(std::string* why) {
    const long v = createRuleset(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (v >= 1) return static_cast<int>(v);
    const int e = errno;
    if (why) {
        if (e == ENOSYS)
            *why = "this kernel has no Landlock (ENOSYS)";
        else if (e == EOPNOTSUPP)
            *why = "Landlock is turned off in this kernel (EOPNOTSUPP)";
        else
            *why = errnoText("Landlock is refused here (a system-call filter?)", e);
    }
    return 0;
}

Confinement confineFiles(const std::vector<FileRule>& rules) {
    Confinement c;
    c.abi = confinementVersion(&c.error);
    if (c.abi == 0) return c;
    // The kernel takes a self-imposed confinement only from a process that
    // can gain no privileges.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        c.error = errnoText("prctl(PR_SET_NO_NEW_PRIVS)", errno);
        c.abi = 0;
        return c;
    }
    const uint64_t handled = handledRights(c.abi);

    landlock_ruleset_attr attr{};
    attr.handled_access_fs = handled;
    const int ruleset = static_cast<int>(createRuleset(&attr, sizeof attr, 0));
    if (ruleset < 0) {
        c.error = errnoText("landlock_create_ruleset", errno);
        c.abi = 0;
        return c;
    }
    std::vector<FileRule> all = rules;
#if CV_LEAK_CHECKED
    // A build with the address sanitizer checks for leaks at exit by reading
    // the process's own tables under /proc; it needs nothing else.
    all.push_back({"/proc", ReadFiles});
#endif
    for (const FileRule& rule : all) {
        const int fd = ::open(rule.path.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0) {
            c.missing.push_back(rule.path);
            continue;
        }
        struct stat st {};
        uint64_t rights = ruleRights(rule.access) & handled;
        if (::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) rights &= kFileRights;
        landlock_path_beneath_attr beneath{};
        beneath.allowed_access = rights;
        beneath.parent_fd = fd;
        const long r = rights ? addRule(ruleset, &beneath) : 0;
        const int e = errno;
        ::close(fd);
        if (r != 0) {
            c.error = errnoText(("landlock_add_rule " + rule.path).c_str(), e);
            ::close(ruleset);
            c.abi = 0;
            return c;
        }
    }
    if (restrictSelf(ruleset) != 0) {
        c.error = errnoText("landlock_restrict_self", errno);
    } else {
        c.confined = true;
    }
    ::close(ruleset);
    if (!c.confined) c.abi = 0;
    return c;
}

} // namespace cv::platform

#else // not Linux: no file-system confinement of a process by itself

namespace cv::platform {

int confinementVersion(std::string* why) {
    if (why) *why = "file-system confinement is not available on this system";
    return 0;
}

Confinement confineFiles(const std::vector<FileRule>&) {
    Confinement c;
    confinementVersion(&c.error);
    return c;
}

} // namespace cv::platform

#endif

namespace cv::platform {

std::string describeRules(const std::vector<FileRule>& rules) {
    std::string out;
    for (const FileRule& r : rules) {
        std::string what;
        for (auto [bit, word] :
             {std::pair{ReadFiles, "read"}, {ExecuteFiles, "execute"}, {WriteFiles, "write"}})
            if (r.access & bit) what += (what.empty() ? "" : "+") + std::string(word);
        out += (out.empty() ? "" : ", ") + what + " " + r.path;
    }
    return out.empty() ? "no file access" : out;
}

} // namespace cv::platform
