// SPDX-License-Identifier: GPL-3.0-or-later
// The process confining its own file access, tried in forked children (the
// confinement lasts for the rest of a process's life).
#include "platform/sandbox/Confinement.h"
#include "support/InChild.h"
#include "support/NoLandlock.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cv::platform {
namespace {

using test::inChild;

// The error a call gives: 0 for success.
int errorOf(int rc) {
    // errno means something only after a failed call, so a success must give 0 here and not
    // whatever an earlier call left behind.
    return rc < 0 ? errno : 0;
}
// Tries one open and gives its error, or 0 when it works. The descriptor is closed again at once,
// so a success leaves nothing open, though with O_CREAT the new file stays. The mode 0600 counts
// only for flags with O_CREAT.
int openError(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    const int e = fd < 0 ? errno : 0;
    if (fd >= 0) close(fd);
    return e;
}

// Gives an empty string when the result is the wanted one and a line of text when it is not, so a
// child can add up many checks and hand every mismatch back at once. With got 0 and want EACCES,
// "create a file" becomes "create a file: succeeded, not Permission denied".
std::string expectError(const char* what, int got, int want) {
    if (got == want) return {};
    return std::string(what) + ": " + (got ? std::strerror(got) : "succeeded") + ", not " +
           (want ? std::strerror(want) : "success") + "\n";
}

// On a kernel without confinement the wrapper must say so, and confine
// nothing, rather than fail silently; the cases below then end here.
bool unavailableAndSaysSo(const std::vector<FileRule>& rules) {
    std::string why;
    // Version 0 stands for no confinement. With any other version the caller goes on to its real
    // cases.
    if (confinementVersion(&why) != 0) return false;
    EXPECT_FALSE(why.empty());
    // The attempt is made in a child even here: were the wrapper to confine after all, the test
    // process could not shake it off and later tests would fail.
    const std::string r = inChild([&](int, int) {
        const Confinement c = confineFiles(rules);
        return !c.confined && c.abi == 0 && !c.error.empty() ? std::string() : "claimed a confinement";
    });
    EXPECT_EQ(r, "");
    return true;
}

TEST(Confinement, ReadsOnlyBeneathTheFolderAndWritesNothing) {
    test::TempDir dir, outside;
    test::writeFile(dir.file("reading"), "21.5\n");
    test::writeFile(outside.file("next"), "22.0\n");
    if (unavailableAndSaysSo({{dir.path(), ReadFiles}})) return;

    // The first function runs in the child and returns the text of its failures; the second runs
    // in the parent, which stays unconfined and can change the folder meanwhile.
    const std::string r = inChild(
        [&](int fromParent, int toParent) {
            // The second rule names a file that was never created. Such a rule must not spoil the
            // others: the confinement still takes hold, and the path turns up in the missing list.
            const Confinement c = confineFiles({{dir.path(), ReadFiles}, {outside.file("gone"), ReadFiles}});
            if (!c.confined) return "not confined: " + c.error;
            if (c.missing != std::vector<std::string>{outside.file("gone")})
                return std::string("missing not listed");
            std::string fails;
            fails += expectError("read a file in the folder", openError(dir.file("reading"), O_RDONLY), 0);
            // The right to read files beneath a folder includes listing the folder itself.
            fails += expectError("list the folder", openError(dir.path(), O_RDONLY | O_DIRECTORY), 0);
            // Ordinary permissions let everyone read this file, so EACCES can come only from the
            // confinement.
            fails += expectError("read /etc/passwd", openError("/etc/passwd", O_RDONLY), EACCES);
            // The file exists, so a refusal shows as EACCES; a path that was not there would give
            // ENOENT and prove nothing.
            fails += expectError("read beside the folder", openError(outside.file("next"), O_RDONLY), EACCES);
            fails +=
                expectError("write a file in the folder", openError(dir.file("reading"), O_WRONLY), EACCES);
            fails += expectError("create a file", openError(dir.file("new"), O_WRONLY | O_CREAT), EACCES);
            // Truncation is the kernel's to refuse from its third version on.
            if (c.abi >= 3)
                fails += expectError("truncate", errorOf(::truncate(dir.file("reading").c_str(), 0)), EACCES);
            fails += expectError("make a folder", errorOf(::mkdir(dir.file("sub").c_str(), 0700)), EACCES);
            // The removal must fail for the steps after it to mean anything: with the file gone,
            // the rename would report ENOENT instead of EACCES.
            fails += expectError("remove a file", errorOf(::unlink(dir.file("reading").c_str())), EACCES);
            fails += expectError("rename in the folder",
                                 errorOf(::rename(dir.file("reading").c_str(), dir.file("moved").c_str())),
                                 EACCES);
            // Making a link does not open its target, so what is refused here is the new entry in
            // the folder.
            fails += expectError("make a link", errorOf(::symlink("/etc/passwd", dir.file("link").c_str())),
                                 EACCES);
            fails +=
                expectError("write /tmp", openError("/tmp/calorvane-confined", O_WRONLY | O_CREAT), EACCES);
            // The parent renames a new file over the reading: the new file reads.
            char go = 0;
            // The child says it is ready and then blocks until the parent answers, so the rename
            // is over before the file is opened again. It cannot rename the file itself, being
            // confined.
            if (write(toParent, "r", 1) != 1 || read(fromParent, &go, 1) != 1)
                return std::string("no handshake");
            std::string text;
            // This is the very file that was refused at its old place. It reads now because the
            // rule belongs to the folder and covers what is moved in later, not just the files
            // present when the rule was made.
            int fd = ::open(dir.file("reading").c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return fails + "the renamed file does not read: " + std::strerror(errno);
            char buf[16];
            const ssize_t n = read(fd, buf, sizeof buf);
            close(fd);
            // The old text "21.5" with its line end is five bytes long too, so the length alone
            // would not tell the two files apart.
            if (n != 5 || std::string(buf, 5) != "22.0\n") fails += "the renamed file reads the old text\n";
            return fails;
        },
        [&](int toChild, int fromChild) {
            // The rename waits for the child's byte, because an earlier one would swap the file
            // while the checks on it are still running. The answer is sent whether or not that
            // byte came.
            char ready = 0;
            if (read(fromChild, &ready, 1) == 1)
                std::rename(outside.file("next").c_str(), dir.file("reading").c_str());
            (void)!write(toChild, "g", 1);
        });
    EXPECT_EQ(r, "");
    // Only the child was confined.
    EXPECT_EQ(test::readFile(dir.file("reading")), "22.0\n");
    EXPECT_EQ(openError("/etc/passwd", O_RDONLY), 0);
}

TEST(Confinement, RunsProgramsAndWritesOnlyWhereARuleSays) {
    test::TempDir dir;
    if (unavailableAndSaysSo({{"/", ReadFiles | ExecuteFiles}})) return;
    const std::string r = inChild([&](int, int) {
        // Rights from several rules add up: "/" gives reading and running everywhere, and the
        // second rule adds writing for /dev/null alone.
        const Confinement c = confineFiles({{"/", ReadFiles | ExecuteFiles}, {"/dev/null", WriteFiles}});
        if (!c.confined) return "not confined: " + c.error;
        std::string fails;
        fails += expectError("read /etc/passwd", openError("/etc/passwd", O_RDONLY), 0);
        fails += expectError("write /dev/null", openError("/dev/null", O_WRONLY), 0);
        fails += expectError("create in the folder", openError(dir.file("new"), O_WRONLY | O_CREAT), EACCES);
        // A program started now runs, and inherits the confinement.
        const std::string cmd = "/bin/sh -c 'echo x > " + dir.file("by-child") + "' 2>/dev/null; echo $?";
        // The shell that popen starts needs the rule for /dev/null to redirect the errors. The
        // inner shell tries to create the file, and echo prints its exit status: "0" means the
        // file was written, another number that it was refused.
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return fails + "popen failed";
        char buf[16] = {};
        (void)!fgets(buf, sizeof buf, p);
        // This waits for the shell to end, so the parent's look for the file afterwards cannot
        // come too early.
        pclose(p);
        if (std::string(buf) == "0\n") fails += "a child wrote a file\n";
        // The buffer starts zeroed, so it stays an empty string if no line was read, which tells a
        // program that never ran from one that was refused.
        if (std::string(buf).empty()) fails += "the program did not run\n";
        return fails;
    });
    EXPECT_EQ(r, "");
    EXPECT_NE(access(dir.file("by-child").c_str(), F_OK), 0);
}

TEST(Confinement, SaysSoWhereTheKernelOrAFilterRefusesIt) {
    test::TempDir dir;
    // Each error is paired with words its message must hold, so that a user can tell a kernel
    // without the feature from one where it is switched off or the call is forbidden.
    for (const auto& [err, words] : {std::pair{ENOSYS, "no Landlock"}, std::pair{EOPNOTSUPP, "turned off"},
                                     std::pair{EPERM, "refused"}}) {
        // Every error gets a child of its own, so one refusal does not carry over to the next
        // round. The names are captured by explicit copies because structured bindings cannot be
        // captured directly before C++20.
        const std::string r = inChild([&, err = err, words = words](int, int) {
            // This has to come before the version is asked for, or the answer would be that of the
            // real kernel.
            if (!test::refuseLandlock(err)) return std::string("no filter");
            std::string why;
            if (confinementVersion(&why) != 0) return std::string("a version despite the filter");
            const Confinement c = confineFiles({{dir.path(), ReadFiles}});
            if (c.confined || c.abi != 0) return std::string("claims a confinement");
            if (c.error.find(words) == std::string::npos) return "unclear reason: " + c.error;
            // Nothing was confined.
            return openError("/etc/passwd", O_RDONLY) == 0 ? std::string()
                                                           : std::string("confined after all");
        });
        EXPECT_EQ(r, "") << err;
    }
}

TEST(Confinement, DescribesItsRules) {
    EXPECT_EQ(describeRules({}), "no file access");
    // The rules are listed in the order given, split by commas, with the rights of one rule joined
    // by a plus sign.
    EXPECT_EQ(
        describeRules({{"/srv/a", ReadFiles}, {"/", ReadFiles | ExecuteFiles}, {"/dev/null", WriteFiles}}),
        "read /srv/a, read+execute /, write /dev/null");
}

} // namespace
} // namespace cv::platform
