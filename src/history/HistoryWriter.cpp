// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryWriter.h"

#include "platform/stores/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace cv::history {

namespace {

namespace fs = std::filesystem;

// Keeps a history file on disk: it appends readings as they come and condenses the file on a
// worker thread. open() loads the file, repairs it if needed and leaves a descriptor for append(),
// which writes a record and asks the tally whether a compaction is due. compactWork() builds a new
// file beside the old one and swaps it in. Both threads use fd_ and tally_, so append() and the
// swap hold mutex_; lastTime_ and nextCompaction_ stay outside it because the worker does not
// touch them.
constexpr int64_t kCompactEverySeconds = 3600;

bool writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        // A write that takes nothing counts as a failure, or the loop could run forever.
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

} // namespace

HistoryWriter::HistoryWriter(std::string path, Clock now) : path_(std::move(path)), now_(std::move(now)) { open(); }

HistoryWriter::~HistoryWriter() {
    // The worker may still replace fd_, so it has to finish before the descriptor is closed.
    if (worker_.joinable()) worker_.join();
    if (fd_ >= 0) ::close(fd_);
}

// Only reports. The callers return before active_ is set, and append() then refuses readings.
void HistoryWriter::fail(const std::string& why) {
    std::fprintf(stderr, "calorvane: history %s: %s; the readings are not kept this run\n", path_.c_str(),
                 why.c_str());
}

void HistoryWriter::open() {
    // What a compaction killed half-way left beside the file.
    std::error_code ec;
    fs::remove(path_ + ".compact", ec);
    Loaded l = load(path_);
    if (l.status != LoadStatus::Ok && l.status != LoadStatus::Absent) {
        fail(statusText(l.status));
        return;
    }
    // An absent file is written here with the header alone, since it has no records.
    if (l.status == LoadStatus::Absent || l.parsed.damaged || l.parsed.tornBytes) {
        if (l.status == LoadStatus::Ok) {
            // A torn or damaged record: the file as it was is set aside, and
            // the sound records are written anew.
            const auto old = platform::readWholeFile(path_);
            // The copy has to succeed before the original is replaced; otherwise the damaged bytes
            // would be lost for good.
            if (!old || !platform::writeFileAtomically(path_ + ".damaged", *old)) {
                fail("damaged, and it cannot be set aside");
                return;
            }
            std::fprintf(stderr, "calorvane: history %s: %zu damaged records and %zu torn bytes set aside in %s.damaged\n",
                         path_.c_str(), l.parsed.damaged, l.parsed.tornBytes, path_.c_str());
        }
        if (!platform::writeFileAtomically(path_, fileBytes(l.parsed.records))) {
            fail(std::string("cannot be written (") + std::strerror(errno) + ")");
            return;
        }
    }
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    struct stat st {};
    if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd_);
        fd_ = -1;
        // A successful fstat sets no error, and the message below prints errno.
        errno = EINVAL;
    }
    if (fd_ < 0) {
        fail(std::string("cannot be written (") + std::strerror(errno) + ")");
        return;
    }
    active_ = true;
    // Finds the last reading in the file so that the same reading, delivered again after a
    // restart, is not stored twice. Hours are passed over because their time is only the hour's
    // start.
    for (auto it = l.parsed.records.rbegin(); it != l.parsed.records.rend(); ++it)
        if (it->kind == Record::Kind::Reading) {
            lastTime_ = it->time.serialSeconds();
            break;
        }
    for (const Record& r : l.parsed.records) tally_.add(r);
    // The first compaction (when one would change anything) with the first reading.
    nextCompaction_ = 0;
}

void HistoryWriter::Tally::add(const Record& r) {
    int64_t& oldest = r.kind == Record::Kind::Reading ? oldestReading : oldestHour;
    oldest = std::min(oldest, r.time.serialSeconds());
    readings += r.kind == Record::Kind::Reading;
}

// compact() at 10:59:59 keeps readings from 10:00:00, up to 3599 seconds beyond the week. Without
// the slack a file just compacted would be due again at once.
bool HistoryWriter::Tally::due(int64_t now) const {
    // An hour of slack: the readings fold from the hour boundary a week back.
    return oldestReading < now - kRawKeepSeconds - 3600 || readings > kMaxRawRecords ||
           oldestHour < now - kHourKeepSeconds - 3600;
}

