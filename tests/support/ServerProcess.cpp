// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ServerProcess.h"

#include "support/Wait.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a program with its output going to files, then follows it by polling: waitListening
// searches the output file and waitExit asks whether the child has ended. pid_ is above zero only
// while a child is still to be reaped, and the destructor relies on that.
extern char** environ;

namespace cv::test {

ServerProcess::ServerProcess(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    // args is complete by now; a later insert could move the strings these pointers refer to.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

int ServerProcess::waitExit(int maxMs) {
    int result = -1;
    waitFor(
        [&] {
            int status = 0;
            if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) != pid_) return false;
            // Once reaped, the number may be given to another process, so the destructor must not
            // signal it.
            pid_ = -1;
            // A child killed by SIGKILL (9) gives 137, as a shell reports it.
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        maxMs);
    return result;
}

int ServerProcess::stop(int sig) {
    kill(pid_, sig);
    return waitExit();
}

bool ServerProcess::waitListening(int maxMs) {
    return waitFor([&] { return out().find("listening on") != std::string::npos; }, maxMs);
}

} // namespace cv::test
