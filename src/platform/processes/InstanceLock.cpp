// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/processes/InstanceLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cv::platform {

// Keeps a lock on a file in the user's channel folder and uses the same file to pass on the
// holder's handle. After acquire succeeds the holder calls publish; a process told HeldByOther
// reads the number with holderHandle. The lock lasts as long as fd_ stays open.
InstanceLock::~InstanceLock() { release(); }

void InstanceLock::release() {
    if (fd_ >= 0) {
        ::close(fd_); // closing the last descriptor drops the lock
        fd_ = -1;
    }
}

InstanceLock::State InstanceLock::acquire(std::string* error) {
    if (fd_ >= 0)
        return State::Acquired;
    const std::string dir = TextChannel::folder(error);
    if (dir.empty())
        return State::Unavailable;
    // Set before the lock is tried, because holderHandle needs the path after HeldByOther.
    path_ = dir + "/instance.lock";
    // O_NOFOLLOW: the folder is ours and private, but a link in it is never followed.
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = "cannot open " + path_ + ": " + std::strerror(errno);
        return State::Unavailable;
    }
    struct stat st {};
    // Checks the opened descriptor, not the path, so the file examined is the very one that gets
    // locked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        if (error)
            *error = path_ + " is not a plain file of this user";
        return State::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close may change errno.
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK)
            return State::HeldByOther;
        if (error)
            *error = "cannot lock " + path_ + ": " + std::strerror(e);
        return State::Unavailable;
    }
    fd_ = fd;
    // Whatever an earlier holder published is void now.
    if (::ftruncate(fd_, 0) != 0) {
    }
    return State::Acquired;
}

bool InstanceLock::publish(ChannelHandle handle) {
    if (fd_ < 0)
        return false;
    // The newline marks the end of the number; a reader that comes between the truncation and the
    // write finds none and gets nullopt.
    const std::string text = std::to_string(handle) + "\n";
    return ::ftruncate(fd_, 0) == 0 &&
           ::pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

std::optional<ChannelHandle> InstanceLock::holderHandle() const {
    if (path_.empty())
        return std::nullopt;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    char buf[32] = {};
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 1 || buf[n - 1] != '\n')
        return std::nullopt; // not yet written in full
    long v = 0;
    for (ssize_t i = 0; i < n - 1; ++i) {
        // Stops an overlong number early; the exact upper limit is tested after the loop. "42" and
        // a newline give n = 3, two digits read and v = 42.
        if (buf[i] < '0' || buf[i] > '9' || v > 0x7fffffffL / 10)
            return std::nullopt;
        v = v * 10 + (buf[i] - '0');
    }
    if (v <= 0 || v > 0x7fffffffL)
        return std::nullopt;
    return static_cast<ChannelHandle>(v);
}

} // namespace cv::platform
