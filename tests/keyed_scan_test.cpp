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

// Whatever the table charges for a row (ours charges its bytes; another may charge a header an
// entry, or round each text up), a keyed fetch fails at the first row a sequential fetch could not
// store, in a reader of any size: rows of one, two and three columns of the same bytes in all.
TEST(KeyedScan, FailsWhereSequentialFetchesFailInAReaderOfAnySize) {
    const temp_dir dir;
    const std::string path =
        dir.write("rows", "a b c\n" + std::string(125, 'p') + " q r\n" + std::string(42, 's') +
                              " " + std::string(42, 't') + " " + std::string(41, 'u') + "\n" +
                              std::string(60, 'v') + " " + std::string(60, 'w') + " x\nkey y z\n");
    const uint32_t least = source_bytes(path, 3);
    for (uint32_t room = 0; room < 400; ++room) {
        SCOPED_TRACE("room " + std::to_string(room));
        row_reader sequential(path, 3, least + room);
        fetch_outcome last;
        do {
            last = sequential.sequential();
        } while (last.status == "OK" && last.columns[0] != "key");
        row_reader keyed(path, 3, least + room);
        ASSERT_EQ(keyed.keyed("key", 0), last);
    }
}

}  // namespace
