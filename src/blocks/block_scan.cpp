// The block scan's entries: what a scan wants becomes a plan, and the plan goes to the vector unit
// asked for, which the processor has.
#include "blocks/block_scan.hpp"
#include "blocks/block_skip.hpp"
#include "blocks/block_units.hpp"
#include "line_source.hpp"

#include <algorithm>
#include <cassert>

namespace conf_reader_impl {
namespace {

// Whether some token could be `key`: no stored text is empty, holds a separator or a line feed, or
// is longer than a piece.
bool key_possible(const char *key, size_t length, const separator_set &separators) {
    if (length == 0 || length > kPieceMax) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (key[i] == '\n' || separators.separates(key[i])) {
            return false;
        }
    }
    return true;
}

// The last block a skip loads starts at or before the text's end, and its loads reach 64 bytes
// and a key probe of at most 15 more past that start; a key is compared 16 bytes a step.
static_assert(line_source::kOverread >= 64 + 15, "the reads past the text must meet its zeros");

// The last two of the key's first sixteen bytes: within a vector's reach of each column start,
// and where keys that share a prefix, as row names often do, differ.
key_probe probe_of(const char *key, size_t length) {
    const size_t window = std::min<size_t>(length, 16);
    const size_t first = window - 1;
    const size_t second = window >= 2 ? window - 2 : first;
    return {first, second, key[first], key[second]};
}

// The skip of `unit`, or none where this machine has no such unit.
size_t skip_by_unit(vector_unit unit, const char *text, const separator_set &separators,
                    const key_probe &probe, const skip_plan<block_word> &plan, uint32_t columns,
                    uint32_t &lines) {
    switch (unit) {
#if defined(CONF_READER_X86)
        case vector_unit::sse2:
            return blocks_skip_sse2(text, separators, probe, plan, columns, lines);
        case vector_unit::avx2:
            return blocks_skip_avx2(text, separators, probe, plan, columns, lines);
#elif defined(CONF_READER_ARM)
        case vector_unit::neon:
            return blocks_skip_neon(text, separators, probe, plan, columns, lines);
#endif
        case vector_unit::swar:
            return blocks_skip_swar(text, separators, probe, plan, columns, lines);
        default:
            return 0;
    }
}

}  // namespace

size_t blocks_skip_text(const char *text, const separator_set &separators,
                        const skip_filter &filter, vector_unit unit, uint32_t &lines) {
    // The scan settled both before it came here.
    assert(unit != vector_unit::none && blocks_skip_takes(separators, filter));
    lines = 0;
    const uint32_t columns = filter.column_count;
    skip_plan<block_word> plan{kBlockColumnsMost, nullptr, 0, &separators, skip_line_most(filter)};
    key_probe probe{0, 0, 0, 0};
    if (filter.key_column < columns && key_possible(filter.key, filter.key_length, separators)) {
        plan.key_column = filter.key_column;
        plan.key = filter.key;
        plan.key_length = filter.key_length;
        probe = probe_of(filter.key, filter.key_length);
    }
    return skip_by_unit(unit, text, separators, probe, plan, columns, lines);
}

uint32_t blocks_skip(line_source &lines, const separator_set &separators,
                     const skip_filter &filter) {
    uint32_t skipped = 0;
    lines.consume(blocks_skip_text(lines.unread(), separators, filter, separators.unit(), skipped));
    return skipped;
}

split_fn split_of(vector_unit unit, size_t patterns) {
    switch (unit) {
#if defined(CONF_READER_X86)
        case vector_unit::sse2:
            return split_sse2(patterns);
        case vector_unit::avx2:
            return split_avx2(patterns);
#elif defined(CONF_READER_ARM)
        case vector_unit::neon:
            return split_neon(patterns);
#endif
        case vector_unit::swar:
            return split_swar(patterns);
        default:
            return nullptr;
    }
}

size_t feeds_count(const char *p, size_t length, vector_unit unit) {
    switch (unit) {
#if defined(CONF_READER_X86)
        case vector_unit::sse2:
            return feeds_count_sse2(p, length);
        case vector_unit::avx2:
            return feeds_count_avx2(p, length);
#elif defined(CONF_READER_ARM)
        case vector_unit::neon:
            return feeds_count_neon(p, length);
#endif
        default:
            return feeds_count_swar(p, length);
    }
}

}  // namespace conf_reader_impl
