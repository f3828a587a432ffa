// SPDX-License-Identifier: GPL-3.0-or-later
// The real server process on loopback addresses of its own: bad requests, a
// flood, the log it keeps, the help it gives and the confinement it puts
// itself in.
#include "LoopbackPeer.h"
#include "base/Version.h"
#include "protocol/TemperProtocol.h"
#include "platform/sandbox/Confinement.h"
#include "support/ServerProcess.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace cv::server {
namespace {

// Fixes the program to the server's own binary, so that a test gives nothing but the arguments. A
// test that sends datagrams waits for waitListening() first, because one sent before the socket is
// bound would be lost.
struct Server : test::ServerProcess {
    explicit Server(std::vector<std::string> args) : test::ServerProcess(CV_SERVER_PATH, std::move(args)) {}
};

// Sends one datagram and takes whatever reaches this peer next, without matching it to the
// request. An older reply still queued at the peer would therefore pass for the answer, so a test
// that expects several replies drains them first. The result is empty when nothing came in time.
std::optional<test::LoopbackPeer::Datagram> ask(test::LoopbackPeer& me, const std::string& addr, int port,
                                                const std::string& request) {
    me.sendTo(addr, port, request);
    return me.receive(1000);
}

TEST(ServerProcess, GivesNoReplyToABadRequestAndBoundsTheRepliesToEachAddress) {
    const std::string addr = "127.0.0.71";
    const int port = test::freeUdpPort(addr);
    Server server({"--bind", addr, "--port", std::to_string(port), "--temp", "4.5", "--burst=4"});
    ASSERT_TRUE(server.waitListening()) << server.err();
    const std::string good = protocol::buildTemperRequest("CvA_16_0001");
    // One flipped bit in the last byte leaves the length and the rest of a good request as they
    // were, so nothing but that byte can be the reason for the silence.
    std::string badCheck = good;
    badCheck.back() ^= 1;

    // Port 0 lets the kernel pick a free port for the peer.
    test::LoopbackPeer bad(addr, 0);
    // Each datagram is wrong in its own way: a changed last byte, text that merely begins like a
    // request, a "v" without the byte that follows it in the version request below, 600 bytes of
    // filler, and a 132-byte request with an overlong middle.
    for (const std::string& d : {badCheck, std::string("txabcX"), std::string("v"), std::string(600, 'x'),
                                 "tx" + std::string(129, 'a') + "?"})
        bad.sendTo(addr, port, d);
    // This wait also protects the next step: a late reply to one of the bad datagrams would
    // otherwise be taken by ask() as the answer to the good one.
    EXPECT_TRUE(bad.drain(300).empty()) << "no reply to a malformed request";
    ASSERT_TRUE(ask(bad, addr, port, good)) << "the sender itself is not shut out";

    // A flood from one address: a few replies, and the rest dropped.
    test::LoopbackPeer flood("127.0.0.72", 0);
    // Each datagram is the same good request, so a missing reply can come from the limit alone and
    // not from the content.
    for (int i = 0; i < 200; ++i)
        flood.sendTo(addr, port, good);
    // The drain lasts about half a second. At one reply each quarter second that adds two to the
    // burst of four, six in all, and the upper bound of eight leaves room for a slow sending loop.
    const size_t replies = flood.drain(500).size();
    EXPECT_GE(replies, 1u);
    EXPECT_LE(replies, 8u) << "the burst of four at once, and one a quarter second after";
    // Another address meanwhile gets its answer.
    test::LoopbackPeer other("127.0.0.73", 0);
    auto reply = ask(other, addr, port, good);
    ASSERT_TRUE(reply);
    // The bound grows with the request, so that a small datagram cannot set off a much larger one.
    EXPECT_LE(reply->bytes.size(), good.size() * 2 + 28) << "within the request's allowance";
    EXPECT_EQ(protocol::decodeReadingReply(reply->bytes)->temper, 4.5);
    // The request is two bytes, the letter v and the value 3. The server was started without
    // --report-version, so 1.06 is what it reports by default.
    EXPECT_EQ(ask(other, addr, port, "v\x03")->bytes, "1.06");

    // Without --verbose no line per exchange: the start and the source only.
    EXPECT_EQ(server.stop(), 0);
    // Read after the stop, so that lines written while shutting down are searched as well.
    const std::string out = server.out();
    EXPECT_EQ(out.find("dropped"), std::string::npos) << out;
    EXPECT_EQ(out.find(" -> "), std::string::npos) << out;
    EXPECT_NE(out.find("source: fixed value 4.5 reads 4.50 C"), std::string::npos) << out;
}

// Asks (a few times a second, for at most five seconds) until `done` holds for
// a reading reply; false if it never did.
bool askUntil(test::LoopbackPeer& me, const std::string& addr, int port, const std::function<bool(double)>& done) {
    const std::string request = protocol::buildTemperRequest("CvA_16_0001");
    for (int i = 0; i < 20; ++i) {
        // No reply, or one that does not decode, just means another try; `done` is called with
        // decoded readings alone.
        if (auto reply = ask(me, addr, port, request))
            if (auto r = protocol::decodeReadingReply(reply->bytes); r && done(r->temper)) return true;
        // A pause of 250 ms keeps the asking at four times a second or fewer, so that the server's
        // limit per address does not swallow the requests.
        usleep(250 * 1000);
    }
    return false;
}

// The server prints resolved paths, and the temporary folder may itself be reached through a link,
// so the expected text has to be resolved too. A path that cannot be resolved comes back
// unchanged.
std::string realFolder(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? buf : path;
}

// The values 7.5, 8.5 and 99 each belong to one file, so the reading in a reply tells which file
// the server has opened.
TEST(ServerProcess, ReadsOnlyTheFolderOfItsFileAndSaysSo) {
    const std::string addr = "127.0.0.74";
    const int port = test::freeUdpPort(addr);
    // The second folder is no part of the first. Both must lie on one file system, or the rename()
    // below would fail.
    test::TempDir dir, outside;
    test::writeFile(dir.file("reading"), "7.5\n");
    test::writeFile(outside.file("next"), "8.5\n");
    test::writeFile(outside.file("secret"), "99\n");
    // The short interval makes the server look at the file again between two requests, and the
    // high rate keeps the reply limit out of the way.
    Server server({"--bind", addr, "--port", std::to_string(port), "--rate", "100", "--interval", "1", "--file",
                   dir.file("reading")});
    ASSERT_TRUE(server.waitListening()) << server.err();
    // The test process asks the same kernel the server runs on, and the expectations below follow
    // the answer, so the test holds with and without Landlock.
    const bool confinable = platform::confinementVersion() > 0;
    const std::string startLine = server.out().substr(0, server.out().find('\n'));
    EXPECT_NE(startLine.find(confinable ? ", confined (Landlock " : ", not confined ("), std::string::npos)
        << startLine;
    if (confinable) {
        EXPECT_NE(startLine.find(") to: read " + realFolder(dir.path())), std::string::npos) << startLine;
    }

    test::LoopbackPeer me(addr, 0);
    EXPECT_TRUE(askUntil(me, addr, port, [](double t) { return t == 7.5; })) << server.out();
    // A new file renamed over the old one is read: the folder is what it may read.
    ASSERT_EQ(std::rename(outside.file("next").c_str(), dir.file("reading").c_str()), 0);
    // A rule tied to the first file would not cover this one, which is another file under the same
    // name.
    EXPECT_TRUE(askUntil(me, addr, port, [](double t) { return t == 8.5; })) << server.out();
    // A link out of the folder leads nowhere: the server keeps its last reading.
    ASSERT_EQ(std::remove(dir.file("reading").c_str()), 0);
    // symlink() does not replace an existing name, which is why the old file is removed first.
    ASSERT_EQ(symlink(outside.file("secret").c_str(), dir.file("reading").c_str()), 0);
    if (confinable) {
        const std::string refused = "cannot open " + dir.file("reading") + ": Permission denied";
        // The reading alone proves nothing, since 8.5 was served before the link existed. The log
        // line shows that the server has tried the link, and the 8.5 beside it that the old
        // reading outlived the refusal.
        EXPECT_TRUE(askUntil(me, addr, port, [&](double t) {
            return t == 8.5 && server.out().find(refused) != std::string::npos;
        })) << server.out();
    } else {
        // Without confinement the link is followed and 99 arrives, which shows that the refusal in
        // the other branch comes from the confinement and not from the setup.
        EXPECT_TRUE(askUntil(me, addr, port, [](double t) { return t == 99; })) << server.out();
    }
    EXPECT_EQ(server.stop(), 0);
}

// Landlock's limits pass on to child processes, so a shell started by the server shows them from
// within: its attempt to write decides which number it prints.
TEST(ServerProcess, ACommandRunsUnderTheConfinementAndWritesNothing) {
    const std::string addr = "127.0.0.75";
    const int port = test::freeUdpPort(addr);
    test::TempDir dir;
    // 3.5 when the write is refused, 99 when it is not.
    Server server({"--bind", addr, "--port", std::to_string(port), "--command", "/bin/sh", "-c",
                   "if echo x > " + dir.file("written") + "; then echo 99; else echo 3.5; fi"});
    ASSERT_TRUE(server.waitListening()) << server.err();
    const bool confinable = platform::confinementVersion() > 0;
    EXPECT_NE(server.out().find(confinable ? "confined (Landlock " : "not confined ("), std::string::npos)
        << server.out();
    test::LoopbackPeer me(addr, 0);
    const double want = confinable ? 3.5 : 99;
    EXPECT_TRUE(askUntil(me, addr, port, [&](double t) { return t == want; })) << server.out();
    // The number is only the shell's word, so the folder is checked too. This has to follow
    // askUntil(), which makes sure that the command has run.
    EXPECT_EQ(access(dir.file("written").c_str(), F_OK) == 0, !confinable);
    EXPECT_EQ(server.stop(), 0);
}

// The processes whose command line holds `word` as an argument.
std::vector<pid_t> processesWith(const std::string& word) {
    std::vector<pid_t> found;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        // Process folders in /proc have names made of digits alone; the other entries are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string cmdline = test::readFile(e.path() / "cmdline");
        // The kernel separates the arguments in cmdline with zero bytes, so a zero on both sides
        // matches a whole argument. "sleep 900012342" is found, while a shell holding "exec sleep
        // 900012342" as one argument is not. The length 1 is needed because a plain "\0" literal
        // would give an empty string.
        if (cmdline.find(std::string("\0", 1) + word + std::string("\0", 1)) != std::string::npos)
            found.push_back(std::stoi(name));
    }
    return found;
}

