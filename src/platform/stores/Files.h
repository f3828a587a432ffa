// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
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

// The same, with the content handed to `piece` as it is read, a block at a
// time, instead of in `bytes` (which stays empty): for a reader that keeps
// only part of a large file. A read that fails after some pieces were given
// has a status other than Ok; what was given is then to be dropped.
FileRead readFileInPieces(std::string_view path, const std::function<void(std::string_view)>& piece,
                          int64_t maxBytes = kMaxStoreFileBytes);

// True when a file of this identity cannot change any more without changing
// its identity (its times lie before the file system's current clock tick).
bool isSettled(const FileIdentity& identity);

// How many files readFile has read whole since the process started, for tests
// and measurements of the stores.
uint64_t filesRead();
// How many files have been replaced by writeFileAtomically (on any thread).
uint64_t filesWritten();

// The whole content of a file, or nullopt when readFile refuses it.
std::optional<std::string> readWholeFile(std::string_view path);

// How much of a replacement must survive a power cut; a killed process always
// leaves the old or the new content, whichever is chosen.
enum class Durability {
    // The new content is on disk when the call returns: the file is flushed
    // before the rename and the folder after it. For what the user saved.
    Full,
    // The file is flushed before the rename, so a power cut never leaves a
    // short or torn file; the folder is not flushed, so a power cut soon after
    // may bring back the previous content, whole. For what is soon rewritten
    // anyway and where the previous content is an acceptable answer (the
    // last reading); it spares the folder flush, which on most file systems
    // waits for the disk once more. The stores (RecordStore) write such a
    // replacement on the background writer below, since nobody waits for it.
    OldOrNew,
};

// Replaces the file with `bytes` so that at every moment the path holds either
// the old or the new content, never a mixture: the bytes go to a temporary file
// in the same folder, are flushed to disk, and the temporary file is renamed
// over the target; with Durability::Full the folder is flushed after. Missing folders are created
// (mode 0700). A new file gets `mode`; an existing one keeps its permissions.
// Returns false, with the old file untouched, when any step fails. Temporary
// files left behind by a process that was killed mid-write are removed by the
// next write into the same folder. When `written` is given, it receives the
// identity of the new file.
bool writeFileAtomically(std::string_view path, std::string_view bytes, unsigned mode = 0600,
                         FileIdentity* written = nullptr, Durability durability = Durability::Full);

// Removes from the folder the temporary files of writeFileAtomically that a
// writer killed mid-write left behind ("<name>.tmp-<pid>-XXXXXX" whose
// process no longer runs), whatever file they were for. A write removes those
// of its own file; this is for files that may not be written again soon (the
// program calls it for its config folder at start-up).
void removeLeftoverTemporaries(std::string_view folder);

// The same, with the content given piece by piece: `produce` hands each
// piece to the sink it is given, in order, and returns false to give up (the
// old file then stays). For a large content made from what the caller holds in
// another form, which then never needs to be whole in memory.
using ByteSink = std::function<bool(std::string_view)>;
bool writeFileAtomicallyFrom(std::string_view path, const std::function<bool(const ByteSink&)>& produce,
                             unsigned mode = 0600, FileIdentity* written = nullptr,
                             Durability durability = Durability::Full);

// A replacement done on the one background writer thread, so that the thread
// that asks for it never waits for the disk. The writer is started with the
// first request (again in a forked child) and writes the requests in the
// order they were made, each with writeFileAtomically. At the end of the
// process the writer finishes what it was given before the process exits.
struct LaterWrite {
    bool ok = false;
    FileIdentity identity; // of the new file, when ok
};
// Hands the replacement to the writer; returns its ticket (never 0).
uint64_t writeFileAtomicallyLater(std::string path, std::string bytes, unsigned mode = 0600,
                                  Durability durability = Durability::Full);
// The outcome of a ticket once it is written, or nullopt while it is not yet;
// never waits. An outcome is given out once.
std::optional<LaterWrite> takeLaterWrite(uint64_t ticket);
// Waits until the ticket is written and gives its outcome (once).
LaterWrite waitForLaterWrite(uint64_t ticket);
// Waits until everything handed to the writer so far is written.
void waitForLaterWrites();

} // namespace cv::platform
