// What a block pass over a read buffer must do, line by line by the library's own tokenizer: pass
// the lines a scan has no use for and stop at the first other one. It may also stop at a line of
// 385 bytes or more (passing a line is safe only while it cannot be over a piece, which blocks
// tell only to within a block), and must stop at a longer line than a piece holds.
#ifndef CONF_READER_BLOCK_MODEL_HPP
#define CONF_READER_BLOCK_MODEL_HPP

#include "block_scan.hpp"
#include "line_source.hpp"
#include "line_tokens.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace block_model {

// Where a pass over a buffer must stop, or may: `must` is the start of the first line it may
// not pass, `lines` the lines before it; a pass may also stop at any line start before `must`
// whose line is at least kLongLine bytes long, with the lines before that.
constexpr size_t kLongLine = 385;

// Whether the pass may stop at the line at `start`, `length` bytes with its line feed, before
// `must`: only for a long line.
inline bool may_stop_early(size_t length) { return length >= kLongLine; }

// Whether a pass under `filter` must stop at the line `line` (with its line feed).
inline bool must_stop(std::string_view line, const conf_reader_impl::separator_set &separators,
                      const conf_reader_impl::row_filter &filter) {
    using namespace conf_reader_impl;
    if (line.size() > kPieceMax || line.find('\0') != std::string_view::npos) {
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

// Checks a pass over `bytes` that stopped at `stop` after `lines` lines.
inline verdict pass_check(std::string_view bytes, const conf_reader_impl::separator_set &separators,
                          const conf_reader_impl::row_filter &filter, size_t stop, uint32_t lines) {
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
            if (!stops && !may_stop_early(length)) {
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