bool HistoryWriter::append(double c, const DateTime& time) {
    // Only a repeat of the latest stored time is refused here; other duplicates go when compact()
    // keeps one reading per time.
    if (!active_ || time.serialSeconds() == lastTime_) return false;
    const auto rec = readingRecord(c, time);
    if (!rec) return false;
    const std::string bytes = encode(*rec);
    const int64_t now = now_().serialSeconds();
    bool due = false;
    {
        // The lock keeps the worker from swapping fd_ during the write, and from copying the tail
        // before this record is in it.
        std::lock_guard lock(mutex_);
        if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            // A full disk: this reading is not kept; the next one tries again.
            return false;
        }
        tally_.add(*rec);
        due = tally_.due(now);
    }
    lastTime_ = time.serialSeconds();
    if (due && now >= nextCompaction_ && !running_) {
        // Set before the attempt, so a failed compaction is not tried again with every reading but
        // after an hour at the earliest.
        nextCompaction_ = now + kCompactEverySeconds;
        compactNow();
    }
    return true;
}

void HistoryWriter::compactNow() {
    if (!active_ || running_) return;
    // Assigning to a std::thread that is still joinable ends the program, so the finished worker
    // is joined first.
    if (worker_.joinable()) worker_.join();
    int64_t size = 0;
    {
        // Under the lock the size cannot fall in the middle of an append.
        std::lock_guard lock(mutex_);
        struct stat st {};
        if (fstat(fd_, &st) != 0) return;
        size = st.st_size;
    }
    running_ = true;
    // The clock is read here, on the calling thread, and the worker gets the value.
    worker_ = std::thread([this, size, now = now_()] {
        compactWork(size, now);
        running_ = false;
    });
}

bool HistoryWriter::waitForCompaction() {
    if (worker_.joinable()) worker_.join();
    return lastOk_;
}

void HistoryWriter::compactWork(int64_t snapshotSize, DateTime now) {
    const std::string tmp = path_ + ".compact";
    // fd_ and tally_ still describe the old file wherever this is called, so appends simply go on
    // there.
    auto give_up = [&](const char* step) {
        std::fprintf(stderr, "calorvane: history %s: compaction failed (%s: %s); the file stays as it is\n",
                     path_.c_str(), step, std::strerror(errno));
        std::error_code ec;
        fs::remove(tmp, ec);
        lastOk_ = false;
    };
    // The records up to the size taken when the compaction began; appends go
    // on meanwhile, after it.
    const int in = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (in < 0) return give_up("open");
    std::string old;
    if (!readAt(in, old, 0, static_cast<size_t>(snapshotSize))) {
        ::close(in);
        return give_up("read");
    }
    const Parsed p = parse(old);
    if (!p.headerOk) {
        ::close(in);
        // parse() sets no errno, and give_up() prints it.
        errno = EINVAL;
        return give_up("parse");
    }
    const std::vector<Record> compacted = compact(p.records, now);
    Tally fresh;
    for (const Record& r : compacted) fresh.add(r);
    const std::string bytes = fileBytes(compacted);
    const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        ::close(in);
        return give_up("create");
    }
    // The compacted records are forced to disk before the rename; otherwise a power failure could
    // leave the history's name on a file whose data never arrived. This slow part runs without the
    // lock, so appends need not wait for it.
    if (!writeAll(out, bytes) || ::fsync(out) != 0) {
        ::close(out);
        ::close(in);
        return give_up("write");
    }
    {
        // The appends wait while the records written since the snapshot are
        // carried over and the new file takes the old one's place.
        std::lock_guard lock(mutex_);
        struct stat st {};
        if (fstat(in, &st) != 0) {
            ::close(out);
            ::close(in);
            return give_up("stat");
        }
        std::string tail;
        // With a snapshot of 160016 bytes and a file now of 160048, the tail is 32 bytes: two
        // records, copied as they are.
        const bool whole = readAt(in, tail, snapshotSize, static_cast<size_t>(st.st_size - snapshotSize));
        ::close(in);
        if (!whole || !writeAll(out, tail)) {
            ::close(out);
            return give_up("carry over");
        }
        ::close(out);
        // Opened before the rename, so a failure here still leaves the old file in use. The
        // descriptor follows the file, not its name, and stays valid after the rename.
        const int next = ::open(tmp.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        if (next < 0) return give_up("reopen");
        if (::rename(tmp.c_str(), path_.c_str()) != 0) {
            ::close(next);
            return give_up("rename");
        }
        ::close(fd_);
        fd_ = next;
        // What the new file holds: the compacted records and those carried over.
        for (size_t at = 0; at + kRecordBytes <= tail.size(); at += kRecordBytes)
            if (auto r = decode(std::string_view(tail).substr(at, kRecordBytes))) fresh.add(*r);
        // Replaced under the same lock as fd_, so append() never counts a record into the tally of
        // the other file.
        tally_ = fresh;
    }
    lastOk_ = true;
}

} // namespace cv::history
