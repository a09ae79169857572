// Row parsing through the public calls: one line per file, fetched once, its columns compared byte
// for byte and its diagnostics compared with what standard output received.
#include "row_fixtures.hpp"
#include "row_reader.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using test_support::fetch_outcome;
using test_support::row_reader;
using test_support::temp_dir;
using test_support::too_few_columns;
using rows = std::vector<std::string>;

struct split_case {
    std::string content;  // the whole file
    const char *separators;
    int32_t column_count;
    fetch_outcome first_fetch;
};

const std::string kLine1 = test_support::error_on_line(1);
const std::string kTwoOfThree = too_few_columns(2, 3, 1);

// The row format's examples, then the corners of the tokeniser: separator runs and sets, bytes at
// or above 0x80, carriage returns, NUL bytes, comments, empty and surplus columns.
const split_case kCases[] = {
    {"a b c\n", " ", 3, {"OK", {"a", "b", "c"}, ""}},
    {"a b c d\n", " ", 3, {"OK", {"a", "b", "c"}, ""}},
    {"\n", " ", 3, {"ERR_NOT_FOUND", {}, ""}},
    {"   \n", " ", 3, {"ERR_NOT_FOUND", {}, ""}},
    {"  # note\n", " ", 3, {"ERR_NOT_FOUND", {}, ""}},
    {"#a b c\n", " ", 3, {"ERR_NOT_FOUND", {}, ""}},
    {"#\n", " ", 3, {"ERR_NOT_FOUND", {}, ""}},
    {"a b\n", " ", 3, {"ERR_FORMAT", {}, kTwoOfThree}},
    {"a b \n", " ", 3, {"ERR_FORMAT", {}, kLine1}},     // the third token is the bare line feed
    {"a b c \n", " ", 3, {"OK", {"a", "b", "c"}, ""}},  // a surplus bare line feed is not examined
    {"a b #c\n", " ", 3, {"OK", {"a", "b", "#c"}, ""}},
    {"a #c d\n", " ", 3, {"ERR_FORMAT", {}, kTwoOfThree}},
    {"a b #c d\n", " ", 3, {"OK", {"a", "b", "#c"}, ""}},
    {"a b c #d\n", " ", 3, {"OK", {"a", "b", "c"}, ""}},
    {"a b c#d\n", " ", 3, {"OK", {"a", "b", "c#d"}, ""}},
    {"a\tb c\n", " ", 3, {"ERR_FORMAT", {}, kTwoOfThree}},
    {"a\tb c\n", " \t", 3, {"OK", {"a", "b", "c"}, ""}},
    {"a b c\r\n", " ", 3, {"OK", {"a", "b", "c\r"}, ""}},
    {"a b c\r\n", " \r", 3, {"OK", {"a", "b", "c"}, ""}},
    {"\r\n", " ", 3, {"ERR_FORMAT", {}, too_few_columns(1, 3, 1)}},
    {"a b c", " ", 3, {"OK", {"a", "b", "c"}, ""}},
    {"a b c\n", " \n", 3, {"OK", {"a", "b", "c"}, ""}},
    {"a b\n", " \n", 2, {"OK", {"a", "b"}, ""}},
    {"\n", " \n", 3, {"ERR_NOT_FOUND", {}, ""}},
    {"a b\tc\n", "", 1, {"OK", {"a b\tc"}, ""}},
    {"a b c\n", "", 3, {"ERR_FORMAT", {}, too_few_columns(1, 3, 1)}},
    {"#a b c\n", " #", 3, {"OK", {"a", "b", "c"}, ""}},
    {"  a  b   c\n", " ", 3, {"OK", {"a", "b", "c"}, ""}},
    {"a,, b ,c\n", " ,", 3, {"OK", {"a", "b", "c"}, ""}},
    {"a b\tc d\te\n", "\t", 3, {"OK", {"a b", "c d", "e"}, ""}},
    // Separators at or above 0x80, written in octal: \247 is the byte 0xA7, \377 is 0xFF.
    {"\247a\247\247b\247c\n", "\247", 3, {"OK", {"a", "b", "c"}, ""}},
    {"a'b\247c'\247d\n", "\247", 3, {"OK", {"a'b", "c'", "d"}, ""}},  // 0xA7 is not 0x27
    {"a\377b\377c\n", "\377", 3, {"OK", {"a", "b", "c"}, ""}},
    {"\xE9t\xE9 \x80 \xFF\n", " ", 3, {"OK", {"\xE9t\xE9", "\x80", "\xFF"}, ""}},
    // A data line holding a NUL byte is malformed, wherever the NUL stands; a comment stays one.
    {"a b\0 c\n"s, " ", 3, {"ERR_FORMAT", {}, kLine1}},
    {"a b c\0d\n"s, " ", 3, {"ERR_FORMAT", {}, kLine1}},
    {"a b c d\0\n"s, " ", 3, {"ERR_FORMAT", {}, kLine1}},
    {"\0a b c\n"s, " ", 3, {"ERR_FORMAT", {}, kLine1}},
    {"\0\n"s, " ", 3, {"ERR_FORMAT", {}, kLine1}},
    {" \0 \n"s, " ", 3, {"ERR_FORMAT", {}, kLine1}},
    {"a b c\0"s, " ", 3, {"ERR_FORMAT", {}, kLine1}},
    {" # a\0b\n"s, " ", 3, {"ERR_NOT_FOUND", {}, ""}},
    {"\0# a\n"s, " ", 3, {"ERR_FORMAT", {}, kLine1}},
    {"\0\n"s, "", 1, {"ERR_FORMAT", {}, kLine1}},  // a NUL is no separator, even of an empty set
    {"", " ", 3, {"ERR_NOT_FOUND", {}, ""}},
    {"a b c\n", " ", 1, {"OK", {"a"}, ""}},
    {"a\n", " ", 1, {"OK", {"a"}, ""}},
};

