// What a block pass over a read buffer must do, line by line by the library's own tokenizer: pass
// the lines a scan has no use for and stop at the first other one. It may pass a line only where
// the line is one piece of the format's and, for a keyed scan, the table is known to take its row;
// blocks tell a line's length only to within a block, so it may also stop at a line a block short
// of the longest it may pass. The model states these rules line by line; it shares no formula with
// the pass, so that a fault in the pass's own bounds shows.
#ifndef CONF_READER_BLOCK_MODEL_HPP
#define CONF_READER_BLOCK_MODEL_HPP

#include "block_lines.hpp"
#include "block_scan.hpp"
#include "line_source.hpp"
#include "line_tokens.hpp"

#include "conf_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace block_model {

constexpr size_t kBlock = conf_reader_impl::kBlockBytes;

// A line buffer of CONF_READER_LINE_MAX bytes reads at most this many, line feed included.
constexpr size_t kPiece = CONF_READER_LINE_MAX - 1;

// Whether a line of `length` bytes with its line feed is short enough to pass under `filter`: it
// is read as one piece, and for a keyed scan it is no longer than the longest line whose row is
// known to fit the table. A scan that wants any row stores only the row it stops at.
inline bool short_enough(size_t length, const conf_reader_impl::row_filter &filter) {
    return length <= kPiece && (filter.any_row || length <= filter.fit_line);
}

// Whether a pass under `filter` must be refused outright: it goes through a block and the first
// bytes of the next without a line feed before it can tell a line too long, so a line that long
// must be one it may pass.
inline bool refused(const conf_reader_impl::row_filter &filter) {
    return !short_enough(2 * kBlock - 1, filter);
}

// Whether the pass may stop at a line of `length` bytes with its line feed that it might pass:
// only one longer than a block, which a block's worth of uncertainty makes too long to pass.
inline bool may_stop_early(size_t length, const conf_reader_impl::row_filter &filter) {
    return length > kBlock && !short_enough(length + kBlock - 1, filter);
}

// Whether a pass under `filter` must stop at the line `line` (with its line feed).
inline bool must_stop(std::string_view line, const conf_reader_impl::separator_set &separators,
                      const conf_reader_impl::row_filter &filter) {
    using namespace conf_reader_impl;
    if (!short_enough(line.size(), filter) || line.find('\0') != std::string_view::npos) {
        return true;
    }
    const std::string copy(line);
    column_spans spans{};
    const line_columns found = tokens_find(copy.c_str(), separators, filter.column_count, spans);
    if (found.outcome == line_outcome::no_row) {
        return false;
    }
    if (found.outcome != line_outcome::row || filter.any_row) {
        return true;
    }
    if (filter.key == nullptr || filter.key_column >= filter.column_count) {
        return false;
    }
    const column_span key = spans[filter.key_column];
    return key.length == filter.key_length &&
           std::memcmp(copy.data() + key.begin, filter.key, filter.key_length) == 0;
}

// The outcome a pass over `bytes` reached, or the first way it went wrong.
struct verdict {
    bool sound;
    const char *why;
};

// Checks a pass over `bytes` that stopped at `stop` after `lines` lines, under a filter that
// block_pass_takes accepted.
inline verdict pass_check(std::string_view bytes, const conf_reader_impl::separator_set &separators,
                          const conf_reader_impl::row_filter &filter, size_t stop, uint32_t lines) {
    if (refused(filter)) {
        return {false, "the pass was taken where it cannot tell a line too long"};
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
                return {false, "the pass miscounted the lines it passed"};
            }
            if (!stops && !may_stop_early(length, filter)) {
                return {false, "the pass stopped at a line it may pass"};
            }
            return {true, nullptr};
        }
        if (stops || start > stop) {
            return {false, "the pass went past a line it must stop at"};
        }
        start += length;
        ++number;
    }
}

}  // namespace block_model

#endif
