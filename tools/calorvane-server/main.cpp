// calorvane-server: the reference temperature server on loopback.
//
// It answers the two requests of the thermometer's UDP exchange: a temperature
// request ("tx", a tag, one check character) with a reading reply
// "dd.mm.yyyy hh:nn:ss T", and a version request ("v" and one character) with
// the version it is told to report. Requests whose check character is wrong,
// and anything else, are dropped. One line per exchange goes to standard
// output. SIGINT and SIGTERM stop it cleanly.
//
// It is a loopback server for demonstrations and tests: it refuses to bind to
// an address outside 127.0.0.0/8.

#include "base/Cp1251.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

volatile std::sig_atomic_t gStop = 0;

void onStopSignal(int) {
    gStop = 1;
}

enum class Source { Fixed, File, Curve };

struct Options {
    std::string bind = "127.0.0.1";
    int port = 25002;
    Source source = Source::Curve;
    double temp = 0;
    std::string file;
    long age = 0;
    std::string version = "1.06";
};

void usage(std::FILE* out) {
    std::fprintf(out, "usage: calorvane-server [--bind ADDRESS] [--port PORT]\n"
                      "                        [--temp CELSIUS | --file PATH | --curve]\n"
                      "                        [--age SECONDS] [--version VERSION]\n"
                      "  --bind     loopback address to listen on (127.0.0.0/8; default 127.0.0.1)\n"
                      "  --port     UDP port (default 25002)\n"
                      "  --temp     answer this fixed temperature\n"
                      "  --file     read the temperature from the first number in this file at each request\n"
                      "  --curve    a simulated day curve from the local time (the default)\n"
                      "  --age      date the reading this many seconds in the past (default 0)\n"
                      "  --version  the program version to report (default 1.06)\n");
}

// A number with "." or "," as the decimal separator, nothing else around it
// but blanks.
std::optional<double> parseNumber(std::string text) {
    for (char& c : text)
        if (c == ',') c = '.';
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r')
        ++begin;
    if (!*begin) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        ++end;
    if (*end) return std::nullopt;
    return v;
}

std::optional<long> parseWhole(const std::string& text, long lo, long hi) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end || errno == ERANGE || v < lo || v > hi) return std::nullopt;
    return v;
}

// A version as the thermometer reads it: digits, optionally "." or "," and
// digits; at most five characters.
bool validVersion(const std::string& v) {
    if (v.empty() || v.size() > 5) return false;
    size_t i = 0, digits = 0;
    while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])))
        ++i, ++digits;
    if (digits == 0) return false;
    if (i < v.size() && (v[i] == '.' || v[i] == ',')) {
        ++i;
        while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])))
            ++i;
    }
    return i == v.size();
}

bool parseArgs(int argc, char** argv, Options& o) {
    int sources = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "calorvane-server: %s needs a value\n", a.c_str());
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            usage(stdout);
            std::exit(0);
        } else if (a == "--bind") {
            if (!value(o.bind)) return false;
        } else if (a == "--port") {
            if (!value(v)) return false;
            auto p = parseWhole(v, 1, 65535);
            if (!p) {
                std::fprintf(stderr, "calorvane-server: bad port '%s'\n", v.c_str());
                return false;
            }
            o.port = static_cast<int>(*p);
        } else if (a == "--temp") {
            if (!value(v)) return false;
            auto t = parseNumber(v);
            if (!t || std::fabs(*t) > 1000) {
                std::fprintf(stderr, "calorvane-server: bad temperature '%s' (-1000..1000)\n", v.c_str());
                return false;
            }
            o.source = Source::Fixed;
            o.temp = *t;
            ++sources;
        } else if (a == "--file") {
            if (!value(o.file)) return false;
            o.source = Source::File;
            ++sources;
        } else if (a == "--curve") {
            o.source = Source::Curve;
            ++sources;
        } else if (a == "--age") {
            if (!value(v)) return false;
            auto s = parseWhole(v, 0, 100L * 365 * 86400);
            if (!s) {
                std::fprintf(stderr, "calorvane-server: bad age '%s'\n", v.c_str());
                return false;
            }
            o.age = *s;
        } else if (a == "--version") {
            if (!value(o.version)) return false;
            if (!validVersion(o.version)) {
                std::fprintf(stderr, "calorvane-server: bad version '%s' (like 2, 1.06 or 1,10)\n",
                             o.version.c_str());
                return false;
            }
        } else {
            std::fprintf(stderr, "calorvane-server: unknown option '%s'\n", a.c_str());
            usage(stderr);
            return false;
        }
    }
    if (sources > 1) {
        std::fprintf(stderr, "calorvane-server: choose one of --temp, --file and --curve\n");
        return false;
    }
    return true;
}

// The datagram's text for the log: code page 1251 shown as UTF-8, control
// characters escaped, so that no peer can write to the terminal.
std::string printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += cv::fromCp1251(std::string(1, static_cast<char>(c)));
        }
    }
    return out;
}

