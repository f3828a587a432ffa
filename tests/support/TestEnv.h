#pragma once

#include <string>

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

// Writes a whole file (bytes as given).
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

} // namespace cv::test
