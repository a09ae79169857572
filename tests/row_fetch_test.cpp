// Fetching rows sequentially and by key over small fixture files, and handing out their columns:
// line numbers, diagnostics, the cut of long lines, the table's room, and the calls' refusals.
#include "row_fixtures.hpp"
#include "row_reader.hpp"
#include "status_words.hpp"
#include "table_costs.hpp"
#include "temp_dir.hpp"
#include "test_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using test_support::error_on_line;
using test_support::fetch_outcome;
using test_support::fixture;
using test_support::kEnd;
using test_support::kNull;
using test_support::kRow1;
using test_support::kRow2;
using test_support::kRow3;
using test_support::row_reader;
using test_support::source_bytes;
using test_support::table_bytes;
using test_support::temp_dir;
using test_support::too_few_columns;
using test_support::word;
using outcomes = std::vector<fetch_outcome>;

// `count` sequential fetches in a row.
outcomes sequential_fetches(row_reader &reader, int count, const char *separators = " ") {
    // The fetches share one reader, so each outcome depends on where the one before left off. To
    // see how a pass ends, `count` must go past the last row: three rows take a fourth fetch.
    outcomes seen;
    for (int i = 0; i < count; ++i) {
        seen.push_back(reader.sequential(separators));
    }
    return seen;
}

// The fourth fetch finds no line left and reports the end as an outcome of its own. The fifth then
// yields row 1 with no call in between to rewind the reader.
TEST(RowFetch, SequentialPassEndsWithNotFoundThenStartsOver) {
    row_reader reader(fixture("three_rows.rows"), 3);
    EXPECT_EQ(sequential_fetches(reader, 5), (outcomes{kRow1, kRow2, kRow3, kEnd, kRow1}));
}

TEST(RowFetch, NotFoundAtTheEndLeavesNoRow) {
    row_reader reader(fixture("three_rows.rows"), 3);
    // Three fetches take the rows and the fourth meets the end, which drops row 3. Stopping at
    // three would leave a row held and make both checks below fail.
    sequential_fetches(reader, 4);
    EXPECT_EQ(reader.buffer().word(word::row_valid), 0U);
    EXPECT_EQ(reader.column_status(0), "ERR_STALE");
}

// Reaching the end puts the reader back at the top, so the same answer must come each time. A file
// with nothing but comments is no format error.
TEST(RowFetch, EmptyOrCommentOnlyFilesHaveNoRowOnEveryFetch) {
    for (const char *name : {"empty.rows", "comments_only.rows"}) {
        SCOPED_TRACE(name);
        row_reader reader(fixture(name), 3);
        EXPECT_EQ(sequential_fetches(reader, 3), (outcomes{kEnd, kEnd, kEnd}));
    }
}

TEST(RowFetch, CommentsAndEmptyLinesShiftLineNumbersNotRows) {
    row_reader reader(fixture("comments_between_rows.rows"), 3);
    std::vector<uint32_t> lines;
    outcomes seen;
    for (int i = 0; i < 3; ++i) {
        seen.push_back(reader.sequential());
        lines.push_back(reader.buffer().word(word::line_count));
    }
    seen.push_back(reader.sequential());
    EXPECT_EQ(seen, (outcomes{kRow1, kRow2, kRow3, kEnd}));
    EXPECT_EQ(lines, (std::vector<uint32_t>{3, 6, 8}));
}

TEST(RowFetch, ShortThirdLineOfFourEndsEveryPassThere) {
    row_reader reader(fixture("short_third_of_four.rows"), 3);
    const fetch_outcome short_line{"ERR_FORMAT", {}, too_few_columns(2, 3, 3)};
    // The failure ends the pass just as the end of the file would: the fourth fetch returns row 1,
    // and the line after the short one is never reached.
    EXPECT_EQ(sequential_fetches(reader, 6),
              (outcomes{kRow1, kRow2, short_line, kRow1, kRow2, short_line}));
    EXPECT_EQ(reader.column_status(0), "ERR_STALE");
}

