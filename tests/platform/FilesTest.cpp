// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stores/Files.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace cv::platform;
using cv::test::readFile;
using cv::test::TempDir;
using cv::test::writeFile;
using cv::test::oddFileName;

TEST(Files, CataloguePathsBecomeNativePaths) {
    // Only the backslashes change; slashes already there stay, so a path that mixes both comes out
    // whole.
    EXPECT_EQ(nativePath("Winter\\sun.png"), "Winter/sun.png");
    EXPECT_EQ(nativePath("/opt/cv/Glyphora/Winter\\sun.png"), "/opt/cv/Glyphora/Winter/sun.png");
    EXPECT_EQ(nativePath("plain.png"), "plain.png");
}

TEST(Files, FileExistsIsTrueOnlyForFiles) {
    TempDir dir;
    writeFile(dir.file("Winter/sun.png"), "png");
    EXPECT_TRUE(fileExists(dir.file("Winter/sun.png")));
    // The backslash shows that fileExists converts the path itself, so callers may pass catalogue
    // paths as they are.
    EXPECT_TRUE(fileExists(dir.path() + "/Winter\\sun.png"));
    EXPECT_FALSE(fileExists(dir.file("Winter")));
    EXPECT_FALSE(fileExists(dir.file("missing.png")));
    EXPECT_FALSE(fileExists(""));
}

TEST(Files, AnAtomicWriteCreatesFoldersAndReplacesTheWholeFile) {
    TempDir dir;
    // Neither a nor b exists yet, so the first write has to make both folders.
    const std::string path = dir.file("a/b/store");
    ASSERT_TRUE(writeFileAtomically(path, "first version, rather long"));
    // The second text is shorter than the first, 6 bytes against 26, so any rest of the old
    // contents would show in the read below.
    ASSERT_TRUE(writeFileAtomically(path, "second"));
    EXPECT_EQ(readFile(path), "second");
    EXPECT_EQ(readWholeFile(path), std::optional<std::string>("second"));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // A file that is new gets 0600, private to its owner. The mask drops the bits for the file
    // type.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(readWholeFile(dir.file("missing")).has_value());
}

