// SPDX-License-Identifier: GPL-3.0-or-later
// The per-user catalogue: which one the program reads, how a newer shipped
// catalogue's entries appear in the user's copy, and how a choice is kept.
#include "base/Cp1251.h"
#include "platform/stores/Files.h"
#include "settings/INI_Class.h"
#include "settings/UserCatalogue.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cv;
using namespace std::string_literals;

namespace {

const std::string kSelA = "A\\a1.png|Arial|1|40|16777215|0|0|0|2|-2|140|0|2|True|True|True|True|0|100|100|0|0";
const std::string kSelB = "B\\b1.png|Arial|0|30|255|0|0|0|2|-2|140|0|2|True|True|True|True|0|100|100|0|0";

// A program folder with a shipped catalogue; the per-user one is in a fresh
// config folder.
struct Folders {
    test::ScopedConfigHome home;
    test::TempDir program;
    FolderPaths paths;
    INI_Class ini;
    Folders(const std::string& shipped) {
        paths.AppDir = program.path() + "/";
        paths.IniPath = program.file("Calorvane.ini");
        paths.SkinDir = program.file("Glyphora/");
        test::writeFile(paths.IniPath, toCp1251(shipped));
    }
    std::string userPath() const { return UserCataloguePath(); }
    void writeUser(const std::string& text) {
        mkdir((home.path() + "/Calorvane").c_str(), 0700);
        test::writeFile(userPath(), toCp1251(text));
    }
};

std::string describe(const SkinCatalog& c) {
    std::string s;
    for (const auto& e : c)
        s += e.Code + "=" + e.File + " ";
    return s;
}

const std::string kShipped = "[General]\r\nSelected=" + kSelA +
                             "\r\n[Dir0]\r\nPath=A\r\nPic1=a1.png|Плашка\r\nPic2=a2.png\r\n"
                             "[Dir1]\r\nPath=B\r\nPic1=b1.png\r\n";

} // namespace

TEST(UserCatalogue, WithoutAUserCopyTheShippedCatalogueIsRead) {
    Folders f(kShipped);
    const CatalogueChoice c = ChooseCatalogue(f.ini, f.paths);
    EXPECT_FALSE(c.perUser);
    EXPECT_FALSE(c.exists);
    EXPECT_EQ(c.path, f.paths.IniPath);
    EXPECT_EQ(describe(c.entries), "0001=A\\a1.png 0002=A\\a2.png 0101=B\\b1.png ");
}

// The user's copy wins for "Selected" and the entries; what a newer shipped
// catalogue adds comes after the user's own entries, whose codes stay.
TEST(UserCatalogue, TheUserCopyIsReadAndANewerShippedCatalogueIsMergedIn) {
    Folders f(kShipped + "Pic2=b2.png\r\n[Dir2]\r\nPath=C\r\nPic1=c1.png\r\n");
    f.writeUser("[General]\r\nSelected=" + kSelB +
                "\r\n[Dir0]\r\nPath=B\r\nPic1=b1.png\r\n[Dir1]\r\nPath=A\r\nPic1=a1.png|мой\r\n");
    const CatalogueChoice c = ChooseCatalogue(f.ini, f.paths);
    ASSERT_TRUE(c.perUser) << c.problem;
    EXPECT_EQ(c.path, f.userPath());
    EXPECT_EQ(f.ini.ReadINIKey("General", "Selected", c.path, ""), kSelB);
    EXPECT_EQ(describe(c.entries), "0001=B\\b1.png 0002=B\\b2.png 0101=A\\a1.png 0102=A\\a2.png 0201=C\\c1.png ");

    // Keeping a choice writes the merged entries with the same numbering, so
    // the next start reads the same codes with nothing left to merge.
    std::string error;
    ASSERT_TRUE(KeepUserCatalogue(f.ini, f.paths, kSelA, false, &error)) << error;
    const CatalogueChoice again = ChooseCatalogue(f.ini, f.paths);
    EXPECT_TRUE(again.added.empty());
    EXPECT_EQ(describe(again.entries), describe(c.entries));
    EXPECT_EQ(f.ini.ReadINIKey("General", "Selected", f.userPath(), ""), kSelA);
    EXPECT_EQ(f.ini.ReadINIKey("Dir1", "Pic1", f.userPath(), ""), "a1.png|мой") << "the user's own text stays";
}

