// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace cv::test {

// Called by both test mains before any test runs: switches the loopback guard
// on and points XDG_CONFIG_HOME and XDG_RUNTIME_DIR at fresh temporary folders.
void setUpTestProcess();

// A fresh empty folder that is removed when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Points XDG_CONFIG_HOME at a fresh folder for the lifetime of the object and
// restores the previous value after, so each test starts with empty stores.
class ScopedConfigHome {
public:
    ScopedConfigHome();
    ~ScopedConfigHome();
    const std::string& path() const { return dir_.path(); }

private:
    TempDir dir_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// Sets the process's time zone (the TZ variable, then tzset) for the lifetime
// of the object and restores the previous one after. A POSIX rule string
// ("CET-1CEST,M3.5.0,M10.5.0/3") needs no zone files.
class ScopedZone {
public:
    explicit ScopedZone(const std::string& tz);
    ~ScopedZone();
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    std::string previous_;
    bool hadPrevious_ = false;
};

// Writes a whole file (bytes as given).
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// What can stand at a path where the program expects a file to read.
enum class OddFile {
    Fifo,         // a named pipe: opening it for reading would wait for a writer
    Folder,       // a folder with a file in it
    DeviceLink,   // a symbolic link to /dev/zero, which never ends
    LinkLoop,     // a symbolic link to itself
    Oversized,    // a sparse regular file one byte above the stores' cap
    NoPermission, // a file with mode 000 (only for a user other than root)
};
const char* oddFileName(OddFile kind);
// The kinds this user can make (NoPermission means nothing to root).
std::vector<OddFile> oddFileKinds();
void makeOddFile(const std::string& path, OddFile kind);
// The type, mode, size, link target and (for small files) content of what is
// at the path, to tell that nothing replaced or wrote it.
std::string describePath(const std::string& path);

// Waits until the file system's clock has passed the file's times, after which
// a reader may keep the file's content for as long as the file stays the same.
void waitUntilFileSettles(const std::string& path);

} // namespace cv::test