// Waits (bounded) until as many processes hold `word` as `n`.
bool waitForProcesses(const std::string& word, size_t n) {
    // The count must match exactly, so the same wait serves for processes that are to appear and
    // for those that are to be gone.
    return test::waitFor([&] { return processesWith(word).size() == n; }, 3000);
}

// A command that leaves things behind: a child in a session of its own that
// holds the output open, a child forked twice, a daemon; whatever it started
// ends when it exits, at its limit, or when the server stops, and its answer
// counts as soon as it has exited.
TEST(ServerProcess, WhateverACommandStartsEndsWithIt) {
    const std::string addr = "127.0.0.79";
    test::TempDir dir;
    struct Case {
        const char* name;
        const char* body; // SLEEP stands for a sleep that only this case runs
        const char* timeout;
        // Without a value the command never answers, and the case skips the asking.
        std::optional<double> reading;
        const char* log;   // a line the server writes when the command has ended
        size_t alive = 0;  // before the server's stop: processes that must be running
    };
    // The three forms slip away differently: setsid leaves the command's process group, the
    // subshell in brackets exits and leaves its child without that parent, and setsid -f forks and
    // gives up the output as well. Neither a signal to the group nor a look at direct children
    // would find them all.
    const Case cases[] = {
        {"a child in a session of its own holds the output", "setsid SLEEP &\necho 7.5\n", "5", 7.5,
         "reads 7.50 C"},
        {"a child forked twice", "(SLEEP &)\necho 2.5\n", "5", 2.5, "reads 2.50 C"},
        {"a daemon", "setsid -f sh -c 'exec SLEEP' </dev/null >/dev/null 2>&1\necho 4.5\n", "5", 4.5,
         "reads 4.50 C"},
        {"all three and a command that hangs, at its limit",
         "setsid SLEEP &\n(SLEEP &)\nsetsid -f SLEEP </dev/null >/dev/null 2>&1\nexec SLEEP\n", "1", std::nullopt,
         "gave no answer within 1000 ms and was killed"},
        {"all three and a command that hangs, at the server's stop",
         "setsid SLEEP &\n(SLEEP &)\nsetsid -f SLEEP </dev/null >/dev/null 2>&1\nexec SLEEP\n", "600", std::nullopt,
         nullptr, 4},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With process id 1234 and index 2 the mark is 900012342. Ten numbers per process id are
        // enough for the five cases, and as a number of seconds it is far too long for the sleep
        // to end by itself during the test.
        const std::string mark = std::to_string(900000000 + getpid() * 10 + index);
        std::string body = c.body;
        // The loop ends because the replacement is in lower case and is not found again.
        for (size_t at; (at = body.find("SLEEP")) != std::string::npos;)
            body.replace(at, 5, "sleep " + mark);
        // The index moves on here, after the mark was made from it, so the script and its mark
        // carry the same number.
        const std::string program = dir.file("command" + std::to_string(index++) + ".sh");
        test::writeFile(program, "#!/bin/sh\n" + body);
        ASSERT_EQ(chmod(program.c_str(), 0700), 0);
        const int port = test::freeUdpPort(addr);
        // The long interval keeps the server from running the command a second time, which would
        // start new sleeps and upset the counts.
        Server server({"--bind=" + addr, "--port=" + std::to_string(port), "--interval=3600",
                       "--timeout=" + std::string(c.timeout), "--command", program});
        ASSERT_TRUE(server.waitListening()) << server.err();
        if (c.reading) {
            test::LoopbackPeer me(addr, 0);
            EXPECT_TRUE(askUntil(me, addr, port, [&](double t) { return t == *c.reading; })) << server.out();
        }
        if (c.log) {
            EXPECT_TRUE(test::waitFor([&] { return server.out().find(c.log) != std::string::npos; }, 3000))
                << server.out();
            // Checked while the server still runs, so it is the end of the command and not the
            // server's stop that has cleared them away.
            EXPECT_TRUE(waitForProcesses(mark, 0)) << processesWith(mark).size() << " left\n" << server.out();
        } else {
            // All four must be running first, or the check after the stop could pass with nothing
            // there to end.
            EXPECT_TRUE(waitForProcesses(mark, c.alive)) << processesWith(mark).size() << " running";
        }
        EXPECT_EQ(server.stop(), 0);
        EXPECT_TRUE(waitForProcesses(mark, 0)) << processesWith(mark).size() << " left after the stop";
    }
}

