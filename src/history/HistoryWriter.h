// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DateTime.h"
#include "history/HistoryFile.h"

#include <atomic>
#include <cstdint>
#include <vector>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace cv::history {

// The thermometer's side of the history: every accepted reading appended to
// the file as one record (one O_APPEND write of 16 bytes, no flush, so the
// loop never waits for the disk), a reading repeated with the same time kept
// once, and the file compacted on a thread of its own with the first reading
// and then at most once an hour, whenever a compaction would change anything
// (a reading more than a week old, an hour more than ten years old, too many
// readings).
//
// Crash safety: a record is written by one write() call, so a kill leaves it
// whole or absent; a power cut may tear the last one, which the next opening
// sets aside (the whole file as it was goes to "history.bin.damaged") while
// every sound record is kept. A compaction writes the new file beside the old
// one, flushes it, then, holding the appends back, copies the records
// appended meanwhile and renames it over the old file: a kill at any moment
// leaves the old file or the new one, each with every reading written.
//
// A file that is not a history file, a FIFO, a folder, a file too large or a
// place that cannot be written: one line on stderr, and the program runs on
// without history (append does nothing).
class HistoryWriter {
public:
    using Clock = std::function<DateTime()>;
    HistoryWriter(std::string path, Clock now);
    ~HistoryWriter(); // waits for a running compaction
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    bool active() const { return active_; }
    // Appends the reading unless it has the time of the last one appended.
    // Returns true when a record was written.
    bool append(double celsius, const DateTime& time);
    // Starts a compaction now unless one is running (tests; the writer starts
    // its own).
    void compactNow();
    // Waits for a running compaction to end; true when the last one that ran
    // succeeded.
    bool waitForCompaction();
    const std::string& path() const { return path_; }

private:
    void open();
    void compactWork(int64_t snapshotSize, DateTime now);
    void fail(const std::string& why);

    std::string path_;
    Clock now_;
    std::mutex mutex_; // the descriptor and the file's end, against a compaction's switch
    int fd_ = -1;
    bool active_ = false; // the file opened for appending (set once, by the constructor)
    int64_t lastTime_ = -1;
    int64_t nextCompaction_ = 0; // serial seconds
    // What decides whether a compaction would change anything: the oldest
    // reading kept as a reading, how many there are, and the oldest hour.
    // Until a reading is a week old no compaction runs.
    struct Tally {
        int64_t oldestReading = INT64_MAX, oldestHour = INT64_MAX;
        size_t readings = 0;
        void add(const Record& r);
        bool due(int64_t now) const;
    };
    Tally tally_; // guarded by mutex_
    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<bool> lastOk_{true};
};

} // namespace cv::history
