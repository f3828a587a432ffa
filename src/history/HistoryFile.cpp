// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryFile.h"

#include "platform/stores/RecordFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cv::history {

namespace {

// Encodes, decodes, loads and condenses a history of temperature records. load() takes the whole
// file through openRegular(), readAt() and parse(), while loadSince() walks back from the end in
// chunks; both leave the judging of a record to decode(). compact() turns old readings into hourly
// records, and fileBytes() makes the bytes of a new file from the result. Times are stored as
// seconds from the epoch returned here and temperatures as whole tenths, so values are checked for
// range before they become a record.
int64_t epochSerial() {
    static const int64_t s = DateTime::fromCivil(2000, 1, 1).serialSeconds();
    return s;
}

void put16(std::string& out, size_t at, uint16_t v) {
    out[at] = static_cast<char>(v & 0xff);
    out[at + 1] = static_cast<char>(v >> 8);
}
uint16_t get16(std::string_view b, size_t at) {
    // The casts to uint8_t matter where char is signed: a byte of 0x80 or more would otherwise
    // extend its sign over the high byte.
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

std::optional<int16_t> tenths(double c) {
    if (!std::isfinite(c)) return std::nullopt;
    const double t = std::round(c * 10);
    // -32768 is left out too, so a stored value never lies outside the starting bounds of a
    // Bucket. 21.46 becomes 214.6 and is stored as 215.
    if (t < -32767 || t > 32767) return std::nullopt;
    return static_cast<int16_t>(t);
}

// The remainder of a negative number is negative in C++, so it is shifted into 0..3599 first: 7325
// gives 7200, and -1 gives -3600 rather than 0.
int64_t hourStart(int64_t serial) { return serial - ((serial % 3600) + 3600) % 3600; }

// Readings of one hour folded into the hour's record.
struct Bucket {
    int64_t count = 0;
    int64_t sum = 0; // tenths × readings
    int min = 32767, max = -32767;
    // Weighting the mean by its count lets hours and single readings mix: an hour of 3 readings at
    // 200 and one reading of 240 give 840 / 4 = 210.
    void add(const Record& r) {
        count += r.count;
        sum += int64_t{r.mean} * r.count;
        min = std::min<int>(min, r.min);
        max = std::max<int>(max, r.max);
    }
};

} // namespace

std::optional<Record> readingRecord(double c, const DateTime& time) {
    const auto t = tenths(c);
    const int64_t s = time.serialSeconds() - epochSerial();
    // The time has to fit the unsigned 32-bit field; encode() casts without checking again.
    if (!t || s < 0 || s > 0xffffffffLL) return std::nullopt;
    return Record{Record::Kind::Reading, 1, time, *t, *t, *t};
}

double celsius(int16_t t) { return t / 10.0; }

std::string encode(const Record& r) {
    std::string out(kRecordBytes, '\0');
    out[0] = static_cast<char>(r.kind);
    out[1] = 1;
    put16(out, 2, r.count);
    const auto s = static_cast<uint32_t>(r.time.serialSeconds() - epochSerial());
    put16(out, 4, static_cast<uint16_t>(s & 0xffff));
    put16(out, 6, static_cast<uint16_t>(s >> 16));
    put16(out, 8, static_cast<uint16_t>(r.min));
    put16(out, 10, static_cast<uint16_t>(r.mean));
    put16(out, 12, static_cast<uint16_t>(r.max));
    // The checksum goes in last because it covers the fourteen bytes before it.
    put16(out, 14, static_cast<uint16_t>(platform::crc32(std::string_view(out).substr(0, 14)) & 0xffff));
    return out;
}

std::optional<Record> decode(std::string_view b) {
    if (b.size() != kRecordBytes) return std::nullopt;
    // The checksum is tested before any field is interpreted, so the later tests only meet bytes
    // that match it.
    if (get16(b, 14) != (platform::crc32(b.substr(0, 14)) & 0xffff)) return std::nullopt;
    const auto kind = static_cast<uint8_t>(b[0]);
    if ((kind != 'R' && kind != 'H') || b[1] != 1) return std::nullopt;
    Record r;
    r.kind = static_cast<Record::Kind>(kind);
    r.count = get16(b, 2);
    const uint32_t s = get16(b, 4) | (uint32_t{get16(b, 6)} << 16);
    r.time = DateTime::fromSerialSeconds(epochSerial() + s);
    r.min = static_cast<int16_t>(get16(b, 8));
    r.mean = static_cast<int16_t>(get16(b, 10));
    r.max = static_cast<int16_t>(get16(b, 12));
    if (r.count == 0 || r.min > r.mean || r.mean > r.max) return std::nullopt;
    // With min <= mean <= max already known, min == max means that all three are equal.
    if (r.kind == Record::Kind::Reading && (r.count != 1 || r.min != r.max)) return std::nullopt;
    return r;
}

Parsed parse(std::string_view bytes) {
    Parsed p;
    if (bytes.size() < kRecordBytes || bytes.substr(0, kRecordBytes) != kHeader) return p;
    p.headerOk = true;
    const size_t body = bytes.size() - kRecordBytes;
    // A file of 50 bytes has a body of 34: two records and 2 torn bytes.
    p.tornBytes = body % kRecordBytes;
    p.records.reserve(body / kRecordBytes);
    // The step is fixed, so a damaged record costs only itself and the next one is still found at
    // its place.
    for (size_t at = kRecordBytes; at + kRecordBytes <= bytes.size(); at += kRecordBytes) {
        if (auto r = decode(bytes.substr(at, kRecordBytes)))
            p.records.push_back(*r);
        else
            ++p.damaged;
    }
    return p;
}

std::string historyPath() {
    std::string base;
    // A relative XDG_STATE_HOME is ignored, since it would make the place depend on the working
    // directory.
    if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x == '/') {
        base = x;
    } else {
        const char* home = std::getenv("HOME");
        std::string h = home && *home ? home : "";
        // Without a usable HOME the user's password entry supplies the home directory.
        if (h.empty())
            if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) h = pw->pw_dir;
        base = h + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/Calorvane/history.bin";
}