// 200 KB of random bytes, as a disk error or another program might leave.
static std::string randomBytes() {
    std::string bytes(200 * 1024, '\0');
    uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

TEST(UserCatalogue, ADamagedUserCopyFallsBackToTheShippedOneWithItsReason) {
    struct Case {
        const char* name;
        std::string text;
        bool raw; // written as they stand, not converted to code page 1251
        const char* problem;
    } cases[] = {
        {"empty", "", true, "is empty"},
        {"random bytes", randomBytes(), true, "is not a text file (it holds NUL bytes)"},
        {"zero bytes", "[General]\r\nSelected=" + kSelB + "\r\n\0\0\0[Dir0]\r\nPath=B\r\nPic1=b1.png\r\n"s, false,
         "is not a text file (it holds NUL bytes)"},
        {"no selection", "[Dir0]\r\nPath=B\r\nPic1=b1.png\r\n", false,
         "has no complete \"Selected\" configuration"},
        {"a cut selection", "[General]\r\nSelected=B\\b1.png|Arial|0\r\n[Dir0]\r\nPath=B\r\nPic1=b1.png\r\n", false,
         "has no complete \"Selected\" configuration"},
        {"no folder", "[General]\r\nSelected=" + kSelB + "\r\n", false, "has no skin folder"},
    };
    for (const Case& k : cases) {
        Folders f(kShipped);
        if (k.raw) {
            mkdir((f.home.path() + "/Calorvane").c_str(), 0700);
            test::writeFile(f.userPath(), k.text);
        } else {
            f.writeUser(k.text);
        }
        const CatalogueChoice c = ChooseCatalogue(f.ini, f.paths);
        EXPECT_FALSE(c.perUser) << k.name;
        EXPECT_TRUE(c.exists) << k.name;
        EXPECT_EQ(c.problem, k.problem) << k.name;
        EXPECT_EQ(c.path, f.paths.IniPath) << k.name;
        EXPECT_EQ(describe(c.entries), "0001=A\\a1.png 0002=A\\a2.png 0101=B\\b1.png ") << k.name;
    }
    // A folder in its place, and a file above the cap every catalogue read
    // applies (the same cap as the reader's, so the two never disagree).
    const std::pair<test::OddFile, const char*> odd[] = {
        {test::OddFile::Folder, "is not a regular file"},
        {test::OddFile::Oversized, "is larger than 128 MiB"},
    };
    for (const auto& [kind, problem] : odd) {
        Folders f(kShipped);
        test::makeOddFile(f.userPath(), kind);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ChooseCatalogue(f.ini, f.paths).problem, problem) << test::oddFileName(kind);
        testing::internal::GetCapturedStderr();
    }
}

// The first choice kept makes the copy from the shipped file's own bytes (code
// page 1251 text and line ends included); a fresh copy replaces a damaged one.
TEST(UserCatalogue, KeepingAChoiceCopiesTheShippedBytesAndResetReplacesADamagedCopy) {
    Folders f(kShipped);
    std::string error;
    ASSERT_TRUE(KeepUserCatalogue(f.ini, f.paths, kSelB, false, &error)) << error;
    const std::string shippedBytes = *platform::readWholeFile(f.paths.IniPath);
    const std::string userBytes = *platform::readWholeFile(f.userPath());
    EXPECT_EQ(userBytes.substr(userBytes.find("[Dir0]")), shippedBytes.substr(shippedBytes.find("[Dir0]")));
    EXPECT_EQ(f.ini.ReadINIKey("General", "Selected", f.userPath(), ""), kSelB);
    EXPECT_EQ(f.ini.ReadINIKey("Dir0", "Pic1", f.userPath(), ""), "a1.png|Плашка");

    f.writeUser("garbage\r\n");
    ASSERT_FALSE(ChooseCatalogue(f.ini, f.paths).perUser);
    ASSERT_TRUE(KeepUserCatalogue(f.ini, f.paths, kSelA, true, &error)) << error;
    const CatalogueChoice c = ChooseCatalogue(f.ini, f.paths);
    EXPECT_TRUE(c.perUser) << c.problem;
    EXPECT_EQ(f.ini.ReadINIKey("General", "Selected", f.userPath(), ""), kSelA);
}

// A config folder that cannot hold the file: the choice is not kept, the
// reason is told, and nothing is left half written.
TEST(UserCatalogue, AChoiceThatCannotBeWrittenIsReportedAndWritesNothing) {
    Folders f(kShipped);
    test::writeFile(f.home.path() + "/Calorvane", "a file where the folder should be");
    std::string error;
    EXPECT_FALSE(KeepUserCatalogue(f.ini, f.paths, kSelB, false, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ChooseCatalogue(f.ini, f.paths).perUser);
}

// A config folder that is a link into a folder of another user's: that user's
// catalogue is not read, and a choice is not written there.
TEST(UserCatalogue, AConfigFolderOfAnotherUserIsNeitherReadNorWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "making a folder of another user's needs root";
    Folders f(kShipped);
    const std::string theirs = f.home.path() + "/theirs";
    ASSERT_EQ(mkdir(theirs.c_str(), 0777), 0);
    test::writeFile(theirs + "/Calorvane.ini", toCp1251("[General]\r\nSelected=" + kSelB + "\r\n[Dir0]\r\nPath=B\r\nPic1=b1.png\r\n"));
    ASSERT_EQ(chmod(theirs.c_str(), 0777), 0);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    ASSERT_EQ(symlink(theirs.c_str(), (f.home.path() + "/Calorvane").c_str()), 0);
    const std::string before = test::describePath(theirs + "/Calorvane.ini");

    const CatalogueChoice c = ChooseCatalogue(f.ini, f.paths);
    EXPECT_FALSE(c.perUser);
    EXPECT_EQ(c.problem, "is in a folder that belongs to another user (uid 65534)");
    EXPECT_EQ(c.path, f.paths.IniPath);
    std::string error;
    EXPECT_FALSE(KeepUserCatalogue(f.ini, f.paths, kSelA, false, &error));
    EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
    EXPECT_EQ(test::describePath(theirs + "/Calorvane.ini"), before);
}
