// A keyed fetch against a table that charges a row more than its bytes: it must fail at the first
// row a sequential fetch could not store, whatever the table charges. The rows are cut for the
// padded table (an entry header a text, blocks of 8), where a row of fewer bytes can cost more
// than one the table took, or than the one long text that shows the most a line can need.
#include "row_reader.hpp"
#include "table_costs.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using test_support::fetch_outcome;
using test_support::row_reader;
using test_support::source_bytes;
using test_support::temp_dir;

std::string row_of(size_t first, size_t second, size_t third) {
    return std::string(first, 'a') + " " + std::string(second, 'b') + " " +
           std::string(third, 'c') + "\n";
}

TEST(RowCosts, KeyedFetchFailsWhereSequentialFetchesFail) {
    const temp_dir dir;
    // 92 bytes of texts in blocks of 128; then 91 in blocks of 136; then 507 in blocks of 552,
    // more than the 520 of one 511-byte text.
    const std::string path = dir.write("rows", "x y z\n" + row_of(87, 1, 1) + row_of(24, 24, 40) +
                                                   row_of(168, 168, 168) + "key y z\n");
    const uint32_t least = source_bytes(path, 3);
    for (uint32_t room = 0; room < 640; ++room) {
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
