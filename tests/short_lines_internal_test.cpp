// The vector path against the byte-by-byte one: for every line it takes, the piece it cuts and the
// columns it finds must be exactly those tokens_find finds in a NUL-terminated copy of
// the same piece, whatever the separators (line feed, "#" and bytes at or above 0x80 among them),
// the column count, and the bytes after the line; every line it declines must be one it may not
// take.
#include "line_source.hpp"
#include "line_tokens.hpp"
#include "short_lines.hpp"
#include "vector_unit.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>

namespace {

using namespace conf_reader_impl;

// What a line of the read buffer holds, as the general path finds it.
struct expected {
    size_t piece;  // the bytes up to and including the first line feed, or 0 for none within reach
    line_columns found;
    column_spans spans;
};

expected general_split(const std::string &bytes, const separator_set &set, uint32_t column_count) {
    expected want{0, {}, {}};
    const size_t feed = bytes.find('\n');
    if (feed == std::string::npos || feed >= kPieceMax) {
        return want;
    }
    want.piece = feed + 1;
    std::array<char, CONF_READER_LINE_MAX> copy{};
    std::memcpy(copy.data(), bytes.data(), want.piece);
    want.found = tokens_find(copy.data(), set, column_count, want.spans);
    return want;
}

// A random line over an alphabet rich in separators, comment marks, line feeds and NULs, then
// random bytes after it, the whole padded as the read buffer pads what it holds.
std::string random_bytes(std::mt19937 &random) {
    static constexpr char kAlphabet[] = {'a',  'b',  ' ',    ' ',    '\t', ':', '#', '\n',
                                         '\0', '\r', '\x80', '\xff', 'z',  ',', ' ', 'a'};
    std::uniform_int_distribution<size_t> length(0, 80);
    std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 1);
    std::string bytes;
    const size_t n = length(random);
    for (size_t i = 0; i < n; ++i) {
        bytes += kAlphabet[pick(random)];
    }
    if (random() % 4 != 0) {
        bytes += '\n';
    }
    for (size_t i = 0; i < 20; ++i) {
        bytes += kAlphabet[pick(random)];
    }
    return bytes;
}

TEST(ShortLines, MatchTheGeneralPathOnRandomLines) {
    if (!vector_unit_present()) {
        GTEST_SKIP() << "no 16-byte unit here: the general path splits every line";
    }
    const char *const sets[] = {"",     " ",   " \t",      ":",  " \t\n", "#",
                                "\x80", ",: ", " \t,\xff", "\n", " \t:,", " \t:,#"};
    std::mt19937 random(20261222);
    size_t taken = 0;
    size_t declined = 0;
    for (const char *separators : sets) {
        const separator_set set(separators);
        ASSERT_EQ(set.vector_ready(),
                  std::strlen(separators) <= separator_set::kPatternsMost && vector_unit_present());
        if (!set.vector_ready()) {
            continue;
        }
        for (int round = 0; round < 3000; ++round) {
            std::string bytes = random_bytes(random);
            const size_t available = bytes.size();
            bytes.append(line_source::kOverread, '\0');
            const auto column_count = static_cast<uint32_t>(round % 6);
            const expected want = general_split(bytes.substr(0, available), set, column_count);
            column_spans spans{};
            line_columns found{};
            const size_t piece =
                short_line_split(bytes.data(), available, set, column_count, spans, found);
            if (piece == 0) {
                ++declined;
                // Declined only for lines over 62 bytes, without a line feed, or with a NUL.
                const bool nul =
                    want.piece != 0 && std::memchr(bytes.data(), '\0', want.piece) != nullptr;
                EXPECT_TRUE(want.piece == 0 || want.piece > 63 || nul)
                    << "declined a line it may take, set \"" << separators << "\"";
                continue;
            }
            ++taken;
            SCOPED_TRACE("set \"" + std::string(separators) + "\", line \"" +
                         bytes.substr(0, piece) + "\", columns " + std::to_string(column_count));
            ASSERT_EQ(piece, want.piece);
            ASSERT_EQ(found.outcome, want.found.outcome);
            if (found.outcome == line_outcome::no_row) {
                continue;
            }
            ASSERT_EQ(found.count, want.found.count);
            EXPECT_EQ(found.text_bytes, want.found.text_bytes);
            for (uint32_t c = 0; c < found.count; ++c) {
                EXPECT_EQ(spans[c].begin, want.spans[c].begin) << "column " << c;
                EXPECT_EQ(spans[c].length, want.spans[c].length) << "column " << c;
            }
        }
    }
    EXPECT_GT(taken, 10000U);  // the comparison must not pass by declining everything
    EXPECT_GT(declined, 1000U);
}

TEST(ShortLines, DeclineWhatTheBufferHasNotGivenYet) {
    if (!vector_unit_present()) {
        GTEST_SKIP() << "no 16-byte unit here: the general path splits every line";
    }
    const separator_set set(" ");
    column_spans spans{};
    line_columns found{};
    std::string bytes = "a b\n";
    bytes.append(line_source::kOverread, '\0');
    EXPECT_EQ(short_line_split(bytes.data(), 0, set, 2, spans, found), 0U);
    EXPECT_EQ(short_line_split(bytes.data(), 3, set, 2, spans, found), 0U);
    EXPECT_EQ(short_line_split(bytes.data(), 4, set, 2, spans, found), 4U);
}

}  // namespace
