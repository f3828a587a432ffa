// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/processes/Process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cv::platform {

namespace {

ProgramStarter& starterSlot() {
    static ProgramStarter starter;
    return starter;
}

// The program is started by a short-lived intermediate child, which exits as
// soon as the program runs. The program is then adopted by the system's reaper,
// so no zombie is left behind and no SIGCHLD handling is needed here; the
// intermediate child itself is waited for at once.
long spawnDetached(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.push_back(program);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    // Everything that allocates is prepared before the fork.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The program gets standard input, output and error only, none of our sockets.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        const int err = errno;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        errno = err;
        return -1;
    }

    const pid_t middle = fork();
    if (middle == 0) {
        close(fds[0]);
        pid_t child = -1;
        const int rc = posix_spawn(&child, program.c_str(), &actions, &attr, argv.data(), environ);
        long msg[2] = {rc == 0 ? static_cast<long>(child) : -1L, static_cast<long>(rc)};
        ssize_t ignored = write(fds[1], msg, sizeof msg);
        (void)ignored;
        _exit(0);
    }
    const int forkErr = errno;
    close(fds[1]);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (middle < 0) {
        close(fds[0]);
        errno = forkErr;
        return -1;
    }

    long msg[2] = {-1, EIO};
    size_t got = 0;
    while (got < sizeof msg) {
        const ssize_t n = read(fds[0], reinterpret_cast<char*>(msg) + got, sizeof msg - got);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (got < sizeof msg) {
        errno = EIO;
        return -1;
    }
    if (msg[0] < 0) {
        errno = static_cast<int>(msg[1]);
        return -1;
    }
    return msg[0];
}

} // namespace

long startProgram(const std::string& program, const std::vector<std::string>& args) {
    if (starterSlot()) return starterSlot()(program, args);
    return spawnDetached(program, args);
}

ProgramStarter setProgramStarter(ProgramStarter starter) {
    ProgramStarter previous = std::move(starterSlot());
    starterSlot() = std::move(starter);
    return previous;
}

} // namespace cv::platform
