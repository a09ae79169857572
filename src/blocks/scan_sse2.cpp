// The block scan with SSE2: the shared skip, split and line-feed count over the SSE2 unit's blocks,
// each entry built for the unit.
#include "blocks/block_feeds.hpp"
#include "blocks/block_masks.hpp"
#include "blocks/block_split.hpp"
#include "blocks/block_units.hpp"
#include "blocks/sse2.hpp"

#if defined(CONF_READER_X86)

namespace conf_reader_impl {
namespace {

// Binds the shared block code to 16-byte SSE2 vectors, with the counts that shape the inner loops
// fixed at compile time. Each run is a boundary: its callers may be built without SSE2, and what
// it calls is inlined into it. On 32-bit x86 without SSE2 in the baseline, it also realigns the
// stack.
template <size_t Patterns, uint32_t Columns>
struct sse2_skip {
    CONF_READER_SSE2_ENTRY static size_t run(const char *text, const separator_set &separators,
                                             const key_probe &probe,
                                             const skip_plan<block_word> &plan, uint32_t &lines) {
        return unit_skip<sse2, Patterns, Columns>(text, separators, probe, plan, lines);
    }
};

template <size_t Patterns>
struct sse2_split {
    // Unlike in the skip, the column count stays an argument here, so one pointer serves rows of
    // any width.
    CONF_READER_SSE2_ENTRY static split_result run(split_cursor &cursor, char *text,
                                                   const char *text_end, bool at_eof,
                                                   const separator_set &separators,
                                                   uint32_t columns, uint32_t most,
                                                   split_batch &batch) {
        return split_next<sse2, Patterns>(cursor, text, text_end, at_eof, separators, columns, most,
                                          batch);
    }
};

struct sse2_feeds {
    CONF_READER_SSE2_ENTRY static size_t run(const char *p, size_t length) {
        return feeds_in<sse2>(p, length);
    }
};

}  // namespace

// The column count steers the dispatch and is not passed on, as run has it as a template argument.
size_t blocks_skip_sse2(const char *text, const separator_set &separators, const key_probe &probe,
                        const skip_plan<block_word> &plan, uint32_t columns, uint32_t &lines) {
    return skip_dispatch<sse2_skip>(separators.pattern_count(), columns, text, separators, probe,
                                    plan, lines);
}

// A count of 0 has its own build here, and counts above 3 share the build for 4.
split_fn split_sse2(size_t patterns) { return split_pick<sse2_split>(patterns); }

size_t feeds_count_sse2(const char *p, size_t length) { return sse2_feeds::run(p, length); }

}  // namespace conf_reader_impl

#endif
