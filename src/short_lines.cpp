// The common line, found and split in one pass: a line of at most 62 bytes before its line feed,
// with no NUL, under a set of at most four separators. Sixteen bytes at a time give a bit per byte
// for line feeds, NULs and separators; the columns are then the runs of clear separator bits, so
// the line is neither copied nor walked byte by byte. The columns are those tokens_find finds in a
// NUL-terminated copy of the same line; any other line is left to it.
#include "short_lines.hpp"
#include "line_source.hpp"

#ifdef CONF_READER_HAVE_VECTOR

#include "vector/v128.hpp"

#include <array>
#include <cstring>

namespace conf_reader_impl {
namespace {

constexpr size_t kBlock = v128::kWidth;
constexpr size_t kHalf = 2 * kBlock;        // the bytes one 32-bit mask covers
constexpr size_t kLongest = 2 * kHalf - 2;  // the text's end must have a bit of its own
static_assert(line_source::kOverread >= 2 * kHalf, "a line's blocks may pass the file's end");
static_assert(kLongest / 2 + 1 < kMostTokens, "a short line never reaches the token limit");

// The lowest set bit of `bits`, which is not 0. A 32-bit build counts a half at a time, where a
// 64-bit count would call out to the compiler's runtime.
unsigned lowest_bit(uint64_t bits) {
    if constexpr (sizeof(void *) >= sizeof(uint64_t)) {
        return static_cast<unsigned>(__builtin_ctzll(bits));
    } else {
        const auto low = static_cast<uint32_t>(bits);
        return low != 0
                   ? static_cast<unsigned>(__builtin_ctz(low))
                   : 32U + static_cast<unsigned>(__builtin_ctz(static_cast<uint32_t>(bits >> 32U)));
    }
}

using vec = v128::vec;

CONF_READER_VECTOR_CODE uint32_t bits_of(vec low, vec high) {
    return v128::mask(low) | v128::mask(high) << kBlock;
}

// A short line under a separator set: the length of its piece (0 for a line that is none), where
// its text ends, and which of the bytes before are separators (every bit from the text's end up
// is set).
struct short_line {
    // cppcheck-suppress unusedStructMember ; read by the templates below, which it does not follow
    size_t length;
    size_t text_end;
    uint64_t separators;
};

// Finds short lines under a set of `Patterns` separators.
template <size_t Patterns>
class line_finder {
public:
    CONF_READER_VECTOR_CODE explicit line_finder(const separator_set &set)
        : feed_in_text_(set.separates('\n') ? 1U : 0U) {
        for (size_t i = 0; i < Patterns; ++i) {
            patterns_[i] = v128::load(set.patterns()[i].data());
        }
    }

    // The short line at `text`, of which `available` bytes are the file's and the bytes after
    // zeros; none when the line is longer, cut by the end of what was read, or holds a NUL.
    [[gnu::always_inline]] CONF_READER_VECTOR_CODE short_line find(const char *text,
                                                                   size_t available) const {
        uint32_t stops = 0;
        uint64_t separators = half_at(text, stops);
        size_t base = 0;
        if (stops == 0) {
            separators |= uint64_t{half_at(text + kHalf, stops)} << kHalf;
            base = kHalf;
            if (stops == 0) {
                return {0, 0, 0};
            }
        }
        const size_t at = base + lowest_bit(stops);
        if (at > kLongest || at >= available || text[at] != '\n') {
            return {0, 0, 0};
        }
        const size_t text_end = at + feed_in_text_;
        return {at + 1, text_end, separators | (~uint64_t{0} << text_end)};
    }

    [[nodiscard]] bool feed_ends_text() const { return feed_in_text_ == 0; }

private:
    // The separator bits of 32 bytes; `stops` gets their line feed and NUL bits.
    CONF_READER_VECTOR_CODE uint32_t half_at(const char *p, uint32_t &stops) const {
        const vec low = v128::load(p);
        const vec high = v128::load(p + kBlock);
        stops = bits_of(stop_bytes(low), stop_bytes(high));
        return bits_of(separator_bytes(low), separator_bytes(high));
    }

    // A byte is a line feed or a NUL when it or its difference from a line feed is zero.
    CONF_READER_VECTOR_CODE static vec stop_bytes(vec bytes) {
        const vec nearer = v128::least(bytes, v128::differ(bytes, v128::splat('\n')));
        return v128::eq(nearer, v128::zero());
    }

    [[nodiscard]] CONF_READER_VECTOR_CODE vec separator_bytes(vec bytes) const {
        vec any = v128::eq(bytes, patterns_[0]);
        for (size_t i = 1; i < Patterns; ++i) {
            any = v128::either(any, v128::eq(bytes, patterns_[i]));
        }
        return any;
    }