TEST(RowFetch, ShortFourthLineIsReportedWhetherRowsOrCommentsStandBeforeIt) {
    const fetch_outcome short_line{"ERR_FORMAT", {}, too_few_columns(2, 3, 4)};
    row_reader after_rows(fixture("short_fourth_after_rows.rows"), 3);
    EXPECT_EQ(sequential_fetches(after_rows, 5),
              (outcomes{kRow1, kRow2, kRow3, short_line, kRow1}));
    row_reader after_comments(fixture("short_fourth_after_comments.rows"), 3);
    // With no good row before the short line, the first fetch already fails, and so does the
    // second, which starts from the top again.
    EXPECT_EQ(sequential_fetches(after_comments, 2), (outcomes{short_line, short_line}));
}

// The line word is what a caller reads the failing line from; it counts only while a row is held,
// so the next sequential fetch starts at the top all the same, as on a fresh reader.
TEST(RowFetch, FailedFetchLeavesTheFailingLineInTheLineWord) {
    const temp_dir dir;
    // The second line has 304 characters, well below the cut at 511, so it is read whole and can
    // only fail for want of room in the table.
    const std::string large = dir.write("rows", "a b c\n" + std::string(300, 'x') + " y z\n");
    // `size` is the whole buffer given to the reader, and `line` is where the failure must be
    // reported.
    struct failure_case {
        std::string path;
        uint32_t size;
        const char *key;  // null: sequential fetches until the failure
        const char *status;
        uint32_t line;
    };
    const failure_case cases[] = {
        {fixture("short_third_of_four.rows"), 4096, nullptr, "ERR_FORMAT", 3},
        {fixture("short_fourth_after_comments.rows"), 4096, nullptr, "ERR_FORMAT", 4},
        {fixture("short_row_before_key.rows"), 4096, "k3", "ERR_FORMAT", 2},
        // The reader holds its path too: room for the first row, not the second, wherever it is.
        {large, static_cast<uint32_t>(200 + large.size()), nullptr, "ERR_NO_SPACE", 2},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.path);
        row_reader reader(c.path, 3, c.size);
        std::string status;
        // A sequential case goes on through the good rows until a status other than OK. A keyed
        // case leaves the loop after a single fetch, since that one call scans past the good rows
        // by itself.
        do {
            status = reader.fetch(" ", c.key);
        } while (status == "OK" && c.key == nullptr);
        EXPECT_EQ(status, c.status);
        // The line stays readable although no row is held any more, so a caller can ask for it
        // after the failure.
        EXPECT_EQ(conf_reader_line_get(reader.get()), c.line);
        EXPECT_EQ(conf_reader_row_held(reader.get()), 0);
        row_reader fresh(c.path, 3, c.size);
        // Both readers now fetch line by line from the top, so status and line must agree. If the
        // leftover line word were taken as a position, the used reader would start after the
        // failing line and differ.
        EXPECT_EQ(reader.fetch(), fresh.fetch());
        EXPECT_EQ(conf_reader_line_get(reader.get()), conf_reader_line_get(fresh.get()));
    }
}

TEST(RowFetch, LastLineWithoutLineFeedKeepsItsLastCharacter) {
    // The second row ends at the end of the file. Cutting off the last character without looking
    // whether it is a line feed would shorten its third column.
    row_reader reader(fixture("no_final_line_feed.rows"), 3);
    EXPECT_EQ(sequential_fetches(reader, 3), (outcomes{kRow1, kRow2, kEnd}));
}

TEST(RowFetch, CarriageReturnsStayInTheLastColumn) {
    row_reader reader(fixture("crlf.rows"), 3);
    EXPECT_EQ(
        sequential_fetches(reader, 2),
        (outcomes{{"OK", {"a1", "b1", "c1\r"}, ""}, {"ERR_FORMAT", {}, too_few_columns(1, 3, 2)}}));
    EXPECT_EQ(reader.sequential(" \r"), (fetch_outcome{"OK", {"a1", "b1", "c1"}, ""}));
    EXPECT_EQ(reader.sequential(" \r"), (fetch_outcome{"OK", {"a3", "b3", "c3"}, ""}));
}