TEST(RowSplit, EachLineGivesItsColumnsStatusAndDiagnostics) {
    const temp_dir dir;
    int number = 0;
    for (const split_case &c : kCases) {
        SCOPED_TRACE(testing::Message()
                     << "case " << number << ": " << testing::PrintToString(c.content)
                     << " split by " << testing::PrintToString(c.separators));
        const std::string path = dir.write("case" + std::to_string(number++) + ".rows", c.content);
        row_reader reader(path, c.column_count);
        EXPECT_EQ(reader.sequential(c.separators), c.first_fetch);
    }
}

TEST(RowSplit, MalformedLineLeavesNoRowToRead) {
    const temp_dir dir;
    row_reader reader(dir.write("short.rows", "a b\n"), 3);
    ASSERT_EQ(reader.sequential().status, "ERR_FORMAT");
    EXPECT_EQ(reader.column_status(0), "ERR_STALE");
    EXPECT_EQ(reader.column(0), test_support::kNull);
}

TEST(RowSplit, EveryColumnTextIsStoredByteForByte) {
    // Every byte but NUL, line feed and the separator 0x1F appears in some column, "#" and
    // carriage return among them; no column begins with "#".
    std::string columns[3];
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '\n' && byte != 0x1F) {
            columns[byte % 3] += static_cast<char>(byte);
        }
    }
    const temp_dir dir;
    const std::string line = columns[0] + "\x1F" + columns[1] + "\x1F" + columns[2] + "\n";
    row_reader reader(dir.write("bytes.rows", line), 3);
    EXPECT_EQ(reader.sequential("\x1F"),
              (fetch_outcome{"OK", {columns[0], columns[1], columns[2]}, ""}));
}

TEST(RowSplit, ColumnCountOneTakesTheFirstTokenOnly) {
    const temp_dir dir;
    const std::string path = dir.write("one.rows", "# head\nfirst second\nonly\n");
    row_reader reader(path, 1);
    EXPECT_EQ(reader.sequential(), (fetch_outcome{"OK", {"first"}, ""}));
    EXPECT_EQ(reader.column_status(1), "ERR_INVALID");
    EXPECT_EQ(reader.column(-1), path);
    EXPECT_EQ(reader.sequential(), (fetch_outcome{"OK", {"only"}, ""}));
    EXPECT_EQ(reader.sequential().status, "ERR_NOT_FOUND");
}

// The most columns a row can have, each of one byte in a piece of 511: a column count above it
// could give no row, and a reader refuses it.
TEST(RowSplit, APieceHoldsTheMostColumnsARowCanHave) {
    const temp_dir dir;
    std::string line = "k";
    rows columns = {"k"};
    for (int column = 1; column < CONF_READER_COLUMNS_MAX; ++column) {
        line += " ";
        line += static_cast<char>('a' + column % 26);
        columns.emplace_back(1, line.back());
    }
    ASSERT_EQ(line.size(), CONF_READER_LINE_MAX - 1U);
    row_reader reader(dir.write("widest.rows", line + "\n"), CONF_READER_COLUMNS_MAX, 8192);
    EXPECT_EQ(reader.sequential(), (fetch_outcome{"OK", columns, ""}));
    EXPECT_EQ(reader.keyed("k", 0), (fetch_outcome{"OK", columns, ""}));
}

}  // namespace
