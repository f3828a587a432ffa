// SPDX-License-Identifier: GPL-3.0-or-later
// The file functions of Files.h over the Win32 file API. Paths are UTF-8 and
// go to the wide calls, so that any letters work. A replacement is written to
// a temporary file in the same folder, flushed, and moved over the target with
// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), which
// replaces it in one step.
#include "platform/stores/Files.h"
#include "platform/stores/FilesBackend.h"

#include "platform/eventloop/MessageWindowWin32.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cv::platform {

namespace {

using win32::narrow;
using win32::widen;

uint64_t gFilesRead = 0;
// Atomic because replacements may finish on the background writer thread as well as on a caller's.
std::atomic<uint64_t> gFilesWritten{0};

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// Keeps the separator of a root: "C:\a.dat" gives "C:\", while "C:\cfg\a.dat" gives "C:\cfg" and a
// bare "a.dat" gives ".". A root is thus its own folder, which is what ends the recursion in
// makeFolders.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return ".";
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

bool isFolder(const std::string& path) {
    const DWORD a = GetFileAttributesW(widen(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the folder bit too, so without the first test a
    // missing path would pass for a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Climbs until it meets an existing folder or a path that is its own parent, then creates the
// missing folders from the top down.
bool makeFolders(const std::string& folder) {
    if (isFolder(folder)) return true;
    const std::string parent = folderOf(folder);
    if (parent != folder && !makeFolders(parent)) return false;
    // Another process or thread may create the folder after the check above; that counts as
    // success.
    return CreateDirectoryW(widen(folder).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// The choice of ENOENT matters to readBlocks: it takes that value as a plain absence and stays
// silent, while the other results are reported on stderr as unreadable.
int errnoFrom(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    default:
        return EIO;
    }
}

// FILETIME is 100-ns ticks since 1601; the identity keeps nanoseconds.
int64_t nanoseconds(const FILETIME& t) {
    const uint64_t ticks = (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
    return static_cast<int64_t>(ticks) * 100;
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    FileIdentity id;
    id.device = info.dwVolumeSerialNumber;
    id.inode = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    // Each high half is widened before the shift, since shifting a 32-bit value by 32 is
    // undefined. A high half of 1 and a low half of 5 make 4294967301 bytes.
    id.size = static_cast<int64_t>((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    id.mtimeNs = nanoseconds(info.ftLastWriteTime);
    // Windows keeps no change time; the creation time changes when a file is
    // replaced by another.
    id.ctimeNs = nanoseconds(info.ftCreationTime);
    return id;
}

// Asks for no access rights beyond the attributes, so a file that another program holds open
// without sharing can still be examined. FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be
// opened. The caller closes the handle.
HANDLE openForInfo(const std::string& p) {
    return CreateFileW(widen(p).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Leaves r.identity as the caller set it and returns the same object, so readBlocks can refuse and
// return in one statement. `why` is unused for TooLarge, and `cap` is used there alone.
FileRead& refuse(FileRead& r, ReadStatus status, const std::string& path, const char* why, int64_t cap = 0) {
    r.status = status;
    r.bytes.clear();
    switch (status) {
    case ReadStatus::NotRegular:
        std::fprintf(stderr, "calorvane: %s is %s, not a file; it reads as absent\n", path.c_str(), why);
        break;
    case ReadStatus::TooLarge:
        std::fprintf(stderr, "calorvane: %s is larger than %lld bytes; it reads as absent\n", path.c_str(),
                     static_cast<long long>(cap));
        break;
    default:
        std::fprintf(stderr, "calorvane: %s cannot be read (%s); it reads as absent\n", path.c_str(), why);
        break;
    }
    return r;
}

// A temporary file "<name>.tmp-<pid>-XXXXXX" whose writer no longer runs.
bool isStaleTemporary(const std::string& entry, const std::string& name) {
    const std::string prefix = name + detail::kTempMarker;
    // An empty name skips this test, so temporaries of whatever file are considered.
    if (!name.empty() && entry.compare(0, prefix.size(), prefix) != 0) return false;
    const long writer = detail::writerOfTemporary(entry);
    if (writer <= 0) return false;
    const auto pid = static_cast<unsigned long>(writer);
    // Our own process is running, and another of its threads may be writing this very file.
    if (pid == GetCurrentProcessId()) return false;
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    // Other errors, such as a denied access, do not prove that the process is gone, so its file is
    // kept.
    if (!h) return GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    // A process object outlives its process while someone holds a handle to it, so opening it
    // proves nothing. The wait with a zero timeout returns at once and succeeds only if the
    // process has ended.
    const bool gone = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    CloseHandle(h);
    return gone;
}

// Best effort: a folder that cannot be listed or a file that cannot be deleted is passed over, and
// the write that follows goes on. Entries such as "." and ".." carry no marker and are skipped.
void removeStaleTemps(const std::string& folder, const std::string& name) {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(widen(folder + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::string entry = narrow(found.cFileName);
        if (isStaleTemporary(entry, name)) DeleteFileW(widen(folder + "\\" + entry).c_str());
    } while (FindNextFileW(h, &found));
    FindClose(h);
}

bool writeAll(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit length, so large content goes out in chunks of at most 1 GiB;
        // 2.5 GiB takes three calls when each writes its chunk in full. Empty content makes no
        // call and succeeds, which BlockedWriter::finish relies on for an empty file.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        DWORD done = 0;
        if (!WriteFile(h, bytes.data(), chunk, &done, nullptr)) return false;
        bytes.remove_prefix(done);
    }
    return true;
}

} // namespace

std::string nativePath(std::string_view catalogueText) {
    return std::string(catalogueText);
}

bool fileExists(std::string_view path) {
    const std::string p = nativePath(path);
    if (p.empty()) return false;
    const DWORD a = GetFileAttributesW(widen(p).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Also answers for folders, since openForInfo can open them. A handle that opens but cannot be
// queried gives EIO.
FileIdentity fileIdentity(std::string_view path) {
    const std::string p = nativePath(path);
    if (p.empty()) return FileIdentity{ENOENT};
    HANDLE h = openForInfo(p);
    if (h == INVALID_HANDLE_VALUE) return FileIdentity{errnoFrom(GetLastError())};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    return ok ? identityOf(info) : FileIdentity{EIO};
}

FileRead detail::readBlocks(std::string_view path, int64_t maxBytes, const std::function<void(int64_t)>& start,
                    const std::function<void(std::string_view)>& piece) {
    FileRead r;
    const std::string p = nativePath(path);
    if (p.empty()) {
        r.identity = FileIdentity{ENOENT};
        return r;
    }
    // Opened without waiting on anything: a named pipe or a device is
    // refused by its type before a byte is read.
    HANDLE h = CreateFileW(widen(p).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        r.identity = FileIdentity{errnoFrom(error)};
        // For ENOENT the status keeps its initial Absent and nothing is printed.
        if (r.identity.error != ENOENT) refuse(r, ReadStatus::Unreadable, p, std::strerror(r.identity.error));
        return r;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // The checks query the open handle, not the path, so they concern the same file that is read
    // below even if the path is replaced meanwhile.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)) {
        CloseHandle(h);
        return refuse(r, ReadStatus::NotRegular, p, "a device or a pipe");
    }
    r.identity = identityOf(info);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        CloseHandle(h);
        return refuse(r, ReadStatus::NotRegular, p, "a folder");
    }
    if (r.identity.size > maxBytes) {
        CloseHandle(h);
        return refuse(r, ReadStatus::TooLarge, p, "", maxBytes);
    }
    if (start) start(r.identity.size);
    // The buffer holds between 4 KiB and 1 MiB: a size of 100 gives 4096 bytes, 10000 gives 10001,
    // and 128 MiB gives 1 MiB. The lower bound matters for an empty file too, as a read into an
    // empty buffer would look like the end of the file.
    std::string buffer(static_cast<size_t>(std::clamp<int64_t>(r.identity.size + 1, 4096, 1 << 20)), '\0');
    int64_t have = 0;
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) {
            CloseHandle(h);
            return refuse(r, ReadStatus::Unreadable, p, "read error");
        }
        if (n == 0) break;
        have += n;
        // The file may have grown since its size was checked. Testing before the piece is handed
        // on keeps the total given to `piece` within maxBytes.
        if (have > maxBytes) {
            CloseHandle(h);
            return refuse(r, ReadStatus::TooLarge, p, "", maxBytes);
        }
        piece(std::string_view(buffer.data(), n));
    }
    CloseHandle(h);
    ++gFilesRead;
    r.status = ReadStatus::Ok;
    r.settled = isSettled(r.identity);
    return r;
}


bool isSettled(const FileIdentity& identity) {
    // NTFS keeps times to 100 ns but updates the last-write time lazily; a
    // file whose times lie within the last two seconds is read again.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const int64_t nowNs = nanoseconds(now);
    // An identity that holds just an error number is never settled.
    return identity.error == 0 && std::max(identity.mtimeNs, identity.ctimeNs) < nowNs - 2'000'000'000;
}

uint64_t filesRead() {
    return gFilesRead;
}

uint64_t filesWritten() {
    return gFilesWritten.load();
}


void removeLeftoverTemporaries(std::string_view folder) {
    const std::string native = nativePath(folder);
    // With an empty folder the search pattern would become "\*", the root of the current drive, so
    // that case does nothing. The empty name selects the temporaries of all files.
    if (!native.empty()) removeStaleTemps(native, "");
}


// The durability argument is unnamed because both choices take the same path here: the file is
// flushed and the move is written through. Whatever step fails before the move, the target has not
// been touched.
bool writeFileAtomicallyFrom(std::string_view path, const std::function<bool(const ByteSink&)>& produce,
                             unsigned mode, FileIdentity* written, Durability) {
    const std::string target = nativePath(path);
    // A path ending in a separator names no file to replace.
    if (target.empty() || isSeparator(target.back())) return false;
    const std::string folder = folderOf(target);
    if (!makeFolders(folder)) return false;
    const std::string name = target.substr(target.find_last_of("\\/") == std::string::npos
                                               ? 0
                                               : target.find_last_of("\\/") + 1);
    removeStaleTemps(folder, name);

    const DWORD old = GetFileAttributesW(widen(target).c_str());
    const bool existed = old != INVALID_FILE_ATTRIBUTES;
    // Only a file is replaced; a read-only one is left as it is, as its owner
    // asked (MoveFileEx would refuse it too).
    if (existed && (old & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY)))
        return false;

    static std::atomic<unsigned> counter{0};
    char suffix[16];
    // The suffix must be exactly six characters, or writerOfTemporary would not recognise the file
    // and it would never be cleaned up. The remainder stays below 1000000 and is padded, so 42
    // becomes "000042". The counter sets apart the names of writes running at once on several
    // threads.
    std::snprintf(suffix, sizeof suffix, "%06u",
                  static_cast<unsigned>((counter++ * 2654435761u + GetTickCount()) % 1000000u));
    const std::string tmp = target + detail::kTempMarker + std::to_string(GetCurrentProcessId()) + "-" + suffix;
    // Permissions follow the folder's, which are the user's own in the
    // per-user folders; a new file that is not to be written gets the
    // read-only attribute (a mode without the owner's write bit).
    const DWORD attributes = (mode & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    // CREATE_NEW fails when the name is already taken, so a clash of suffixes ends in false and
    // does not overwrite another writer's file. The zero share mode keeps others from opening the
    // file until it is closed.
    HANDLE h = CreateFileW(widen(tmp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           existed ? FILE_ATTRIBUTE_NORMAL : attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    detail::BlockedWriter out([h](std::string_view piece) { return writeAll(h, piece); });
    // The order matters: finish writes the last gathered block, which has to happen before the
    // flush for the flush to cover it. A producer that gives up skips both.
    bool ok = produce(out.sink()) && out.finish() && FlushFileBuffers(h);
    // Closed before the move, since the handle shares nothing and Windows would refuse to rename
    // the file while it is open.
    CloseHandle(h);
    ok = ok && MoveFileExW(widen(tmp).c_str(), widen(target).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        // DeleteFileW refuses a read-only file, and the temporary is one when a new file was asked
        // for without the owner's write bit.
        SetFileAttributesW(widen(tmp).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(widen(tmp).c_str());
        return false;
    }
    // Taken through the path, as the handle is already closed. Should this fail, the identity
    // carries the error while the call still returns true, because the replacement itself is done.
    if (written) *written = fileIdentity(target);
    ++gFilesWritten;
    return true;
}

} // namespace cv::platform
