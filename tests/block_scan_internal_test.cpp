// The block scan on every vector unit the processor has, against the block model line by line: on
// random buffers the keyed skip passes exactly the lines a scan has no use for and counts them, and
// the split hands out exactly the rows with their columns and passes exactly the comment and empty
// lines, whatever the separators (line feed, "#", bytes over 0x80, none, sets it refuses), the
// column count, the key and where lines fall on the blocks (long lines around 64, 448 and 511
// bytes, CR and NUL bytes, no final line feed).
#include "block_model.hpp"
#include "blocks/block_scan.hpp"
#include "blocks/vector_unit.hpp"
#include "line_source.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace conf_reader_impl;

// Random lines over an alphabet rich in what the rules turn on: rows of about the count of columns
// split by the set's separators (some short of a column, some with a "#" token), comments, empty
// lines, long lines, NULs; tokens often end alike, so that a key shares its tail with most rows.
class buffer_maker {
public:
    explicit buffer_maker(uint32_t seed) : random_(seed) {}

    std::string token() {
        // Mostly bytes no set here separates, now and then one it may.
        static constexpr char kAlphabet[] = {'a', 'b', 'z', '0', '\r', '\x80', '\xff',
                                             '9', '#', ':', ',', '\t', ' ',    '_'};
        std::string text = pick(200) == 0 ? "#" : "";
        const size_t length = 1 + pick(pick(8) == 0 ? 40 : 6);
        for (size_t i = 0; i < length; ++i) {
            text += kAlphabet[pick(pick(100) == 0 ? sizeof kAlphabet : 7)];
        }
        return pick(2) == 0 ? text + "_00" : text;
    }

    std::string gap(const std::string &separators) {
        std::string text;
        const size_t length = 1 + pick(3);
        for (size_t i = 0; i < length; ++i) {
            const char c = separators.empty() ? ' ' : separators[pick(separators.size())];
            text += c == '\n' || pick(20) == 0 ? ' ' : c;  // a line feed would end the row
        }
        return text;
    }

    std::string line(const std::string &separators, uint32_t columns, const std::string &key) {
        switch (pick(30)) {
            case 0:
                return "\n";
            case 1:
                return gap(separators) + "# a comment\n";
            case 2:
                return std::string(1 + pick(600), 'x') + "\n";  // around 64, 448, 511 and more
            case 3:
                return std::string(440 + pick(80), 'w') + "\n";
            case 4:
                return std::string(56 + pick(16), 'y') + gap(separators) + "b\n";
            case 5:
                return gap(separators) + "\n";
            case 6:
                return row_of_length(separators, columns, kEdges[pick(std::size(kEdges))]);
            default:
                break;
        }
        std::string text = pick(4) == 0 ? gap(separators) : "";
        const size_t count = columns + pick(3) - (pick(30) == 0 ? 1 : 0);
        for (size_t c = 0; c < count; ++c) {
            if (c != 0) {
                text += gap(separators);
            }
            text += pick(100) == 0 ? key : token();
        }
        if (pick(6) == 0) {
            text += gap(separators);
        }
        if (pick(100) == 0) {
            text.insert(pick(text.size() + 1), 1, '\0');
        }
        return text + "\n";
    }

    // A row of `columns` columns whose line, with its line feed, is `length` bytes where it can be:
    // lengths at the edges of a block, of the lines whose rows fit the tables here, of a piece.
    std::string row_of_length(const std::string &separators, uint32_t columns, size_t length) {
        std::string text = "a";
        for (uint32_t c = 1; c < columns; ++c) {
            text += gap(separators) + "a";
        }
        if (text.size() + 1 < length) {
            text.append(length - 1 - text.size(), 'p');
        }
        return text + "\n";
    }
    static constexpr size_t kEdges[] = {63, 64, 65, 126, 127, 128, 129, 300, 301, 510, 511, 512};

    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

private:
    std::mt19937 random_;
};

