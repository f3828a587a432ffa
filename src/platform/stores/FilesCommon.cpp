// SPDX-License-Identifier: GPL-3.0-or-later
// The functions of Files.h that are the same on every system, over the
// backend's reader and writer.
#include "platform/stores/FilesBackend.h"

#include <cstdlib>
#include <cstring>

namespace cv::platform {

// Searches from the end, so a file whose own name contains the marker still yields the id from the
// last one. For "a.dat.tmp-412-000042" strtol reads 412 and stops at the dash, and six characters
// remain, so the result is 412. strtol also accepts a minus sign, which is why callers refuse
// results of zero or less.
long detail::writerOfTemporary(const std::string& entry) {
    const size_t marker = entry.rfind(kTempMarker);
    if (marker == std::string::npos || marker == 0) return 0;
    const char* digits = entry.c_str() + marker + std::strlen(kTempMarker);
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    // Six characters follow the dash.
    if (end == digits || *end != '-' || std::strlen(end + 1) != 6) return 0;
    return pid;
}

FileRead readFile(std::string_view path, int64_t maxBytes) {
    std::string out;
    // The pieces gather in a local string that moves into the result only on Ok, so a read that
    // fails halfway hands out no partial content.
    FileRead r = detail::readBlocks(
        path, maxBytes, [&](int64_t size) { out.reserve(static_cast<size_t>(size)); },
        [&](std::string_view piece) { out += piece; });
    if (r.status == ReadStatus::Ok) r.bytes = std::move(out);
    return r;
}

FileRead readFileInPieces(std::string_view path, const std::function<void(std::string_view)>& piece,
                          int64_t maxBytes) {
    return detail::readBlocks(path, maxBytes, nullptr, piece);
}

std::optional<std::string> readWholeFile(std::string_view path) {
    FileRead r = readFile(path);
    if (r.status != ReadStatus::Ok) return std::nullopt;
    return std::move(r.bytes);
}

bool writeFileAtomically(std::string_view path, std::string_view bytes, unsigned mode, FileIdentity* written,
                         Durability durability) {
    // The sink's own result becomes the producer's, so a failed write ends the replacement.
    return writeFileAtomicallyFrom(path, [&](const ByteSink& put) { return put(bytes); }, mode, written, durability);
}

} // namespace cv::platform
