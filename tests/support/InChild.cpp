// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/InChild.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs test code in another process and brings its outcome back as text, empty for success.
// inChild forks and talks over two pipes, so the body starts with the parent's memory as it was at
// the fork. runCurrentTestAlone starts the executable anew instead, and judges the test by its
// exit status and printed output.
extern char** environ;

namespace cv::test {

std::string inChild(const std::function<std::string(int fromParent, int toParent)>& body,
                    const std::function<void(int toChild, int fromChild)>& parent) {
    int up[2], down[2];
    if (pipe(up) != 0) return "pipe failed";
    if (pipe(down) != 0) {
        close(up[0]);
        close(up[1]);
        return "pipe failed";
    }
    const pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        close(up[0]);
        close(down[1]);
        std::string result = body(down[0], up[1]);
        if (result.empty()) result = "ok";
        (void)!write(up[1], result.data(), result.size());
        // _exit skips the exit handlers and stdio buffers that the fork copied from the test
        // process.
        _exit(0);
    }
    // While the parent held this write end open, its read loop below would never see the end of
    // the data.
    close(up[1]);
    close(down[0]);
    if (parent) parent(down[1], up[0]);
    close(down[1]);
    std::string out;
    char buf[512];
    // Reading comes before waitpid, since a child with more text than the pipe holds would block
    // in write and never exit.
    for (ssize_t n; (n = read(up[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    close(up[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return "the child died: " + out;
    return out == "ok" ? "" : out;
}

std::string runCurrentTestAlone() {
    if (std::getenv("CALORVANE_TEST_ALONE")) return "this test already runs alone in its process";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    char out[] = "/tmp/calorvane-alone-XXXXXX";
    const int fd = mkstemp(out);
    if (fd < 0) return "no temporary file for the output";
    unlink(out);
    std::vector<std::string> env{"CALORVANE_TEST_ALONE=1"};
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char*> envp;
    // The pointers are taken only after env is full, because growing the vector can move the
    // strings.
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::vector<char*> argv{self.data(), const_cast<char*>(filter.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_adddup2(&actions, fd, 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        close(fd);
        return "the test program could not be started again";
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::string text;
    char buf[4096];
    // The child's output shares this descriptor's file offset, which its writes have moved to the
    // end.
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(fd);
    // A filter that matches no test can also exit with 0, so the summary must name one passed
    // test.
    const bool ran = text.find("[  PASSED  ] 1 test.") != std::string::npos;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && ran) return "";
    return text.empty() ? "the test's fresh process printed nothing" : text;
}

} // namespace cv::test
