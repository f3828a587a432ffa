// SPDX-License-Identifier: GPL-3.0-or-later
// Faults the fuzz targets found, kept fixed.
#include "client/CacheText.h"
#include "settings/INI_Class.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace cv {
namespace {

// Checks two text round trips at their edges: numbers near the limit of a double through the
// reading cache, and an INI value on an unfinished last line through a write to the same file.
// Each test reads back what was written.
TEST(FuzzFindings, TheLargestNumbersWrittenToTheReadingCacheReadBack) {
    for (double v : {DBL_MAX, -DBL_MAX, std::nextafter(DBL_MAX, 0.0), 1.797693134862315e308}) {
        const std::string text = client::formatCacheNumber(v);
        const auto back = client::parseCacheNumber(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_NEAR(*back / v, 1.0, 1e-14) << text;
    }
    EXPECT_EQ(client::formatCacheNumber(1.5e300), "1,5E+300") << "other numbers keep their form";
}

TEST(FuzzFindings, AWriteToTheCatalogueKeepsAValueOnALastLineCutAfterItsCarriageReturn) {
    test::TempDir dir;
    const INI_Class ini;
    // The text ends in a lone carriage return with no line feed. Writing to "General" needs a
    // section the file lacks, while writing to "Dir0" adds a key right after the unfinished line.
    struct Case {
        const char* file;
        const char* section; // of the write
    } cases[] = {{"[Dir0]\r\nPath=Winter\r", "General"}, {"[Dir0]\r\nPath=Winter\r", "Dir0"}};
    for (const Case& c : cases) {
        const std::string path = dir.file("Calorvane.ini");
        test::writeFile(path, c.file);
        ASSERT_EQ(ini.ReadINIKey("Dir0", "Path", path, ""), "Winter");
        ASSERT_TRUE(ini.WriteInIKey(c.section, "Selected", "x", path));
        EXPECT_EQ(ini.ReadINIKey("Dir0", "Path", path, ""), "Winter") << c.section;
        EXPECT_EQ(ini.ReadINIKey(c.section, "Selected", path, ""), "x") << c.section;
    }
}

} // namespace
} // namespace cv