const char* statusText(LoadStatus s) {
    switch (s) {
    case LoadStatus::Ok: return "read";
    case LoadStatus::Absent: return "absent";
    case LoadStatus::NotRegular: return "not a regular file";
    case LoadStatus::TooLarge: return "too large";
    case LoadStatus::Unreadable: return "unreadable";
    case LoadStatus::NotHistory: return "not a history file";
    }
    return "unreadable";
}

namespace {

// Opens the path for reading only when it is a regular file of at most the
// cap, without ever blocking on a FIFO or a device.
int openRegular(const std::string& path, LoadStatus& status, int64_t& size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        status = errno == ENOENT ? LoadStatus::Absent : errno == ELOOP ? LoadStatus::NotRegular
                                                                       : LoadStatus::Unreadable;
        return -1;
    }
    struct stat st {};
    // The open descriptor is examined, not the path, so the file that was checked is the one that
    // gets read even if the path is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        status = S_ISDIR(st.st_mode) || !S_ISREG(st.st_mode) ? LoadStatus::NotRegular : LoadStatus::Unreadable;
        ::close(fd);
        return -1;
    }
    if (st.st_size > kMaxHistoryBytes) {
        status = LoadStatus::TooLarge;
        ::close(fd);
        return -1;
    }
    size = st.st_size;
    status = LoadStatus::Ok;
    // From here the caller owns the descriptor and has to close it.
    return fd;
}

} // namespace

// pread takes its own offset and leaves the descriptor's position alone. A short read is
// continued; the end of the file or an error stops the loop, and out is cut to the bytes that
// came.
bool readAt(int fd, std::string& out, int64_t from, size_t n) {
    out.resize(n);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, out.data() + got, n - got, from + static_cast<int64_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    out.resize(got);
    return got == n;
}

Loaded load(const std::string& path) {
    Loaded l;
    int64_t size = 0;
    const int fd = openRegular(path, l.status, size);
    if (fd < 0) return l;
    std::string bytes;
    // A file that grows meanwhile is read up to the size it had.
    const bool ok = readAt(fd, bytes, 0, static_cast<size_t>(size));
    ::close(fd);
    // A file that shrank after its size was taken is still parsed if at least a header's length
    // came.
    if (!ok && bytes.size() < kRecordBytes) {
        l.status = LoadStatus::Unreadable;
        return l;
    }
    l.parsed = parse(bytes);
    // An empty file counts as a history without records, while 1 to 15 bytes are too short for the
    // header and give NotHistory.
    if (!l.parsed.headerOk) l.status = bytes.empty() ? LoadStatus::Ok : LoadStatus::NotHistory;
    if (bytes.empty()) l.parsed.headerOk = true;
    return l;
}

