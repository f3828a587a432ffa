#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cv::platform {

// The separator of real paths on this platform.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Turns a catalogue-style path, whose folders are separated by backslashes
// ("Winter\sun.png"), into a path of this platform. On Linux every backslash
// becomes "/"; on Windows the text is already native. Every file function below
// applies it to the path it is given, so callers may pass either form.
std::string nativePath(std::string_view catalogueText);

// True when the path names an existing file (anything but a folder).
bool fileExists(std::string_view path);

// The whole content of a file, or nullopt when it cannot be opened or read.
std::optional<std::string> readWholeFile(std::string_view path);

// Replaces the file with `bytes` so that at every moment the path holds either
// the old or the new content, never a mixture: the bytes go to a temporary file
// in the same folder, are flushed to disk, and the temporary file is renamed
// over the target; the folder is flushed after. Missing folders are created
// (mode 0700). A new file gets `mode`; an existing one keeps its permissions.
// Returns false, with the old file untouched, when any step fails. Temporary
// files left behind by a process that was killed mid-write are removed by the
// next write into the same folder.
bool writeFileAtomically(std::string_view path, std::string_view bytes, unsigned mode = 0600);

} // namespace cv::platform
