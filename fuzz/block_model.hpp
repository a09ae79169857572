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

// Checks what a split of `bytes` from its first byte answered: the stop, the lines passed before
// it, the bytes they and a row take, and a row's columns, for rows of `column_count` columns.
// A line that ends in neither a line feed nor within a piece is left (for more bytes, or for the
// tokenizer at the file's end); every other line is a row to hand out, a line to pass, or one the
// masks must leave. A row whose last column begins with "#" may be left as well.
inline verdict split_check(std::string_view bytes, bool at_eof, std::string_view separators,
                           uint32_t column_count, const conf_reader_impl::split_result &result,
                           const conf_reader_impl::row_columns &out) {
    using conf_reader_impl::split_stop;
    size_t start = 0;
    uint32_t number = 0;
    for (;;) {
        const size_t feed = bytes.find('\n', start);
        if (feed == std::string_view::npos) {
            // Bytes that end in no line feed: the tokenizer takes them at the file's end; before
            // it, more of them may be coming, unless the split leaves them to the tokenizer
            // already (which reads on by itself).
            const bool left =
                result.stop == split_stop::other || (!at_eof && result.stop == split_stop::more);
            return left && result.passed == number && result.length == start
                       ? verdict{true, nullptr}
                       : verdict{false, "the split took a line the bytes read do not end"};
        }
        const size_t length = feed + 1 - start;
        if (length > kPiece) {  // longer than a piece: the tokenizer's
            return result.stop == split_stop::other && result.passed == number &&
                           result.length == start
                       ? verdict{true, nullptr}
                       : verdict{false, "the split took a line longer than a piece"};
        }
        const std::string_view line = bytes.substr(start, length);
        const line_shape shape = shape_of(line, separators, column_count);
        if (shape.kind == line_shape::no_row) {
            start += length;
            ++number;
            continue;
        }
        if (result.passed != number || result.length < start) {
            return {false, "the split passed a line it must stop at, or miscounted"};
        }
        if (result.stop == split_stop::other && result.length == start &&
            (shape.kind == line_shape::malformed || shape.hash_last)) {
            return {true, nullptr};
        }
        if (shape.kind != line_shape::row || result.stop != split_stop::row ||
            result.length != start + length) {
            return {false, "the split left a row, or took a line that is none"};
        }
        if (out.found.outcome != conf_reader_impl::line_outcome::row ||
            out.found.count != column_count || out.texts[column_count] != nullptr) {
            return {false, "the split's row is not a row of all its columns"};
        }
        uint32_t bytes_taken = 0;
        for (uint32_t i = 0; i < column_count; ++i) {
            const std::string_view text(out.texts[i], out.lengths[i]);
            if (text != shape.columns[i] || out.texts[i][out.lengths[i]] != '\0') {
                return {false, "a column of the split's row differs from the model's"};
            }
            bytes_taken += out.lengths[i] + 1;
        }
        if (bytes_taken != out.found.text_bytes) {
            return {false, "the split miscounted a row's bytes"};
        }
        return {true, nullptr};
    }
}

// What a walk of a split over a whole buffer found: the first way it went wrong, if any, and the
// rows it handed out.
struct walk {
    verdict first;
    size_t rows;
    size_t at;  // where the split stood when it went wrong, or stopped
    conf_reader_impl::split_result last;
};

// Splits the whole of `bytes` by `split` as a scan does, checking each stop with split_check: a row
// is taken; a line left to the tokenizer is passed over as the tokenizer reads it (one piece), and
// the split goes on after it.
inline walk split_walk(std::string_view bytes, bool at_eof, const char *separators,
                       uint32_t column_count, conf_reader_impl::split_fn split) {
    using namespace conf_reader_impl;
    const separator_set set(separators);
    std::string buffer(bytes);
    buffer.append(line_source::kOverread, '\0');
    split_cursor cursor;
    row_columns out{};
    size_t at = 0;
    size_t rows = 0;
    for (;;) {
        const split_result result = split(cursor, buffer.data() + at, buffer.data() + bytes.size(),
                                          at_eof, set, column_count, out);
        const verdict v =
            split_check(bytes.substr(at), at_eof, separators, column_count, result, out);
        if (!v.sound || result.stop == split_stop::more) {
            return {v, rows, at, result};
        }
        at += result.length;
        if (result.stop == split_stop::row) {
            ++rows;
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