TEST(RowFetch, SixHundredCharacterLineIsReadAsTwoLines) {
    row_reader reader(fixture("long_line.rows"), 3);
    EXPECT_EQ(
        sequential_fetches(reader, 3),
        (outcomes{{"OK", {std::string(200, 'p'), std::string(200, 'q'), std::string(109, 'r')}, ""},
                  {"OK", {std::string(84, 's'), "t", "u"}, ""},
                  {"ERR_FORMAT", {}, too_few_columns(2, 3, 3)}}));
}

// A line of `length` characters, "k " and then v's, its line feed, and a short line "z".
struct cut_case {
    // Counts the characters before the line feed and includes the two of "k ".
    size_t length;
    outcomes fetches;
};

TEST(RowFetch, LinesAreCutAfter511Characters) {
    const auto v = [](size_t n) { return std::string(n, 'v'); };
    // The leftover v's and the short line "z" both give one column of two, so only the line number
    // tells which of them ended the pass.
    const auto short_on = [](uint32_t line) {
        return fetch_outcome{"ERR_FORMAT", {}, too_few_columns(1, 2, line)};
    };
    const cut_case cases[] = {
        {509, {{"OK", {"k", v(507)}, ""}, short_on(2)}},
        {510, {{"OK", {"k", v(508)}, ""}, short_on(2)}},  // one read, line feed and all
        {511, {{"OK", {"k", v(509)}, ""}, short_on(3)}},  // then the line feed alone, counted
        {512, {{"OK", {"k", v(509)}, ""}, short_on(2)}},  // then "v" as a line of its own
        {513, {{"OK", {"k", v(509)}, ""}, short_on(2)}},
        {600, {{"OK", {"k", v(509)}, ""}, short_on(2)}},
        {1022, {{"OK", {"k", v(509)}, ""}, short_on(2)}},
    };
    const temp_dir dir;
    for (const cut_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "a line of " << c.length << " characters");
        const std::string path =
            dir.write("cut" + std::to_string(c.length) + ".rows", "k " + v(c.length - 2) + "\nz\n");
        row_reader reader(path, 2);
        EXPECT_EQ(sequential_fetches(reader, 2), c.fetches);
    }
}

TEST(RowFetch, PiecesOfALongLineAreRowsOfTheirOwn) {
    // 1100 characters with a separator every 10: three pieces (511, 511, 78) and a line feed.
    std::string line;
    // Each step adds ten characters, so the loop stops at exactly 1100. The letter changes with
    // every group, which lets a column's text show where in the line it came from.
    while (line.size() < 1100) {
        line += std::string(9, static_cast<char>('a' + line.size() / 10 % 26)) + " ";
    }
    line.resize(1100);
    const temp_dir dir;
    row_reader reader(dir.write("long.rows", line + "\nlast row\n"), 2);
    EXPECT_EQ(reader.fetch(), "OK");
    // The piece has far more than two columns. Those beyond the reader's two are left out without
    // an error, unlike columns that are missing.
    EXPECT_EQ(reader.row(), (std::vector<std::string>{line.substr(0, 9), line.substr(10, 9)}));
    EXPECT_EQ(reader.fetch(), "OK");
    EXPECT_EQ(reader.buffer().word(word::line_count), 2U);
    // Group 51 covers offsets 510 to 519 and is made of z's. The cut leaves its first z at the end
    // of piece 1, so piece 2 starts with the other eight.
    EXPECT_EQ(reader.column(0),
              line.substr(511, line.find(' ', 511) - 511));  // where piece 2 starts
    EXPECT_EQ(reader.fetch(), "OK");
    EXPECT_EQ(reader.buffer().word(word::line_count), 3U);
    EXPECT_EQ(reader.fetch(), "OK");
    EXPECT_EQ(reader.buffer().word(word::line_count), 4U);
    EXPECT_EQ(reader.row(), (std::vector<std::string>{"last", "row"}));
}

