// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a long run may leak, measured in this process.

#include <cstddef>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CV_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CV_TEST_ASAN 1
#endif

#ifdef CV_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace cv::test {

// True in the build with AddressSanitizer, where every step is several times slower.
inline constexpr bool kSanitizerBuild =
#ifdef CV_TEST_ASAN
    true;
#else
    false;
#endif

// Bytes of heap in use (the sanitizer's own count when it owns the heap).
inline size_t heapInUse() {
#ifdef CV_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd; // small blocks and the large ones mapped on their own
#endif
}

// Open descriptors of this process, not counting the one used to count them.
inline int openDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        closedir(d);
        --n;
    }
    return n;
}

// A folder in memory when /dev/shm is there (else in /tmp), removed at the end:
// for runs that save thousands of times, where each save is flushed to disk.
class MemoryFolder {
public:
    MemoryFolder() {
        struct stat st {};
        const bool shm = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0;
        std::string tmpl = std::string(shm ? "/dev/shm" : "/tmp") + "/calorvane-test-XXXXXX";
        if (::mkdtemp(tmpl.data()))
            path_ = tmpl;
    }
    ~MemoryFolder() {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* p = std::getenv(name)) {
            had_ = true;
            previous_ = p;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            ::setenv(name_, previous_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string previous_;
};

} // namespace cv::test
