// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/InChild.h"

#include <sys/wait.h>
#include <unistd.h>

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
        _exit(0);
    }
    close(up[1]);
    close(down[0]);
    if (parent) parent(down[1], up[0]);
    close(down[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(up[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    close(up[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return "the child died: " + out;
    return out == "ok" ? "" : out;
}

} // namespace cv::test