TEST(BlockScan, SkipsWhatTheModelSkipsOnEveryVectorUnit) {
    const std::vector<vector_unit> units = block_model::units_here();
    const char *const sets[] = {" ",   " \t", ":",      " \t\n", "#",   "\x80",
                                ",: ", "\n",  " \t:,#", "\xff ", " \t,"};
    buffer_maker make(20261224);
    size_t passed_lines = 0;
    size_t checks = 0;
    for (int round = 0; round < 4000; ++round) {
        const char *separators = sets[make.pick(std::size(sets))];
        const separator_set set(separators);
        const std::string key = make.pick(3) == 0 ? "zz_00" : make.token();
        const auto column_count = static_cast<uint32_t>(1 + make.pick(kBlockColumnsMost));
        std::string bytes;
        const size_t lines = 1 + make.pick(60);
        for (size_t i = 0; i < lines; ++i) {
            bytes += make.line(separators, column_count, key);
        }
        if (make.pick(4) == 0) {
            bytes.pop_back();  // no final line feed
        }
        std::string buffer = bytes;
        buffer.append(line_source::kOverread, '\0');
        const auto key_column = static_cast<uint32_t>(make.pick(column_count + 1));
        // The longest line whose row fits: a piece, a quarter piece, and too short for blocks.
        const uint32_t fits[] = {kPieceMax, kPieceMax, 127, 300, 126};
        const uint32_t fit_line = fits[make.pick(std::size(fits))];
        const skip_filter filter{column_count, fit_line, key_column, key.c_str(), key.size()};
        // The scan skips only where blocks_skip_takes says: it must, wherever the filter lets the
        // skip tell lines closely enough.
        const bool takes = blocks_skip_takes(set, filter);
        if (!set.vector_ready()) {
            ASSERT_FALSE(takes) << "a set of more separators than the skip takes";
            continue;
        }
        ASSERT_EQ(takes, !block_model::refused(filter)) << "fit_line " << fit_line;
        if (!takes) {
            continue;
        }
        for (const vector_unit unit : units) {
            uint32_t counted = 0;
            const size_t stop = blocks_skip_text(buffer.data(), set, filter, unit, counted);
            const block_model::verdict v =
                block_model::skip_check(bytes, separators, filter, stop, counted);
            ASSERT_TRUE(v.sound) << v.why << ": unit " << static_cast<int>(unit) << ", set \""
                                 << separators << "\", columns " << column_count << ", key \""
                                 << key << "\" in column " << key_column << ", stop " << stop
                                 << ", buffer \"" << bytes << "\"";
            if (fit_line == kPieceMax) {
                passed_lines += counted;
                ++checks;
            }
        }
    }
    // The comparison must not pass by stopping at once where every line may be skipped.
    EXPECT_GT(passed_lines, checks * 5);
}

}  // namespace

TEST(BlockScan, LongKeyIsComparedNoFurtherThanTheZerosAfterTheText) {
    // Every row's first token starts as the key does, so each is a candidate to compare, and none
    // holds it; the last stands right before the text's end, where the key's length reaches past
    // the zeros that end the buffer: the compare stops at the first bytes that differ.
    const std::string key = std::string(16, 'k') + std::string(284, 'q');
    const std::string row = std::string(16, 'k') + "x b\n";
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += row;
    }
    text += std::string(16, 'k') + "y";  // no line feed: the end of what was read
    std::vector<char> buffer(text.begin(), text.end());
    buffer.resize(text.size() + line_source::kOverread, '\0');
    const separator_set set(" ");
    const skip_filter filter{2, kPieceMax, 0, key.c_str(), key.size()};
    for (const vector_unit unit : block_model::units_here()) {
        uint32_t lines = 0;
        EXPECT_EQ(blocks_skip_text(buffer.data(), set, filter, unit, lines), 40 * row.size());
        EXPECT_EQ(lines, 40U);
    }
}

