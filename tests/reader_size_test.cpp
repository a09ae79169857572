// Buffers sized by conf_reader_size_for: they hold the largest row of the length they were sized
// for, by fetch, by key and by pass, and over our table not a byte is spare.
#include "guarded_region.hpp"
#include "status_words.hpp"
#include "stdout_capture.hpp"
#include "sysmgr_strings.h"
#include "temp_dir.hpp"

#include <conf_reader.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using test_support::guarded_region;
using test_support::status_name;
using test_support::stdout_capture;
using test_support::temp_dir;

// The row of `columns` columns whose texts take the most bytes a line of `length` bytes allows,
// `length` + 1 with a NUL each: one-byte columns, one space apart, and the last column the rest.
// Its first column is all "z", which no other row of the files below has.
std::string largest_row(int32_t columns, uint32_t length) {
    if (columns == 1) {
        return std::string(length, 'z');
    }
    std::string row = "z";
    for (int32_t column = 1; column + 1 < columns; ++column) {
        row += " c";
    }
    row += ' ';
    row.append(length - 2 * (static_cast<uint32_t>(columns) - 1), 'w');
    return row;
}

// A row of one-byte columns, the least a row can take.
std::string least_row(int32_t columns, char text) {
    std::string row(1, text);
    for (int32_t column = 1; column < columns; ++column) {
        row += ' ';
        row += text;
    }
    return row;
}

int32_t count_row(void *rows, conf_reader_t * /*cr*/, const char *const * /*columns*/) {
    ++*static_cast<int *>(rows);
    return 0;
}

TEST(ReaderSize, ABufferOfTheSizeHoldsTheLargestRowOfItsLength) {
    struct size_case {
        int32_t columns;
        uint32_t length;
    };
    const size_case cases[] = {{1, 1}, {1, 300}, {3, 5}, {3, 100}, {8, 511}, {256, 511}};
    const temp_dir dir;
    for (const size_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " columns, lines of " << c.length);
        const std::string largest = largest_row(c.columns, c.length);
        ASSERT_EQ(largest.size(), c.length);
        const std::string key = largest.substr(0, largest.find(' '));
        std::string text = "# rows\n";  // by appends, which g++ 12 reports no -Wrestrict for
        text += least_row(c.columns, 'a');
        text += "\n\n";
        text += largest;
        text += '\n';
        text += least_row(c.columns, 'b');
        text += '\n';
        const std::string path = dir.write("rows", text);
        const uint32_t size = conf_reader_size_for(path.c_str(), c.columns, c.length);
        ASSERT_GT(size, CONF_READER_HDR_SIZE);

        guarded_region region(size);  // a touch past the size faults
        conf_reader_t *const cr = conf_reader_prepare(region.data(), size);
        ASSERT_EQ(status_name(conf_reader_src_file_set(cr, path.c_str(), c.columns)), "OK");
        int rows = 0;
        EXPECT_EQ(status_name(conf_reader_pass(cr, " ", 0, count_row, &rows)), "ERR_NOT_FOUND");
        EXPECT_EQ(rows, 3);
        for (int fetch = 0; fetch < 3; ++fetch) {
            EXPECT_EQ(status_name(conf_reader_fetch(cr, " ", nullptr, 0, 0)), "OK") << fetch;
        }
        EXPECT_EQ(status_name(conf_reader_fetch(cr, " ", key.c_str(), 0, 0)), "OK");
        EXPECT_EQ(conf_reader_column_get(cr, 0, nullptr), key);
        EXPECT_LE(conf_reader_sizeof(cr), size);
#ifdef SYSMGR_STRINGS_ROOM_BY_TEXT_BYTES
        // A table whose room goes by text bytes, as ours: exact, the largest row fills the buffer,
        // and a byte less holds no such row.
        EXPECT_EQ(conf_reader_sizeof(cr), size);
        guarded_region less(size - 1);
        conf_reader_t *const tight = conf_reader_prepare(less.data(), size - 1);
        ASSERT_EQ(status_name(conf_reader_src_file_set(tight, path.c_str(), c.columns)), "OK");
        // The least row fills the buffer too where a row of such columns can be no longer.
        const uint32_t too_large =
            least_row(c.columns, 'a').size() < c.length ? conf_reader_line_get(cr) : 2;
        stdout_capture output;
        EXPECT_EQ(status_name(conf_reader_fetch(tight, " ", key.c_str(), 0, 0)), "ERR_NO_SPACE");
        EXPECT_EQ(output.finish(), "Error on line " + std::to_string(too_large) + ".\n");
#endif
    }
}

TEST(ReaderSize, LongerLinesAreAskedForAsTheirPieces) {
    const char *const path = "/etc/rows";
    const uint32_t piece = CONF_READER_LINE_MAX - 1;
    for (const uint32_t length : {piece + 1, 4096U, UINT32_MAX}) {
        EXPECT_EQ(conf_reader_size_for(path, 3, length), conf_reader_size_for(path, 3, piece));
    }
    EXPECT_LT(conf_reader_size_for(path, 3, piece - 1), conf_reader_size_for(path, 3, piece));
    EXPECT_LT(conf_reader_size_for("/a", 3, 80), conf_reader_size_for("/a/b", 3, 80));
    EXPECT_LT(conf_reader_size_for(path, 3, 80), conf_reader_size_for(path, 4, 80));
}

// No reader reads rows of these; conf_reader_src_file_set refuses the same column counts.
TEST(ReaderSize, NoSizeForWhatNoReaderReads) {
    const int32_t refused[] = {0, -1, INT32_MIN, CONF_READER_COLUMNS_MAX + 1, INT32_MAX};
    for (const int32_t columns : refused) {
        EXPECT_EQ(conf_reader_size_for("/etc/rows", columns, 80), 0U) << columns;
    }
    EXPECT_EQ(conf_reader_size_for(nullptr, 3, 80), 0U);
    EXPECT_GT(conf_reader_size_for("", 1, 0), CONF_READER_HDR_SIZE);
}

}  // namespace