std::optional<double> currentTemperature(const Options& o, std::time_t when, std::string& why) {
    switch (o.source) {
    case Source::Fixed:
        return o.temp;
    case Source::File: {
        std::ifstream in(o.file);
        std::string word;
        if (!in || !(in >> word)) {
            why = "cannot read " + o.file;
            return std::nullopt;
        }
        auto t = parseNumber(word);
        if (!t || std::fabs(*t) > 1000) {
            why = "no temperature in " + o.file;
            return std::nullopt;
        }
        return t;
    }
    case Source::Curve: {
        std::tm tm{};
        localtime_r(&when, &tm);
        const double hour = tm.tm_hour + tm.tm_min / 60.0 + tm.tm_sec / 3600.0;
        // Coldest at four in the morning, warmest at four in the afternoon.
        constexpr double kPi = 3.14159265358979323846;
        return 4.0 + 6.0 * std::sin(2 * kPi * (hour - 10.0) / 24.0);
    }
    }
    return std::nullopt;
}

std::string readingReply(std::time_t stamp, double temper) {
    std::tm tm{};
    localtime_r(&stamp, &tm);
    char date[32];
    std::strftime(date, sizeof date, "%d.%m.%Y %H:%M:%S", &tm);
    char t[32];
    std::snprintf(t, sizeof t, "%.1f", temper);
    std::string text = std::string(date) + " " + t;
    if (text == std::string(date) + " -0.0") text = std::string(date) + " 0.0";
    return text;
}

// "tx" + tag + check: the check is the sum of the tag's bytes modulo 256; the
// client refuses to build a tag whose sum passes 32767.
bool validTemperRequest(const std::string& d, std::string& tag) {
    if (d.size() < 3 || d[0] != 't' || d[1] != 'x') return false;
    tag = d.substr(2, d.size() - 3);
    long sum = 0;
    for (unsigned char c : tag)
        sum += c;
    if (sum > 32767) return false;
    return static_cast<unsigned char>(d.back()) == static_cast<unsigned char>(sum % 256);
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseArgs(argc, argv, o)) return 2;

    std::string bindText = o.bind == "localhost" ? "127.0.0.1" : o.bind;
    in_addr addr{};
    if (inet_pton(AF_INET, bindText.c_str(), &addr) != 1) {
        std::fprintf(stderr, "calorvane-server: '%s' is not a dotted IPv4 address\n", o.bind.c_str());
        return 2;
    }
    if ((ntohl(addr.s_addr) >> 24) != 127) {
        std::fprintf(stderr,
                     "calorvane-server: refusing to bind %s: this server listens on loopback only "
                     "(127.0.0.0/8)\n",
                     bindText.c_str());
        return 2;
    }

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::perror("calorvane-server: socket");
        return 1;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(o.port));
    local.sin_addr = addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "calorvane-server: cannot bind %s:%d: %s\n", bindText.c_str(), o.port,
                     std::strerror(errno));
        close(fd);
        return 1;
    }

    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no restart: poll returns at once on a stop signal
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::printf("listening on %s:%d\n", bindText.c_str(), o.port);
    std::fflush(stdout);

    char buf[2048];
    while (!gStop) {
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, 500);
        if (r <= 0) continue;
        sockaddr_in peer{};
        socklen_t peerLen = sizeof peer;
        const ssize_t n =
            recvfrom(fd, buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&peer), &peerLen);
        if (n < 0) continue;
        char peerText[64];
        std::snprintf(peerText, sizeof peerText, "%s:%u", inet_ntoa(peer.sin_addr), ntohs(peer.sin_port));
        if (static_cast<size_t>(n) > sizeof buf) {
            std::printf("%s dropped: %zd bytes is too long\n", peerText, n);
            std::fflush(stdout);
            continue;
        }
        const std::string d(buf, static_cast<size_t>(n));
        std::string reply;
        std::string tag;
        if (d.size() == 2 && d[0] == 'v') {
            reply = o.version;
            std::printf("%s version \"%s\" -> \"%s\"\n", peerText, printable(d).c_str(), reply.c_str());
        } else if (validTemperRequest(d, tag)) {
            const std::time_t stamp = std::time(nullptr) - o.age;
            std::string why;
            auto t = currentTemperature(o, stamp, why);
            if (!t) {
                std::printf("%s dropped: temperature \"%s\": %s\n", peerText, printable(tag).c_str(),
                            why.c_str());
                std::fflush(stdout);
                continue;
            }
            reply = readingReply(stamp, *t);
            std::printf("%s temperature \"%s\" -> \"%s\"\n", peerText, printable(tag).c_str(), reply.c_str());
        } else {
            std::printf("%s dropped: malformed request \"%s\" (%zd bytes)\n", peerText, printable(d).c_str(),
                        n);
            std::fflush(stdout);
            continue;
        }
        std::fflush(stdout);
        sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), peerLen);
    }
    close(fd);
    std::printf("stopped\n");
    std::fflush(stdout);
    return 0;
}
