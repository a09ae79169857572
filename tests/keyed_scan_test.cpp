// A keyed scan copies into the table only the rows that may matter, yet answers as if it stored
// every row it passed: a row too large for the table still fails the scan at its line.
#include "row_fixtures.hpp"
#include "row_reader.hpp"
#include "table_costs.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::fetch_outcome;
using test_support::row_reader;
using test_support::source_bytes;
using test_support::table_bytes;
using test_support::temp_dir;
using test_support::too_few_columns;

TEST(KeyedScan, RowTooLargeAfterSmallerRowsFailsTheScanAtItsLine) {
    const temp_dir dir;
    const std::vector<std::string> large = {std::string(150, 'x'), std::string(100, 'y'), "z"};
    const std::string path =
        dir.write("rows", "a b c\n" + large[0] + " " + large[1] + " z\nd e f\n");
    // Room for every row but the large one, by a byte.
    row_reader reader(path, 3, source_bytes(path, 3) + table_bytes(large) - 1);
    EXPECT_EQ(reader.keyed("d", 0), (fetch_outcome{"ERR_NO_SPACE", {}, "Error on line 2.\n"}));
    EXPECT_EQ(reader.keyed("a", 0), (fetch_outcome{"OK", {"a", "b", "c"}, ""}));
}

TEST(KeyedScan, RowsPassedOverLeaveTheMatchAndTheMessagesAsTheyWere) {
    const temp_dir dir;
    const std::string path =
        dir.write("rows", "long_one long_two long_three\na b c\nd e f\nshort row\ng h i\n");
    // Room for the longest row and no more.
    row_reader reader(path, 3,
                      source_bytes(path, 3) + table_bytes({"long_one", "long_two", "long_three"}));
    EXPECT_EQ(reader.keyed("d", 0), (fetch_outcome{"OK", {"d", "e", "f"}, ""}));
    EXPECT_EQ(reader.keyed("f", 2), (fetch_outcome{"OK", {"d", "e", "f"}, ""}));
    const fetch_outcome short_line{"ERR_FORMAT", {}, too_few_columns(2, 3, 4)};
    EXPECT_EQ(reader.keyed("g", 0), short_line);
    EXPECT_EQ(reader.keyed("nothing", 1), short_line);
}

std::string row_of(size_t first, size_t second, size_t third) {
    return std::string(first, 'a') + " " + std::string(second, 'b') + " " +
           std::string(third, 'c') + "\n";
}

// Whatever the table charges for a row (ours charges its bytes; another may charge a header an
// entry, or round each text up), a keyed fetch fails at the first row a sequential fetch could not
// store, in a reader of any size.
TEST(KeyedScan, FailsWhereSequentialFetchesFailInAReaderOfAnySize) {
    const temp_dir dir;
    const std::string files[] = {
        // Rows of one, two and three columns of about the same bytes in all.
        dir.write("shapes", "a b c\n" + row_of(125, 1, 1) + row_of(42, 42, 41) + row_of(60, 60, 1) +
                                "key y z\n"),
        // Cut for a table of 8-byte entry headers and 8-byte blocks: 92 bytes of texts in blocks
        // of 128; then 91 in blocks of 136; then 507 in blocks of 552, more than the 520 of the
        // one 511-byte text that shows the most a line can need.
        dir.write("blocks", "x y z\n" + row_of(87, 1, 1) + row_of(24, 24, 40) +
                                row_of(168, 168, 168) + "key y z\n"),
    };
    for (const std::string &path : files) {
        const uint32_t least = source_bytes(path, 3);
        for (uint32_t room = 0; room < 640; ++room) {
            SCOPED_TRACE(path + ", room " + std::to_string(room));
            row_reader sequential(path, 3, least + room);
            fetch_outcome last;
            do {
                last = sequential.sequential();
            } while (last.status == "OK" && last.columns[0] != "key");
            row_reader keyed(path, 3, least + room);
            ASSERT_EQ(keyed.keyed("key", 0), last);
        }
    }
}

}  // namespace
