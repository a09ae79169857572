// What the block scan over a read buffer must do, line by line, in rules of its own: a keyed skip
// passes the lines a scan has no use for and stops at the first other one; a split hands out each
// well-formed row with its columns, passes comment and empty lines, and leaves every other line.
// A skip may pass a line only where the line is one piece of the format's and the table is known
// to take its row; blocks tell a line's length only to within a block, so it may also stop at a
// line a block short of the longest it may pass. The model tokenizes a line with string searches
// of its own and shares no formula with the masks, so that a fault in their bounds or their bit
// logic shows.
#ifndef CONF_READER_BLOCK_MODEL_HPP
#define CONF_READER_BLOCK_MODEL_HPP

#include "blocks/block_scan.hpp"
#include "blocks/block_skip.hpp"
#include "blocks/vector_unit.hpp"
#include "line_source.hpp"
#include "line_tokens.hpp"

#include "conf_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace block_model {

// Every unit this processor has: on x86 SSE2 and perhaps AVX2 beside it, on ARM NEON, and SWAR on
// every machine.
inline std::vector<conf_reader_impl::vector_unit> units_here() {
    using conf_reader_impl::vector_unit;
    std::vector<vector_unit> units;
    for (const vector_unit unit :
         {vector_unit::avx2, vector_unit::sse2, vector_unit::neon, vector_unit::swar}) {
        if (conf_reader_impl::vector_unit_has(unit)) {
            units.push_back(unit);
        }
    }
    return units;
}

constexpr size_t kBlock = conf_reader_impl::kBlockBytes;

// A line buffer of CONF_READER_LINE_MAX bytes reads at most this many, line feed included.
constexpr size_t kPiece = CONF_READER_LINE_MAX - 1;

// What one line (a piece, its line feed included) is, by the format's rules.
struct line_shape {
    enum kind_t { no_row, row, malformed } kind;
    std::vector<std::string_view> columns;  // a row's, each without its line feed
    bool hash_last;                         // the row's last column begins with "#"
};

// The line's tokens: the runs of bytes not in `separators`, each without one final line feed.
inline line_shape shape_of(std::string_view line, std::string_view separators,
                           uint32_t column_count) {
    std::vector<std::string_view> tokens;
    for (size_t at = line.find_first_not_of(separators); at != std::string_view::npos;) {
        const size_t end = std::min(line.find_first_of(separators, at), line.size());
        tokens.push_back(line.substr(at, end - at));
        at = end == line.size() ? std::string_view::npos : line.find_first_not_of(separators, end);
    }
    const bool comment = !tokens.empty() && tokens[0].front() == '#';
    if (tokens.empty() || tokens[0].front() == '\n' || comment) {
        return {line_shape::no_row, {}, false};
    }
    if (line.find('\0') != std::string_view::npos) {
        return {line_shape::malformed, {}, false};
    }
    line_shape shape{line_shape::row, {}, false};
    for (std::string_view token : tokens) {
        if (token.back() == '\n') {
            token.remove_suffix(1);
        }
        if (token.empty()) {
            return {line_shape::malformed, {}, false};
        }
        shape.columns.push_back(token);
        if (token.front() == '#' || shape.columns.size() == column_count) {
            break;
        }
    }
    if (shape.columns.size() < column_count) {
        return {line_shape::malformed, {}, false};
    }
    shape.hash_last = shape.columns.back().front() == '#';
    return shape;
}

// Whether a line of `length` bytes with its line feed is short enough to skip under `filter`: it
// is read as one piece, and it is no longer than the longest line whose row is known to fit the
// table.
inline bool short_enough(size_t length, const conf_reader_impl::skip_filter &filter) {
    return length <= kPiece && length <= filter.fit_line;
}

// Whether a skip under `filter` must be refused outright: it goes through a block and the first
// bytes of the next without a line feed before it can tell a line too long, so a line that long
// must be one it may skip.
inline bool refused(const conf_reader_impl::skip_filter &filter) {
    return !short_enough(2 * kBlock - 1, filter);
}