TEST(ServerProcess, WithoutConfinementItRunsOnOrRefusesAsAsked) {
    const std::string addr = "127.0.0.76";
    for (const bool require : {false, true}) {
        const int port = test::freeUdpPort(addr);
        // The wrapper takes an error number, then the program to run and that program's arguments.
        // The messages expected below name the same ENOSYS.
        std::vector<std::string> args{std::to_string(ENOSYS), CV_SERVER_PATH, "--bind", addr, "--port",
                                      std::to_string(port), "--temp", "1.5"};
        if (require) args.push_back("--require-confinement");
        test::ServerProcess server(CV_NO_LANDLOCK_PATH, args);
        if (require) {
            // The server is expected to end by itself here, so the test waits for its exit instead
            // of stopping it.
            EXPECT_EQ(server.waitExit(), 1) << server.out();
            EXPECT_NE(server.err().find("cannot confine itself (this kernel has no Landlock (ENOSYS)); not starting"),
                      std::string::npos)
                << server.err();
            // The refusal must come before the server announces its socket, not after it has begun
            // to serve.
            EXPECT_EQ(server.out().find("listening on"), std::string::npos) << server.out();
            continue;
        }
        ASSERT_TRUE(server.waitListening()) << server.err();
        EXPECT_NE(server.out().find(", not confined (this kernel has no Landlock (ENOSYS)), running on without it\n"),
                  std::string::npos)
            << server.out();
        test::LoopbackPeer me(addr, 0);
        EXPECT_TRUE(askUntil(me, addr, port, [](double t) { return t == 1.5; })) << server.out();
        EXPECT_EQ(server.stop(), 0);
    }
}