std::vector<Record> loadSince(const std::string& path, const DateTime& since) {
    std::vector<Record> out;
    LoadStatus status;
    int64_t size = 0;
    const int fd = openRegular(path, status, size);
    if (fd < 0) return out;
    std::string head;
    if (!readAt(fd, head, 0, kRecordBytes) || head != kHeader) {
        ::close(fd);
        return out;
    }
    // The division drops a torn last record, so the walk starts at a record boundary.
    const int64_t records = (size - static_cast<int64_t>(kRecordBytes)) / static_cast<int64_t>(kRecordBytes);
    constexpr int64_t kChunk = 4096; // records read at a time
    int64_t end = records;
    bool done = false;
    std::vector<Record> chunk;
    while (end > 0 && !done) {
        // With 5000 records the first pass reads 904..4999 and the second 0..903.
        const int64_t begin = std::max<int64_t>(0, end - kChunk);
        std::string bytes;
        // The 1 in the offset skips the header, which is as long as a record. If a chunk cannot be
        // read, the newer records already collected are still returned.
        if (!readAt(fd, bytes, static_cast<int64_t>(kRecordBytes) * (1 + begin),
                    static_cast<size_t>(end - begin) * kRecordBytes))
            break;
        chunk.clear();
        for (size_t at = 0; at + kRecordBytes <= bytes.size(); at += kRecordBytes)
            if (auto r = decode(std::string_view(bytes).substr(at, kRecordBytes))) chunk.push_back(*r);
        // The readings of the last days are at the end, after the hours: the
        // first record from before `since` ends the walk.
        for (auto it = chunk.rbegin(); it != chunk.rend(); ++it) {
            if (it->time < since) {
                done = true;
                break;
            }
            out.push_back(*it);
        }
        end = begin;
    }
    ::close(fd);
    // The walk collected the newest first; this restores file order.
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<Record> compact(const std::vector<Record>& records, const DateTime& now) {
    // The limit is moved back to a full hour so that the age rule never splits an hour: at 10:20
    // the readings from 10:00 seven days earlier stay, and one of 09:59 is folded.
    const int64_t rawFrom = hourStart(now.serialSeconds() - kRawKeepSeconds);
    const int64_t hourFrom = hourStart(now.serialSeconds() - kHourKeepSeconds);
    std::map<int64_t, Bucket> hours;
    std::map<int64_t, Record> raw; // one per time: the first one kept
    for (const Record& r : records) {
        const int64_t s = r.time.serialSeconds();
        if (r.kind == Record::Kind::Reading && s >= rawFrom)
            raw.emplace(s, r);
        else
            hours[hourStart(s)].add(r);
    }
    // Too many readings (a very short poll period): the oldest hours of them
    // are folded first.
    while (raw.size() > kMaxRawRecords) {
        // Whole hours are folded, so the number of readings may end well below the limit.
        const int64_t h = hourStart(raw.begin()->first);
        while (!raw.empty() && hourStart(raw.begin()->first) == h) {
            hours[h].add(raw.begin()->second);
            raw.erase(raw.begin());
        }
    }
    std::vector<Record> out;
    // The map is ordered by hour, so starting at the limit leaves out the older hours.
    for (auto it = hours.lower_bound(hourFrom); it != hours.end(); ++it) {
        const Bucket& b = it->second;
        Record r;
        r.kind = Record::Kind::Hour;
        // A count beyond the field (65535 readings in one hour) is capped; the
        // hour's values stay right.
        r.count = static_cast<uint16_t>(std::min<int64_t>(b.count, 0xffff));
        r.time = DateTime::fromSerialSeconds(it->first);
        r.min = static_cast<int16_t>(b.min);
        r.max = static_cast<int16_t>(b.max);
        // The mean is rounded to a whole tenth, 403 / 2 to 202. The clamp keeps it between min and
        // max, without which decode() would refuse the record.
        r.mean = static_cast<int16_t>(std::clamp<int64_t>(
            static_cast<int64_t>(std::llround(static_cast<double>(b.sum) / static_cast<double>(b.count))), b.min, b.max));
        out.push_back(r);
    }
    // This has to come before the readings are added, so that only hours are dropped.
    if (out.size() > kMaxHourRecords) out.erase(out.begin(), out.end() - static_cast<ptrdiff_t>(kMaxHourRecords));
    for (const auto& [s, r] : raw) out.push_back(r);
    return out;
}

std::string fileBytes(const std::vector<Record>& records) {
    // The header contains zero bytes; building from the string_view keeps its full length, where a
    // plain C string would end at the first zero.
    std::string out(kHeader);
    out.reserve(kRecordBytes * (records.size() + 1));
    for (const Record& r : records) out += encode(r);
    return out;
}

std::optional<LowHigh> lowHigh(const std::vector<Record>& records, const DateTime& since) {
    std::optional<LowHigh> lh;
    for (const Record& r : records) {
        if (r.time < since) continue;
        if (!lh) {
            lh = LowHigh{celsius(r.min), celsius(r.max), r.time, r.time};
            continue;
        }
        // The strict comparison keeps the time of the first of equal values.
        if (celsius(r.min) < lh->min) lh->min = celsius(r.min), lh->minTime = r.time;
        if (celsius(r.max) > lh->max) lh->max = celsius(r.max), lh->maxTime = r.time;
    }
    return lh;
}

DateTime startOfDay(const DateTime& t) { return DateTime::fromCivil(t.year(), t.month(), t.day()); }

} // namespace cv::history