// Whether the skip may stop at a line of `length` bytes with its line feed that it might pass:
// only one longer than a block, which a block's worth of uncertainty makes too long to pass.
inline bool may_stop_early(size_t length, const conf_reader_impl::skip_filter &filter) {
    return length > kBlock && !short_enough(length + kBlock - 1, filter);
}

// Whether a skip under `filter` must stop at the line `line` (with its line feed).
inline bool must_stop(std::string_view line, std::string_view separators,
                      const conf_reader_impl::skip_filter &filter) {
    if (!short_enough(line.size(), filter) || line.find('\0') != std::string_view::npos) {
        return true;
    }
    const line_shape shape = shape_of(line, separators, filter.column_count);
    if (shape.kind != line_shape::row) {
        return shape.kind == line_shape::malformed;
    }
    if (filter.key == nullptr || filter.key_column >= filter.column_count) {
        return false;
    }
    return shape.columns[filter.key_column] == std::string_view(filter.key, filter.key_length);
}

// The outcome a skip or a split reached, or the first way it went wrong.
struct verdict {
    bool sound;
    const char *why;
};

// Checks a skip over `bytes` that stopped at `stop` after `lines` lines, under a filter that
// blocks_skip_takes accepted.
inline verdict skip_check(std::string_view bytes, std::string_view separators,
                          const conf_reader_impl::skip_filter &filter, size_t stop,
                          uint32_t lines) {
    if (refused(filter)) {
        return {false, "the skip was taken where it cannot tell a line too long"};
    }
    size_t start = 0;
    uint32_t number = 0;
    for (;;) {
        const size_t feed = bytes.find('\n', start);
        const bool whole = feed != std::string_view::npos;
        const size_t length = whole ? feed + 1 - start : bytes.size() - start;
        const bool stops = !whole || must_stop(bytes.substr(start, length), separators, filter);
        if (start == stop) {
            if (lines != number) {
                return {false, "the skip miscounted the lines it passed"};
            }
            if (!stops && !may_stop_early(length, filter)) {
                return {false, "the skip stopped at a line it may pass"};
            }
            return {true, nullptr};
        }
        if (stops || start > stop) {
            return {false, "the skip went past a line it must stop at"};
        }
        start += length;
        ++number;
    }
}

// What a split of `bytes` from its first byte must hand over next, by the model: `passed` comment
// and empty lines, then the line at `start`: a row ending at `end` with its `columns`, a line the
// masks must leave (for the tokenizer, or for more bytes where it ends in no line feed), or a row
// they may leave (its last column begins with "#").
struct split_next {
    enum kind_t { row, leave, may_leave } kind;
    uint32_t passed;
    size_t start;
    size_t end;
    bool unended;  // the line ends in no line feed
    std::vector<std::string_view> columns;
};

inline split_next split_model(std::string_view bytes, std::string_view separators,
                              uint32_t column_count) {
    size_t start = 0;
    uint32_t passed = 0;
    for (;;) {
        const size_t feed = bytes.find('\n', start);
        if (feed == std::string_view::npos) {
            return {split_next::leave, passed, start, start, true, {}};
        }
        const size_t length = feed + 1 - start;
        if (length > kPiece) {
            return {split_next::leave, passed, start, start, false, {}};
        }
        const line_shape shape = shape_of(bytes.substr(start, length), separators, column_count);
        if (shape.kind == line_shape::no_row) {
            start += length;
            ++passed;
            continue;
        }
        if (shape.kind == line_shape::malformed) {
            return {split_next::leave, passed, start, start, false, {}};
        }
        return {shape.hash_last ? split_next::may_leave : split_next::row,
                passed,
                start,
                start + length,
                false,
                shape.columns};
    }
}