TEST(BlockScan, CountsEveryLineFeedOfARunLongerThanItsCountersHold) {
    // Line feeds are counted in byte counters, summed before they can wrap: thousands of short
    // lines in one pass, from every start within a block, must all be counted.
    for (const char *const text : {"\n", "a b\n", "# c\n"}) {
        const std::string line = text;
        const size_t count = 9000 / line.size();
        for (size_t offset = 0; offset < kBlockBytes; offset += 7) {
            std::vector<char> buffer(offset, 'x');
            for (size_t i = 0; i < count; ++i) {
                buffer.insert(buffer.end(), line.begin(), line.end());
            }
            buffer.resize(buffer.size() + line_source::kOverread, '\0');
            const separator_set set(" ");
            const skip_filter filter{2, kPieceMax, 2, nullptr, 0};
            for (const vector_unit unit : block_model::units_here()) {
                uint32_t lines = 0;
                EXPECT_EQ(blocks_skip_text(buffer.data() + offset, set, filter, unit, lines),
                          count * line.size());
                EXPECT_EQ(lines, count) << "unit " << static_cast<int>(unit) << ", offset "
                                        << offset << ", line \"" << line << "\"";
            }
        }
    }
}

namespace {

// Splits the whole of `bytes` on `unit` against the model: the rows it handed out.
size_t split_all(const std::string &bytes, bool at_eof, const char *separators,
                 uint32_t column_count, vector_unit unit, uint32_t most) {
    const split_fn split = split_of(unit, separator_set(separators).pattern_count());
    const block_model::walk walk =
        block_model::split_walk(bytes, at_eof, separators, column_count, most, split);
    EXPECT_TRUE(walk.first.sound) << walk.first.why << ": unit " << static_cast<int>(unit)
                                  << ", set \"" << separators << "\", columns " << column_count
                                  << (at_eof ? ", at the end" : "") << ", " << most
                                  << " rows a split, stop " << static_cast<int>(walk.last.stop)
                                  << " after " << walk.last.passed << " lines, " << walk.last.length
                                  << " bytes, at " << walk.at << " of " << bytes.size()
                                  << ", bytes \"" << bytes.substr(walk.at) << "\"";
    return walk.rows;
}

TEST(BlockScan, SplitsWhatTheModelSplitsOnEveryVectorUnit) {
    const std::vector<vector_unit> units = block_model::units_here();
    const char *const sets[] = {" ", " \t", ":",  " \t\n",  "#",     "\x80",
                                "",  ",: ", "\n", " \t:,#", "\xff ", " \t,"};
    buffer_maker make(20261231);
    size_t rows = 0;
    for (int round = 0; round < 3000; ++round) {
        const char *separators = sets[make.pick(std::size(sets))];
        if (!separator_set(separators).vector_ready()) {
            continue;
        }
        const auto column_count = static_cast<uint32_t>(1 + make.pick(12));
        std::string bytes;
        const size_t lines = 1 + make.pick(60);
        for (size_t i = 0; i < lines; ++i) {
            bytes += make.line(separators, column_count, "key");
        }
        if (make.pick(4) == 0) {
            bytes.pop_back();  // no final line feed
        }
        const bool at_eof = make.pick(2) == 0;
        // A keyed scan splits one row at a time, a sequential one a batch.
        const uint32_t most =
            make.pick(3) == 0
                ? 1U
                : static_cast<uint32_t>(1 + make.pick(split_batch::rows_most(column_count)));
        for (const vector_unit unit : units) {
            rows += split_all(bytes, at_eof, separators, column_count, unit, most);
        }
    }
    // The comparison must not pass by leaving every line to the tokenizer.
    EXPECT_GT(rows, 3000U * 5);
}

TEST(BlockScan, SplitsRowsOfEveryLengthFromEveryPlaceInABlock) {
    // Rows whose lines end around a block's edges and a piece's, behind lines that move them
    // through every place in a block.
    buffer_maker make(7);
    for (const size_t length :
         {1U, 2U, 62U, 63U, 64U, 65U, 66U, 127U, 128U, 129U, 509U, 510U, 511U, 512U, 513U}) {
        for (size_t before = 0; before < kBlockBytes; ++before) {
            std::string bytes = before == 0 ? "" : std::string(before - 1, '#') + "\n";
            for (int i = 0; i < 3; ++i) {
                bytes += make.row_of_length(" ", 3, length);
            }
            for (const vector_unit unit : block_model::units_here()) {
                split_all(bytes, true, " ", 3, unit, split_batch::rows_most(3));
            }
        }
    }
}

}  // namespace
