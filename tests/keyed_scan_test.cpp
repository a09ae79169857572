// A keyed scan copies into the table only the rows that may matter, yet answers as if it stored
// every row it passed: a row too large for the table still fails the scan at its line.
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using test_support::fetch_outcome;
using test_support::row_reader;
using test_support::temp_dir;

TEST(KeyedScan, RowTooLargeAfterSmallerRowsFailsTheScanAtItsLine) {
    const temp_dir dir;
    const std::string large = std::string(150, 'x') + " " + std::string(100, 'y') + " z\n";
    const std::string path = dir.write("rows", "a b c\n" + large + "d e f\n");
    row_reader measure(path, 3, 4096);
    row_reader reader(path, 3, conf_reader_sizeof(measure.get()) + 200);
    EXPECT_EQ(reader.keyed("d", 0), (fetch_outcome{"ERR_NO_SPACE", {}, "Error on line 2.\n"}));
    EXPECT_EQ(reader.keyed("a", 0), (fetch_outcome{"OK", {"a", "b", "c"}, ""}));
}

TEST(KeyedScan, RowsPassedOverLeaveTheMatchAndTheMessagesAsTheyWere) {
    const temp_dir dir;
    const std::string path =
        dir.write("rows", "long_one long_two long_three\na b c\nd e f\nshort row\ng h i\n");
    row_reader reader(path, 3, 160);
    EXPECT_EQ(reader.keyed("d", 0), (fetch_outcome{"OK", {"d", "e", "f"}, ""}));
    EXPECT_EQ(reader.keyed("f", 2), (fetch_outcome{"OK", {"d", "e", "f"}, ""}));
    EXPECT_EQ(
        reader.keyed("g", 0),
        (fetch_outcome{"ERR_FORMAT", {}, "Found 2 columns instead of 3.\nError on line 4.\n"}));
    EXPECT_EQ(
        reader.keyed("nothing", 1),
        (fetch_outcome{"ERR_FORMAT", {}, "Found 2 columns instead of 3.\nError on line 4.\n"}));
}

}  // namespace
