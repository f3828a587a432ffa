// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the file backends (Files.cpp, FilesWin32.cpp) share with the
// functions of Files.h that are the same on every system (FilesCommon.cpp).

#include "platform/stores/Files.h"

#include <functional>
#include <string>
#include <string_view>

namespace cv::platform::detail {

// The marker in the names of temporary files; the process id follows it, so a
// later writer can tell which ones belong to a process that no longer runs.
inline constexpr const char* kTempMarker = ".tmp-";

// The process id in a temporary file's name "<name>.tmp-<pid>-XXXXXX", or 0
// when the name is not one of ours.
long writerOfTemporary(const std::string& entry);

// The backend's reader: the file a block at a time into `piece`, after
// telling `start` (when given) its size as it was opened.
FileRead readBlocks(std::string_view path, int64_t maxBytes, const std::function<void(int64_t)>& start,
                    const std::function<void(std::string_view)>& piece);

// Gathers what a producer gives into blocks for `write`, so that a large
// content made piece by piece is never held whole.
class BlockedWriter {
public:
    explicit BlockedWriter(std::function<bool(std::string_view)> write) : write_(std::move(write)) {}
    ByteSink sink() {
        return [this](std::string_view piece) {
            if (block_.size() + piece.size() > kBlock) {
                ok_ = ok_ && write_(block_);
                block_.clear();
                if (piece.size() > kBlock) {
                    ok_ = ok_ && write_(piece);
                    return ok_;
                }
            }
            block_ += piece;
            return ok_;
        };
    }
    // Writes what is still gathered; true when every write succeeded.
    bool finish() { return ok_ && write_(block_); }

private:
    static constexpr size_t kBlock = 64 * 1024;
    std::function<bool(std::string_view)> write_;
    std::string block_;
    bool ok_ = true;
};

} // namespace cv::platform::detail