TEST(RowFetch, KeyedFetchTakesTheFirstMatchAndSequentialContinuesAfterIt) {
    row_reader reader(fixture("duplicate_keys.rows"), 3);
    EXPECT_EQ(reader.keyed("k1", 0), (fetch_outcome{"OK", {"k1", "first", "x"}, ""}));
    EXPECT_EQ(reader.sequential(), (fetch_outcome{"OK", {"k2", "second", "y"}, ""}));
    EXPECT_EQ(reader.keyed("z", 2), (fetch_outcome{"OK", {"k1", "third", "z"}, ""}));
    EXPECT_EQ(reader.buffer().word(word::line_count), 3U);
    EXPECT_EQ(reader.sequential(), (fetch_outcome{"OK", {"k3", "fourth", "w"}, ""}));
    EXPECT_EQ(reader.keyed("k1", 0), (fetch_outcome{"OK", {"k1", "first", "x"}, ""}));
}

// A caller may look a row up again by a column of the row it holds, which the scan overwrites as
// it stores the rows before the match.
TEST(RowFetch, KeyTakenFromTheHeldRowFindsThatRow) {
    row_reader reader(fixture("duplicate_keys.rows"), 3);
    const fetch_outcome fourth{"OK", {"k3", "fourth", "w"}, ""};
    ASSERT_EQ(reader.keyed("k3", 0), fourth);
    // The three columns give the keys "k3", "fourth" and "w". Each lookup must end with the fourth
    // row held again, or the next turn would take its key from another row.
    for (const int32_t column : {0, 1, 2}) {
        SCOPED_TRACE(column);
        uint32_t status = 0;
        const char *key = conf_reader_column_get(reader.get(), column, &status);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(reader.keyed(key, column), fourth);
    }
}

TEST(RowFetch, KeyComparisonIsByteForByte) {
    row_reader reader(fixture("duplicate_keys.rows"), 3);
    // These differ from a stored text by case, a trailing separator, a missing or added character,
    // or a line feed. A comparison by prefix would accept "k" or "k10", one that trims would
    // accept "k1 ".
    for (const char *key : {"K1", "k1 ", "k", "k10", "first\n"}) {
        SCOPED_TRACE(testing::PrintToString(key));
        EXPECT_EQ(reader.keyed(key, 0), kEnd);
    }
}

TEST(RowFetch, EmptyKeyMatchesNoRow) {
    row_reader reader(fixture("duplicate_keys.rows"), 3);
    EXPECT_EQ(reader.keyed("", 0), kEnd);
    row_reader before_short(fixture("short_row_before_key.rows"), 3);
    EXPECT_EQ(before_short.keyed("", 1),
              (fetch_outcome{"ERR_FORMAT", {}, too_few_columns(2, 3, 2)}));
}

TEST(RowFetch, KeyedFetchFailsOnAShortRowBeforeTheMatch) {
    row_reader reader(fixture("short_row_before_key.rows"), 3);
    EXPECT_EQ(reader.keyed("k1", 0), (fetch_outcome{"OK", {"k1", "first", "x"}, ""}));
    EXPECT_EQ(reader.keyed("k3", 0), (fetch_outcome{"ERR_FORMAT", {}, too_few_columns(2, 3, 2)}));
}

TEST(RowFetch, KeyNoRowHoldsLeavesNoRow) {
    row_reader reader(fixture("duplicate_keys.rows"), 3);
    ASSERT_EQ(reader.sequential().status, "OK");
    EXPECT_EQ(reader.keyed("k9", 0), kEnd);
    EXPECT_EQ(reader.column_status(0), "ERR_STALE");
    EXPECT_EQ(reader.column(0), kNull);
    // The failed lookup gave up the held row and its position with it. The fetch therefore returns
    // the first row, not the second, which would have followed before the lookup.
    EXPECT_EQ(reader.sequential(), (fetch_outcome{"OK", {"k1", "first", "x"}, ""}));
}

