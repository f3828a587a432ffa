#pragma once

#include <cstdint>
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

// What stands at a path, as far as a reader can tell that it changed: the
// file's device, inode, size and change times with nanoseconds. Two equal
// identities mean the same, unchanged file; a path that cannot be examined has
// an identity made of its error number alone.
struct FileIdentity {
    int error = 0; // errno of stat(); ENOENT when nothing is there
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity fileIdentity(std::string_view path);

// The largest store or catalogue file that is read; a real one is a few
// kilobytes (a full catalogue of 3,280 pictures is about 100 KB).
inline constexpr int64_t kMaxStoreFileBytes = int64_t{128} << 20;

enum class ReadStatus {
    Ok,
    Absent,     // nothing at the path (or a symbolic link to nothing)
    NotRegular, // a folder, a FIFO, a device, a socket
    TooLarge,   // more bytes than the reader's cap
    Unreadable, // there, but it cannot be opened or read (permissions, I/O)
};

struct FileRead {
    ReadStatus status = ReadStatus::Absent;
    std::string bytes;     // the whole content when status is Ok
    FileIdentity identity; // of the file that was read (taken before reading)
    // True when the content cannot change again without changing the identity:
    // the file's times lie before the clock tick in which it was read. A file
    // changed within the tick it was read in may change again unseen, so a
    // reader keeping its content must read it again next time.
    bool settled = false;
};

// Reads a whole file without ever blocking: the path is opened with
// O_NONBLOCK, and only a regular file of at most maxBytes is read. Anything
// else reads as absent; every refusal but a plain absence writes one line on
// stderr saying why. Never throws.
FileRead readFile(std::string_view path, int64_t maxBytes = kMaxStoreFileBytes);

// True when a file of this identity cannot change any more without changing
// its identity (its times lie before the file system's current clock tick).
bool isSettled(const FileIdentity& identity);

// How many files readFile has read whole since the process started, for tests
// and measurements of the stores.
uint64_t filesRead();

// The whole content of a file, or nullopt when readFile refuses it.
std::optional<std::string> readWholeFile(std::string_view path);

// Replaces the file with `bytes` so that at every moment the path holds either
// the old or the new content, never a mixture: the bytes go to a temporary file
// in the same folder, are flushed to disk, and the temporary file is renamed
// over the target; the folder is flushed after. Missing folders are created
// (mode 0700). A new file gets `mode`; an existing one keeps its permissions.
// Returns false, with the old file untouched, when any step fails. Temporary
// files left behind by a process that was killed mid-write are removed by the
// next write into the same folder. When `written` is given, it receives the
// identity of the new file.
bool writeFileAtomically(std::string_view path, std::string_view bytes, unsigned mode = 0600,
                         FileIdentity* written = nullptr);

} // namespace cv::platform