    // A plain array: std::array would drop the vector type's alignment attribute.
    vec patterns_[Patterns]{};  // NOLINT(*-avoid-c-arrays)
    size_t feed_in_text_;       // 1 where the line feed is a separator, so the text runs up to it
};

// The columns of a short line by the rules of tokens_find. Its first bytes are the
// ordinary bytes right after a separator (or at the start); the bytes that end them, the
// separators right after an ordinary byte: the n-th end belongs to the n-th first byte.
[[gnu::always_inline]] inline line_columns columns_of(const char *text, const short_line &line,
                                                      bool feed_ends_text, uint32_t column_count,
                                                      column_spans &spans) {
    const uint64_t ordinary = ~line.separators;
    uint64_t firsts = ordinary & ~(ordinary << 1U);
    uint64_t ends = line.separators & (ordinary << 1U);
    if (firsts == 0 || text[lowest_bit(firsts)] == '#') {
        return {line_outcome::no_row, 0, 0};
    }
    uint32_t columns = 0;
    uint32_t bytes = 0;
    for (;;) {
        const unsigned first = lowest_bit(firsts);
        const unsigned end = lowest_bit(ends);
        spans[columns] = {static_cast<uint16_t>(first), static_cast<uint16_t>(end - first)};
        ++columns;
        bytes += end - first + 1;
        if (columns >= column_count || text[first] == '#') {
            break;  // surplus tokens are passed over unexamined; a "#" token ends the line
        }
        firsts &= firsts - 1;
        ends &= ends - 1;
        if (firsts == 0) {
            // A line feed that is no separator, right after one, makes a column of nothing.
            if (feed_ends_text && end < line.text_end) {
                return {line_outcome::empty_column, columns, bytes};
            }
            break;
        }
    }
    if (columns < column_count) {
        return {line_outcome::too_few_columns, columns, bytes};
    }
    return {line_outcome::row, columns, bytes};
}

// Whether a column holds the sought key: sixteen bytes at once for a key that short.
class key_match {
public:
    CONF_READER_VECTOR_CODE explicit key_match(const row_filter &filter)
        : key_(filter.key), length_(filter.key_length) {
        if (key_ != nullptr && length_ <= kBlock) {
            std::array<char, kBlock> padded{};
            std::memcpy(padded.data(), key_, length_);
            padded_ = v128::load(padded.data());
            prefix_ = (1U << length_) - 1U;
        }
    }

    // `column` lies in a short line, so a block from its first byte may be read.
    [[gnu::always_inline]] CONF_READER_VECTOR_CODE bool holds(const char *text,
                                                              column_span column) const {
        if (column.length != length_) {
            return false;
        }
        if (length_ > kBlock) {
            return std::memcmp(text + column.begin, key_, length_) == 0;
        }
        const uint32_t equal = v128::mask(v128::eq(v128::load(text + column.begin), padded_));
        return (equal & prefix_) == prefix_;
    }

private:
    const char *key_;
    size_t length_;
    vec padded_ = v128::zero();
    uint32_t prefix_ = 0;
};

// The split of one short line under a set of `Patterns` separators.
template <size_t Patterns>
struct split_with {
    CONF_READER_VECTOR_CODE static size_t run(const char *text, size_t available,
                                              const separator_set &separators,
                                              uint32_t column_count, column_spans &spans,
                                              line_columns &found) {
        const line_finder<Patterns> finder(separators);
        const short_line line = finder.find(text, available);
        if (line.length != 0) {
            found = columns_of(text, line, finder.feed_ends_text(), column_count, spans);
        }
        return line.length;
    }
};

// The pass over short lines under a set of `Patterns` separators: a row passes when it is well
// formed, needs no more room than a row known to fit, and does not hold the key.
template <size_t Patterns>
struct pass_with {
    CONF_READER_VECTOR_CODE static uint32_t run(line_source &lines, const separator_set &separators,
                                                const row_filter &filter) {
        const line_finder<Patterns> finder(separators);
        const key_match key(filter);
        const uint32_t column_count = filter.column_count;
        const uint32_t fit_bytes = texts_most(filter.fit_line);
        const uint32_t key_column = filter.key_column;
        const bool any_row = filter.any_row;
        column_spans spans;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled as found
        uint32_t passed = 0;
        for (;;) {
            const char *text = lines.unread();
            const short_line line = finder.find(text, lines.unread_size());
            if (line.length == 0) {
                return passed;
            }
            const line_columns found =
                columns_of(text, line, finder.feed_ends_text(), column_count, spans);
            if (found.outcome != line_outcome::no_row) {
                if (found.outcome != line_outcome::row || found.text_bytes > fit_bytes || any_row) {
                    return passed;
                }
                if (key_column < column_count && key.holds(text, spans[key_column])) {
                    return passed;
                }
            }
            lines.consume(line.length);
            ++passed;
        }
    }
};

// Runs Op<P>::run for the pattern count P of `separators`: each count has code of its own.
template <template <size_t> class Op, class... Args>
CONF_READER_VECTOR_CODE auto with_patterns(const separator_set &separators, Args &&...args) {
    switch (separators.pattern_count()) {
        case 0:  // the one pattern matches NUL, which no short line holds
        case 1:
            return Op<1>::run(args...);
        case 2:
            return Op<2>::run(args...);
        case 3:
            return Op<3>::run(args...);
        default:
            return Op<4>::run(args...);
    }
}

}  // namespace

uint32_t short_lines_pass_vector(line_source &lines, const separator_set &separators,
                                 const row_filter &filter) {
    return with_patterns<pass_with>(separators, lines, separators, filter);
}

size_t short_line_split_vector(const char *text, size_t available, const separator_set &separators,
                               uint32_t column_count, column_spans &spans, line_columns &found) {
    return with_patterns<split_with>(separators, text, available, separators, column_count, spans,
                                     found);
}

}  // namespace conf_reader_impl

#else

namespace conf_reader_impl {

uint32_t short_lines_pass_vector(line_source & /*lines*/, const separator_set & /*separators*/,
                                 const row_filter & /*filter*/) {
    return 0;
}

size_t short_line_split_vector(const char * /*text*/, size_t /*available*/,
                               const separator_set & /*separators*/, uint32_t /*column_count*/,
                               column_spans & /*spans*/, line_columns & /*found*/) {
    return 0;
}

}  // namespace conf_reader_impl

#endif
