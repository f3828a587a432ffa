// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stores/Files.h"
#include "platform/stores/FilesBackend.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace cv::platform {

namespace {


std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool makeFolders(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const std::string parent = folderOf(folder);
    if (parent != folder && !makeFolders(parent)) return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}


// Removes the temporary files in the folder whose writer is gone: of the file
// `name` only, or of every file when `name` is empty.
void removeStaleTemps(const std::string& folder, const std::string& name) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    const std::string prefix = name + detail::kTempMarker;
    while (dirent* e = readdir(dir)) {
        const std::string entry = e->d_name;
        if (!name.empty() && entry.compare(0, prefix.size(), prefix) != 0) continue;
        const long pid = detail::writerOfTemporary(entry);
        if (pid <= 0 || pid == getpid()) continue;
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) unlinkat(dirfd(dir), entry.c_str(), 0);
    }
    closedir(dir);
}

uint64_t gFilesRead = 0;
std::atomic<uint64_t> gFilesWritten{0};

FileIdentity identityOf(const struct stat& st) {
    FileIdentity id;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.size = static_cast<int64_t>(st.st_size);
    id.mtimeNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    id.ctimeNs = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Says on stderr why a file is not read, and gives the refusal.
FileRead& refuse(FileRead& r, ReadStatus status, const std::string& path, mode_t mode, int error = 0,
                 int64_t cap = 0) {
    r.status = status;
    r.bytes.clear();
    switch (status) {
    case ReadStatus::NotRegular:
        std::fprintf(stderr, "calorvane: %s is %s, not a file; it reads as absent\n", path.c_str(), kindOf(mode));
        break;
    case ReadStatus::TooLarge:
        std::fprintf(stderr, "calorvane: %s is larger than %lld bytes; it reads as absent\n", path.c_str(),
                     static_cast<long long>(cap));
        break;
    default:
        std::fprintf(stderr, "calorvane: %s cannot be read (%s); it reads as absent\n", path.c_str(),
                     std::strerror(error));
        break;
    }
    return r;
}

} // namespace

std::string nativePath(std::string_view catalogueText) {
    std::string out(catalogueText);
#ifndef _WIN32
    for (char& c : out)
        if (c == '\\') c = '/';
#endif
    return out;
}

bool fileExists(std::string_view path) {
    struct stat st {};
    const std::string p = nativePath(path);
    return !p.empty() && stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

FileIdentity fileIdentity(std::string_view path) {
    struct stat st {};
    const std::string p = nativePath(path);
    if (p.empty()) return FileIdentity{ENOENT};
    if (stat(p.c_str(), &st) != 0) return FileIdentity{errno ? errno : EIO};
    return identityOf(st);
}

namespace {

// Opens the file at the native path for reading, as readFile describes: the
// descriptor, or -1 with `r` telling why (absent, or refused and said).
int openToRead(const std::string& p, int64_t maxBytes, FileRead& r, struct stat& st) {
    if (p.empty() || stat(p.c_str(), &st) != 0) {
        r.identity = FileIdentity{p.empty() ? ENOENT : errno};
        if (r.identity.error == ENOENT || r.identity.error == ENOTDIR) return -1;
    } else {
        r.identity = identityOf(st);
        // What is not a regular file is refused before it is opened, since
        // opening some devices does something; the descriptor is checked again
        // below, for a file swapped in between.
        if (!S_ISREG(st.st_mode)) {
            refuse(r, ReadStatus::NotRegular, p, st.st_mode);
            return -1;
        }
    }
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR) refuse(r, ReadStatus::Unreadable, p, 0, error);
        return -1;
    }
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        refuse(r, ReadStatus::Unreadable, p, 0, error);
        return -1;
    }
    r.identity = identityOf(st);
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        refuse(r, ReadStatus::NotRegular, p, st.st_mode);
        return -1;
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        refuse(r, ReadStatus::TooLarge, p, 0, 0, maxBytes);
        return -1;
    }
    return fd;
}

} // namespace

FileRead detail::readBlocks(std::string_view path, int64_t maxBytes, const std::function<void(int64_t)>& start,
                    const std::function<void(std::string_view)>& piece) {
    FileRead r;
    const std::string p = nativePath(path);
    struct stat st {};
    const int fd = openToRead(p, maxBytes, r, st);
    if (fd < 0) return r;
    if (start) start(st.st_size);
    std::string buffer(static_cast<size_t>(std::clamp<int64_t>(st.st_size + 1, 4096, 1 << 20)), '\0');
    int64_t have = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return refuse(r, ReadStatus::Unreadable, p, 0, error);
        }
        if (n == 0) break;
        have += n;
        // A file that grows past the cap while it is read is refused too.
        if (have > maxBytes) {
            ::close(fd);
            return refuse(r, ReadStatus::TooLarge, p, 0, 0, maxBytes);
        }
        piece(std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
    ::close(fd);
    ++gFilesRead;
    r.status = ReadStatus::Ok;
    r.settled = isSettled(r.identity);
    return r;
}


bool isSettled(const FileIdentity& identity) {
    // File times come from this coarse clock: any change after this moment
    // gets a later time than the file's times now, unless they already lie
    // in the current tick; only then could the content change unseen.
    timespec now {};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    const int64_t nowNs = int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
    return identity.error == 0 && std::max(identity.mtimeNs, identity.ctimeNs) < nowNs;
}

uint64_t filesRead() {
    return gFilesRead;
}

uint64_t filesWritten() {
    return gFilesWritten.load();
}


void removeLeftoverTemporaries(std::string_view folder) {
    const std::string native = nativePath(folder);
    if (!native.empty()) removeStaleTemps(native, "");
}


bool writeFileAtomicallyFrom(std::string_view path, const std::function<bool(const ByteSink&)>& produce,
                             unsigned mode, FileIdentity* written, Durability durability) {
    const std::string target = nativePath(path);
    if (target.empty() || target.back() == '/') return false;
    const std::string folder = folderOf(target);
    if (!makeFolders(folder)) return false;
    const std::string name =
        target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
    removeStaleTemps(folder, name);

    struct stat old {};
    const bool existed = stat(target.c_str(), &old) == 0;
    // Only a file is replaced: a folder, a FIFO or a device in its place (or a
    // link to one) is left alone.
    if (existed && !S_ISREG(old.st_mode)) return false;

    std::string tmpl = target + detail::kTempMarker + std::to_string(getpid()) + "-XXXXXX";
    const int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const mode_t wanted = existed ? (old.st_mode & 07777) : static_cast<mode_t>(mode);
    detail::BlockedWriter out([fd](std::string_view piece) { return writeAll(fd, piece); });
    bool ok = fchmod(fd, wanted) == 0 && produce(out.sink()) && out.finish() && fsync(fd) == 0;
    ok = ok && rename(tmpl.c_str(), target.c_str()) == 0;
    // The identity is taken after the rename, which changes the file's change
    // time.
    struct stat made {};
    const bool known = ok && fstat(fd, &made) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        // A failed close after the rename leaves the new file in place, and the
        // caller is told its content may not have reached the disk.
        unlink(tmpl.c_str());
        return false;
    }
    if (written) *written = known ? identityOf(made) : FileIdentity{EIO};
    ++gFilesWritten;
    // Flushing the folder makes the rename itself survive a power cut. Without
    // it the new file is still whole on disk (flushed above), but the folder
    // may come back from a power cut naming the previous file, itself whole:
    // the file's flush is what keeps a torn file away, the folder's only what
    // makes this one replacement last.
    if (durability != Durability::Full) return true;
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace cv::platform