TEST(RowFetch, KeyColumnOutsideTheTableMatchesNoRow) {
    row_reader reader(fixture("duplicate_keys.rows"), 3);
    // The valid columns are 0 to 2, and -1 is left out because it has a meaning of its own. The
    // two limits of the type are here because arithmetic on them before the range check could
    // overflow.
    for (const int32_t column : {3, 4, 1000, std::numeric_limits<int32_t>::max(), -2,
                                 std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(reader.keyed("k1", column), kEnd);
        EXPECT_EQ(reader.keyed("", column), kEnd);
    }
}

TEST(RowFetch, KeyColumnMinusOneIsThePath) {
    const std::string path = fixture("duplicate_keys.rows");
    row_reader reader(path, 3);
    // The path is the same for every row, so the first row matches. Any other text under column -1
    // matches none, even a key that column 0 holds.
    EXPECT_EQ(reader.keyed(path.c_str(), -1), (fetch_outcome{"OK", {"k1", "first", "x"}, ""}));
    EXPECT_EQ(reader.keyed("k1", -1), kEnd);
}

TEST(RowFetch, ColumnMinusOneIsThePath) {
    const std::string path = fixture("three_rows.rows");
    row_reader reader(path, 3);
    ASSERT_EQ(reader.fetch(), "OK");
    EXPECT_EQ(reader.column(-1), path);
    EXPECT_EQ(reader.column_status(-1), "OK");
}

TEST(RowFetch, ColumnOutsideTheRowIsRefusedAndTheRowStaysHeld) {
    row_reader reader(fixture("three_rows.rows"), 3);
    ASSERT_EQ(reader.fetch(), "OK");
    // The same bad columns make a keyed fetch end without a match, but asking for their text is an
    // error by the caller and gets a status of its own.
    for (const int32_t column : {3, 4, 1000, std::numeric_limits<int32_t>::max(), -2,
                                 std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(reader.column(column), kNull);
        EXPECT_EQ(reader.column_status(column), "ERR_INVALID");
        EXPECT_EQ(reader.buffer().word(word::row_valid), 1U);
    }
    EXPECT_EQ(reader.row(), (std::vector<std::string>{"a1", "b1", "c1"}));
    // The refused calls did not move the reader either: row 2 follows as if they had not been
    // made.
    EXPECT_EQ(reader.sequential(), kRow2);
}

TEST(RowFetch, ColumnOutsideTheRowIsCheckedAfterTheChange) {
    const temp_dir dir;
    const std::string path = dir.write("rows", "a1 b1 c1\n");
    row_reader reader(path, 3);
    ASSERT_EQ(reader.fetch(), "OK");
    test_support::file_touch(path, 100);
    // Column 7 is out of range as well, but the changed file is noticed first, so the answer is
    // stale and not invalid. The second call shows that asking once does not clear that state.
    EXPECT_EQ(reader.column_status(7), "ERR_STALE");
    EXPECT_EQ(reader.column_status(7), "ERR_STALE");
}

TEST(RowFetch, ColumnGetWithoutStatusPointerStillAnswers) {
    row_reader reader(fixture("three_rows.rows"), 3);
    // A null status pointer must be tolerated on each way out: no row held, a good column, a
    // column out of range, and no reader at all. The null result is then the only sign of a
    // refusal.
    EXPECT_EQ(conf_reader_column_get(reader.get(), 0, nullptr), nullptr);  // no row yet
    ASSERT_EQ(reader.fetch(), "OK");
    const char *text = conf_reader_column_get(reader.get(), 1, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "b1");
    EXPECT_EQ(conf_reader_column_get(reader.get(), 3, nullptr), nullptr);
    EXPECT_EQ(conf_reader_column_get(nullptr, 0, nullptr), nullptr);
}

TEST(RowFetch, ColumnTextsLieInsideTheBufferAndLastUntilTheNextFetch) {
    row_reader reader(fixture("three_rows.rows"), 3);
    ASSERT_EQ(reader.fetch(), "OK");
    uint32_t status = 1;
    const char *text = conf_reader_column_get(reader.get(), 2, &status);
    ASSERT_NE(text, nullptr);
    const auto *first = reinterpret_cast<const char *>(reader.buffer().bytes());
    // The text must start behind the header. The check after it is strict, so the terminating zero
    // also lies inside the buffer.
    EXPECT_GE(text, first + CONF_READER_HDR_SIZE);
    EXPECT_LT(text + std::strlen(text), first + reader.buffer().size());
    EXPECT_STREQ(text, "c1");
    // Asking for another column must not move or overwrite a text handed out before, so a caller
    // can hold pointers to several columns of one row.
    EXPECT_STREQ(conf_reader_column_get(reader.get(), 0, &status), "a1");
    EXPECT_STREQ(text, "c1");
}

TEST(RowFetch, NullSeparatorSetIsRefusedAndChangesNothing) {
    row_reader reader(fixture("three_rows.rows"), 3);
    ASSERT_EQ(reader.fetch(), "OK");
    // The whole buffer is copied, header and table alike, so a refused call that changed a single
    // byte would show. Both the sequential and the keyed form are tried against the same copy.
    const std::vector<unsigned char> before(reader.buffer().bytes(),
                                            reader.buffer().bytes() + reader.buffer().size());
    EXPECT_EQ(reader.fetch(nullptr), "ERR_INVALID");
    EXPECT_EQ(reader.fetch(nullptr, "a1", 0), "ERR_INVALID");
    const std::vector<unsigned char> after(reader.buffer().bytes(),
                                           reader.buffer().bytes() + reader.buffer().size());
    EXPECT_EQ(before, after);
    EXPECT_EQ(reader.sequential(), kRow2);
}

TEST(RowFetch, FetchAndColumnRefuseWhatIsNoReader) {
    // This buffer was never made into a reader. A fetch calls that invalid, while asking for a
    // column says stale, the same answer as for a reader that holds no row.
    test_support::reader_buffer prepared(256);
    EXPECT_EQ(test_support::status_name(conf_reader_fetch(prepared.get(), " ", nullptr, 0, 0)),
              "ERR_INVALID");
    uint32_t status = 0;
    EXPECT_EQ(conf_reader_column_get(prepared.get(), 0, &status), nullptr);
    EXPECT_EQ(test_support::status_name(status), "ERR_STALE");
    EXPECT_EQ(test_support::status_name(conf_reader_fetch(nullptr, " ", nullptr, 0, 0)),
              "ERR_INVALID");
    row_reader reader(fixture("three_rows.rows"), 3);
    ASSERT_EQ(reader.fetch(), "OK");
    // Flipping one bit of the first byte is enough for both calls to refuse the buffer. Flipping
    // it back makes the held row readable again, which shows that the refused calls left the rest
    // alone.
    reader.buffer().bytes()[0] ^= 1U;  // the magic no longer
    EXPECT_EQ(reader.fetch(), "ERR_INVALID");
    EXPECT_EQ(reader.column(0), kNull);
    EXPECT_EQ(reader.column_status(0), "ERR_INVALID");
    reader.buffer().bytes()[0] ^= 1U;
    EXPECT_EQ(reader.row(), (std::vector<std::string>{"a1", "b1", "c1"}));
}

TEST(RowFetch, RowTooLargeForTheTableIsRefusedWithItsLine) {
    const temp_dir dir;
    const std::string path = dir.write("rows", "a b c\n" + std::string(300, 'x') + " y z\n");
    row_reader reader(path, 3, source_bytes(path, 3) + table_bytes({"a", "b", "c"}));
    EXPECT_EQ(sequential_fetches(reader, 3), (outcomes{{"OK", {"a", "b", "c"}, ""},
                                                       {"ERR_NO_SPACE", {}, error_on_line(2)},
                                                       {"OK", {"a", "b", "c"}, ""}}));
}

// The table's promise: a row that fits the table alone is stored whatever row came before it.
TEST(RowFetch, RowThatFitsAloneIsStoredAfterALargerRow) {
    const temp_dir dir;
    const std::vector<std::string> first = {"a", std::string(100, 'b'), std::string(100, 'c')};
    const std::vector<std::string> second = {std::string(150, 'd'), "e", "f"};
    const std::string first_line = first[0] + " " + first[1] + " " + first[2] + "\n";
    // The large row stands both before and after the small one, so each has to be stored over the
    // other in turn.
    const std::string path = dir.write("rows", first_line + second[0] + " e f\n" + first_line);

    // The first row fills the table exactly: the second fits only in the room the first leaves.
    ASSERT_LT(table_bytes(second), table_bytes(first));
    const uint32_t size = source_bytes(path, 3) + table_bytes(first);
    row_reader reader(path, 3, size);
    EXPECT_EQ(sequential_fetches(reader, 4),
              (outcomes{{"OK", first, ""}, {"OK", second, ""}, {"OK", first, ""}, kEnd}));
    // The reader kept to the size it was given; the rows were not stored by taking more.
    EXPECT_EQ(conf_reader_sizeof(reader.get()), size);

    // One byte less and the first row no longer fits on its own.
    row_reader smaller(path, 3, size - 1);
    // The line comes first in the file, so the repeated fetch starts there again and fails in the
    // same way.
    EXPECT_EQ(smaller.sequential(), (fetch_outcome{"ERR_NO_SPACE", {}, error_on_line(1)}));
    EXPECT_EQ(smaller.sequential(), (fetch_outcome{"ERR_NO_SPACE", {}, error_on_line(1)}));
}

TEST(RowFetch, KeyedFetchFailsOnARowTooLargeBeforeTheMatch) {
    const temp_dir dir;
    const std::vector<std::string> large = {std::string(150, 'a'), std::string(100, 'b'), "c"};
    const std::string path = dir.write("rows", large[0] + " " + large[1] + " c\nd e f\n");
    // Room for every row but the first, by a byte.
    row_reader reader(path, 3, source_bytes(path, 3) + table_bytes(large) - 1);
    EXPECT_EQ(reader.sequential(), (fetch_outcome{"ERR_NO_SPACE", {}, error_on_line(1)}));
    EXPECT_EQ(reader.keyed("d", 0), (fetch_outcome{"ERR_NO_SPACE", {}, error_on_line(1)}));
}

TEST(RowFetch, DirectoryOpensButCannotBeRead) {
    const temp_dir dir;
    // Opening a directory for reading succeeds on Linux, and only the read fails with EISDIR. The
    // status carries that error number, and as no line was read there is no diagnostic.
    row_reader reader(dir.path(), 3);
    EXPECT_EQ(reader.sequential(), (fetch_outcome{"SYSTEM+EISDIR", {}, ""}));
    EXPECT_EQ(reader.keyed("a", 0), (fetch_outcome{"SYSTEM+EISDIR", {}, ""}));
}

TEST(RowFetch, ReadErrorAfterAHeldRowLeavesNoRow) {
    const temp_dir dir;
    const std::string path = dir.write("rows", "a1 b1 c1\n");
    row_reader reader(path, 3);
    ASSERT_EQ(reader.fetch(), "OK");
    ASSERT_EQ(unlink(path.c_str()), 0);
    // A directory now stands under the path the reader holds, so the next open succeeds and the
    // read fails.
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    EXPECT_EQ(reader.fetch(" ", "a1", 0), "SYSTEM+EISDIR");  // a keyed fetch makes no check
    // The failure comes before any line is read, yet the old row must not stay valid, or a caller
    // could take it for the result of the lookup.
    EXPECT_EQ(reader.buffer().word(word::row_valid), 0U);
    EXPECT_EQ(reader.column_status(0), "ERR_STALE");
}

// Dates after 2038 and files beyond 2 GiB, which the 32-bit build reaches through 64-bit times
// and offsets.
TEST(RowFetch, FileDatedAfter2038IsRead) {
    const temp_dir dir;
    const std::string path = dir.write("rows", "a1 b1 c1\na2 b2 c2\n");
    // The value lies above 2147483647, the largest signed 32-bit number, but below 4294967296, so
    // the casts to 32 unsigned bits lose nothing.
    constexpr int64_t k2040 = 2208988800;  // 2040-01-01
    const timespec times[2] = {{static_cast<time_t>(k2040), 0}, {static_cast<time_t>(k2040), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat now {};
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    row_reader reader(path, 3);
    EXPECT_EQ(reader.sequential(), kRow1);
    EXPECT_EQ(reader.buffer().word(word::src_mtime), static_cast<uint32_t>(k2040));
    // The change time cannot be set by utimensat, so the expected value is what stat reports after
    // the times were set.
    EXPECT_EQ(reader.buffer().word(word::src_ctime), static_cast<uint32_t>(now.st_ctime));
    // The file is untouched since the first fetch, so reaching row 2 shows that the late date is
    // not mistaken for a change.
    EXPECT_EQ(reader.sequential(), kRow2);
}

TEST(RowFetch, StampKeepsTheLowThirtyTwoBitsOfEachTime) {
    const temp_dir dir;
    const std::string path = dir.write("rows", "a1 b1 c1\na2 b2 c2\n");
    constexpr int64_t k2110 = 4417977600;  // 2110-01-01, beyond 32 unsigned bits
    const timespec times[2] = {{static_cast<time_t>(k2110), 0}, {static_cast<time_t>(k2110), 0}};
    struct stat now {};
    // Some file systems clamp or wrap such a late time without an error, so it is read back before
    // it is relied on. The order matters: `now` is filled only once stat has succeeded.
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0 || stat(path.c_str(), &now) != 0 ||
        now.st_mtime != static_cast<time_t>(k2110)) {
        GTEST_SKIP() << "the file system does not keep a time in 2110";
    }
    row_reader reader(path, 3);
    EXPECT_EQ(reader.sequential(), kRow1);
    // 4417977600 less 4294967296 leaves 123010304 in the stamp. The file's current times have to
    // be cut in the same way when they are compared, or the second fetch would see a change that
    // never happened.
    EXPECT_EQ(reader.buffer().word(word::src_mtime), static_cast<uint32_t>(k2110 & 0xFFFFFFFF));
    EXPECT_EQ(reader.sequential(), kRow2);
}

TEST(RowFetch, SparseFileBeyondTwoGibibytesIsRead) {
    const temp_dir dir;
    const std::string path = dir.write("rows", "a1 b1 c1\n");
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The shift is done in off_t, since 3 << 30 does not fit a 32-bit int. The result, 3221225472,
    // is above the signed 32-bit limit.
    constexpr off_t kThreeGibibytes = off_t{3} << 30;
    static_assert(sizeof(off_t) == 8, "the build reads files through 64-bit offsets");
    // The file grows from nine bytes to its full size by a hole that reads as zeros. The
    // descriptor is closed before the result is asserted, because a failed ASSERT returns from the
    // test at once.
    const int truncated = ftruncate(fd, kThreeGibibytes);
    close(fd);
    ASSERT_EQ(truncated, 0);
    row_reader reader(path, 3);
    EXPECT_EQ(reader.sequential(), kRow1);
    // The match is on the first line, so the scan ends there and the test does not have to read
    // through the hole.
    EXPECT_EQ(reader.keyed("a1", 0), kRow1);
    EXPECT_EQ(reader.column_status(0), "OK");
}

}  // namespace
