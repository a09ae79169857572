// What a block pass over a read buffer must do, line by line by the library's own tokenizer: pass
// the lines a scan has no use for and stop at the first other one. The longest line it may pass is
// a piece, or for a keyed scan the longest whose row is known to fit the table; blocks tell a
// line's length only to within a block, so it may also stop at a line a block short of that.
#ifndef CONF_READER_BLOCK_MODEL_HPP
#define CONF_READER_BLOCK_MODEL_HPP

#include "block_lines.hpp"
#include "block_scan.hpp"
#include "line_source.hpp"
#include "line_tokens.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace block_model {

constexpr size_t kBlock = conf_reader_impl::kBlockBytes;

// The longest line a pass under `filter` may pass, its line feed included.
inline size_t line_most(const conf_reader_impl::row_filter &filter) {
    using conf_reader_impl::kPieceMax;
    return filter.any_row ? kPieceMax : std::min<size_t>(kPieceMax, filter.fit_line);
}

// Whether a pass under `filter` is refused outright: it would not see a line's length closely
// enough to pass any.
inline bool refused(const conf_reader_impl::row_filter &filter) {
    return line_most(filter) < 2 * kBlock - 1;
}

// Whether the pass may stop at a line of `length` bytes with its line feed that it might pass:
// only one longer than a block that may reach within a block of the longest it may pass.
inline bool may_stop_early(size_t length, const conf_reader_impl::row_filter &filter) {
    return length > kBlock && length + kBlock >= line_most(filter) + 2;
}

// Whether a pass under `filter` must stop at the line `line` (with its line feed).
inline bool must_stop(std::string_view line, const conf_reader_impl::separator_set &separators,
                      const conf_reader_impl::row_filter &filter) {
    using namespace conf_reader_impl;
    if (line.size() > line_most(filter) || line.find('\0') != std::string_view::npos) {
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
    if (refused(filter)) {
        return stop == 0 && lines == 0 ? verdict{true, nullptr}
                                       : verdict{false, "a refused pass passed lines"};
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