// Checks a split's row `texts` (`lengths`, `text_bytes`) of `column_count` columns handed over
// with `passed` lines before it in `length` bytes, against the model's next event over `bytes`.
inline verdict split_row_check(std::string_view bytes, std::string_view separators,
                               uint32_t column_count, uint32_t passed, size_t length,
                               const char *const *texts, const uint32_t *lengths,
                               uint32_t text_bytes) {
    const split_next want = split_model(bytes, separators, column_count);
    if (want.kind == split_next::leave || want.passed != passed || want.end != length) {
        return {false, "the split handed over a row where the model has none, or miscounted"};
    }
    if (texts[column_count] != nullptr) {
        return {false, "the split's row has no null after its last column"};
    }
    uint32_t taken = 0;
    for (uint32_t i = 0; i < column_count; ++i) {
        const std::string_view text(texts[i], lengths[i]);
        if (text != want.columns[i] || texts[i][lengths[i]] != '\0') {
            return {false, "a column of the split's row differs from the model's"};
        }
        taken += lengths[i] + 1;
    }
    return taken == text_bytes ? verdict{true, nullptr}
                               : verdict{false, "the split miscounted a row's bytes"};
}

// Checks a split's stop after its rows, against the model's next event over the bytes after them:
// a full split stops right after its last row; one that stops at a line passes the lines before it
// and leaves it, for more bytes only where it ends in no line feed before the file's end.
inline verdict split_stop_check(std::string_view bytes, bool at_eof, std::string_view separators,
                                uint32_t column_count,
                                const conf_reader_impl::split_result &result) {
    using conf_reader_impl::split_stop;
    if (result.stop == split_stop::full) {
        return result.passed == 0 && result.length == 0
                   ? verdict{true, nullptr}
                   : verdict{false, "a full split passed lines after its last row"};
    }
    const split_next want = split_model(bytes, separators, column_count);
    if (want.kind == split_next::row || want.passed != result.passed ||
        want.start != result.length) {
        return {false, "the split left a row, or passed a line it must stop at, or miscounted"};
    }
    if (result.stop == split_stop::more && (at_eof || !want.unended)) {
        return {false, "the split asked for more bytes where the line or the file had ended"};
    }
    return {true, nullptr};
}

// What a walk of a split over a whole buffer found: the first way it went wrong, if any, and the
// rows it handed out.
struct walk {
    verdict first;
    size_t rows;
    size_t at;  // where the split stood when it went wrong, or stopped
    conf_reader_impl::split_result last;
};

// Splits the whole of `bytes` by `split`, `most` rows a call, as a scan does, checking each row and
// each stop with the model: a line left to the tokenizer is passed over as the tokenizer reads it
// (one piece), and the split goes on after it.
inline walk split_walk(std::string_view bytes, bool at_eof, const char *separators,
                       uint32_t column_count, uint32_t most, conf_reader_impl::split_fn split) {
    using namespace conf_reader_impl;
    const separator_set set(separators);
    std::string buffer(bytes);
    buffer.append(line_source::kOverread, '\0');
    split_cursor cursor;
    split_batch batch;
    size_t at = 0;
    size_t rows = 0;
    for (;;) {
        const split_result result = split(cursor, buffer.data() + at, buffer.data() + bytes.size(),
                                          at_eof, set, column_count, most, batch);
        if (result.rows > most || (result.rows == 0 && result.stop == split_stop::full)) {
            return {{false, "the split handed over more rows than asked, or none when full"},
                    rows,
                    at,
                    result};
        }
        for (uint32_t i = 0; i < result.rows; ++i) {
            const split_batch::row &row = batch.row_at(i);
            const verdict v = split_row_check(
                bytes.substr(at), separators, column_count, row.passed, row.length,
                batch.texts_of(i, column_count), batch.lengths_of(i, column_count), row.text_bytes);
            if (!v.sound) {
                return {v, rows, at, result};
            }
            at += row.length;
            ++rows;
        }
        const verdict v =
            split_stop_check(bytes.substr(at), at_eof, separators, column_count, result);
        if (!v.sound || result.stop == split_stop::more) {
            return {v, rows, at, result};
        }
        at += result.length;
        if (result.stop == split_stop::full) {
            continue;
        }
        const size_t feed = bytes.find('\n', at);
        const size_t line = feed == std::string_view::npos ? bytes.size() - at : feed + 1 - at;
        if (line == 0) {
            return {v, rows, at, result};
        }
        at += std::min(line, kPiece);
        cursor.reset();  // the tokenizer may read more, which moves the buffer
    }
}

}  // namespace block_model

#endif