TEST(Files, AnAtomicWriteKeepsThePermissionsOfTheFileItReplaces) {
    TempDir dir;
    const std::string path = dir.file("Calorvane.ini");
    writeFile(path, "old");
    // The mode is set outright so that the umask has no say in it, and 0644 differs from the 0600
    // of a new file, so a mode that was not carried over is noticed.
    chmod(path.c_str(), 0644);
    ASSERT_TRUE(writeFileAtomically(path, "new"));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(Files, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    writeFile(dir.file("folder/inside"), "x");
    EXPECT_FALSE(writeFileAtomically(dir.file("folder"), "data")); // the target is a folder
    EXPECT_FALSE(writeFileAtomically(dir.path() + "/", "data"));
    // Root is not held back by the permission bits, so the write into the read-only folder would
    // succeed and the case would prove nothing.
    if (geteuid() != 0) {
        const std::string ro = dir.file("ro");
        mkdir(ro.c_str(), 0700);
        writeFile(ro + "/store", "old");
        // The old file must be in place before this. With 0500 the folder can still be read and
        // entered, but no entry can be created or replaced in it.
        chmod(ro.c_str(), 0500);
        EXPECT_FALSE(writeFileAtomically(ro + "/store", "new"));
        EXPECT_EQ(readFile(ro + "/store"), "old");
        // The write permission comes back so that the file inside can be deleted when the test
        // folder is cleaned up.
        chmod(ro.c_str(), 0700);
    }
}

TEST(Files, TemporaryFilesOfADeadWriterAreRemovedByTheNextWrite) {
    TempDir dir;
    const std::string path = dir.file("store");
    // A process id far above any the kernel hands out is certainly not running.
    const std::string stale = path + ".tmp-2147483600-abcdef";
    // This name carries the id of the test itself, which is running, so the file counts as one
    // still being written and must stay.
    const std::string mine = path + ".tmp-" + std::to_string(getpid()) + "-keepme";
    writeFile(stale, "torn");
    writeFile(mine, "busy");
    ASSERT_TRUE(writeFileAtomically(path, "data"));
    EXPECT_FALSE(fileExists(stale));
    EXPECT_TRUE(fileExists(mine));
}

TEST(Files, WhatIsNotARegularFileOfASensibleSizeReadsAsAbsentWithoutBlocking) {
    for (const cv::test::OddFile kind : cv::test::oddFileKinds()) {
        TempDir dir;
        const std::string path = dir.file("store");
        cv::test::makeOddFile(path, kind);
        // Taken before any call, to show at the end of the round that neither reading nor writing
        // altered what lies at the path.
        const std::string before = cv::test::describePath(path);
        testing::internal::CaptureStderr();
        // The name is written out in full because the test helpers have a readFile as well.
        const FileRead r = cv::platform::readFile(path);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(r.status, ReadStatus::Ok) << oddFileName(kind);
        // Something is there, so it must not be reported as Absent: a caller could take that for a
        // store not yet made. readWholeFile below has no status and gives nothing in both cases.
        EXPECT_NE(r.status, ReadStatus::Absent) << oddFileName(kind);
        EXPECT_TRUE(r.bytes.empty()) << oddFileName(kind);
        EXPECT_FALSE(readWholeFile(path).has_value()) << oddFileName(kind);
        EXPECT_NE(said.find(path), std::string::npos) << oddFileName(kind) << ": " << said;
        // Nothing is written through or in place of what is not a file.
        if (kind != cv::test::OddFile::Oversized && kind != cv::test::OddFile::NoPermission &&
            kind != cv::test::OddFile::LinkLoop) {
            // For the three kinds left out no write is tried, so the comparison that follows
            // covers only the reading there.
            EXPECT_FALSE(writeFileAtomically(path, "new")) << oddFileName(kind);
        }
        EXPECT_EQ(cv::test::describePath(path), before) << oddFileName(kind);
    }
}

TEST(Files, AReadStopsAtTheCallersCapAndSaysWhy) {
    TempDir dir;
    const std::string path = dir.file("skin.png");
    // One byte over the first cap of 16 and exactly at the second of 17, which shows that a file
    // as large as the cap still reads.
    writeFile(path, std::string(17, 'x'));
    testing::internal::CaptureStderr();
    EXPECT_EQ(cv::platform::readFile(path, 16).status, ReadStatus::TooLarge);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("larger than 16 bytes"), std::string::npos);
    const FileRead fits = cv::platform::readFile(path, 17);
    EXPECT_EQ(fits.status, ReadStatus::Ok);
    EXPECT_EQ(fits.bytes, std::string(17, 'x'));
    // A plain absence is no news.
    testing::internal::CaptureStderr();
    EXPECT_EQ(cv::platform::readFile(dir.file("missing")).status, ReadStatus::Absent);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Files, TheIdentityOfAFileChangesWithEveryChangeOfIt) {
    TempDir dir;
    const std::string path = dir.file("store");
    EXPECT_EQ(fileIdentity(path).error, ENOENT);
    FileIdentity written;
    // The write hands out the identity of the file it put in place. It has to equal what a later
    // look or read gives, so that a caller can recognise its own write.
    ASSERT_TRUE(writeFileAtomically(path, "one", 0600, &written));
    EXPECT_EQ(fileIdentity(path), written);
    EXPECT_EQ(cv::platform::readFile(path).identity, written);
    // The new text is as long as the old one, so the size cannot be what gives the change away.
    ASSERT_TRUE(writeFileAtomically(path, "two"));
    EXPECT_NE(fileIdentity(path), written);
    // File times advance in coarse steps, so a chmod right after the write could leave the same
    // change time as the write itself.
    cv::test::waitUntilFileSettles(path);
    const FileIdentity before = fileIdentity(path);
    chmod(path.c_str(), 0644); // a change of mode alone is a change too
    EXPECT_NE(fileIdentity(path), before);
}

// What writers killed mid-write left, of any file in the folder, goes; what
// running writers are making, and files whose names only look alike, stay.
TEST(Files, LeftoverTemporariesOfDeadWritersGoWhateverFileTheyWereFor) {
    TempDir dir;
    const std::string dead = "2147483600"; // certainly not a running process
    const std::string live = std::to_string(getpid());
    // A leftover is known by ".tmp-", the number of a process and six more characters. "short" has
    // five and "notapid" is no number, so both of these stay although no running writer owns them.
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {"Calorvane.ini.tmp-" + dead + "-Ab3dEf", true},
        {"settings.store.tmp-" + dead + "-x1y2z3", true},
        {"Calorvane.ini.tmp-" + live + "-Ab3dEf", false},
        {"Calorvane.ini.tmp-" + dead + "-short", false},
        {"Calorvane.ini.tmp-notapid-Ab3dEf", false},
        {"Calorvane.ini", false},
    };
    for (const auto& c : cases)
        writeFile(dir.file(c.name), "x");
    // One pass over the folder takes the leftovers of both target files, without being told their
    // names.
    removeLeftoverTemporaries(dir.path());
    for (const auto& c : cases)
        EXPECT_EQ(fileExists(dir.file(c.name)), !c.removed) << c.name;
}