TEST(ServerProcess, VersionPrintsItsOwnAndTheReportedOneIsAnOptionOfItsOwn) {
    Server version({"--version"});
    ASSERT_EQ(version.waitExit(), 0);
    // Built from the constants of base/Version.h, so a new version number needs no change here.
    EXPECT_EQ(version.out(), "calorvane-server " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) +
                                 "." + std::to_string(kVersionPatch) + "\n");
    EXPECT_EQ(version.err(), "");

    const std::string addr = "127.0.0.70";
    const int port = test::freeUdpPort(addr);
    Server server({"--bind=" + addr, "--port=" + std::to_string(port), "--temp=2", "--report-version=1.07"});
    ASSERT_TRUE(server.waitListening()) << server.err();
    test::LoopbackPeer me(addr, 0);
    auto reply = ask(me, addr, port, "v\x03");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->bytes, "1.07");
    EXPECT_EQ(server.stop(), 0);
}

TEST(ServerProcess, HelpListsEveryOption) {
    Server server({"--help"});
    ASSERT_EQ(server.waitExit(), 0);
    const std::string out = server.out();
    EXPECT_NE(out.find("after '='"), std::string::npos) << "the --name=value form";
    EXPECT_NE(out.find("Formerly --version"), std::string::npos) << "where the reported version went";
    // This list is kept by hand, so a new option is checked only once it is added here. The two
    // spaces before a name and the space or line end after it keep --w1 from being found inside
    // --w1-root.
    for (const char* option : {"--bind", "--port", "--temp", "--file", "--w1", "--w1-root", "--hwmon", "--command",
                               "--timeout", "--curve", "--interval", "--age", "--report-version", "--rate",
                               "--burst", "--verbose", "--require-confinement", "--version", "--help"})
        EXPECT_TRUE(out.find(std::string("  ") + option + " ") != std::string::npos ||
                    out.find(std::string("  ") + option + "\n") != std::string::npos)
            << option << "\n" << out;
}

} // namespace
} // namespace cv::server
