// The block scan with NEON: the shared skip, split and line-feed count over the NEON unit's blocks,
// each entry built for the unit.
#include "blocks/block_feeds.hpp"
#include "blocks/block_masks.hpp"
#include "blocks/block_split.hpp"
#include "blocks/block_units.hpp"
#include "blocks/neon.hpp"

#if defined(CONF_READER_ARM)

namespace conf_reader_impl {
namespace {

// Turns a separator count, and for the skip a column count, into a call of code compiled for those
// counts. The skip is picked and run in one call, while the splitter is handed back as a pointer
// for the caller to keep. The plain functions at the end carry no NEON target themselves, so on
// 32-bit ARM a caller must know the processor has NEON before it enters a run.
template <size_t Patterns, uint32_t Columns>
struct neon_skip {
    CONF_READER_NEON_ENTRY static size_t run(const char *text, const separator_set &separators,
                                             const key_probe &probe,
                                             const skip_plan<block_word> &plan, uint32_t &lines) {
        return unit_skip<neon, Patterns, Columns>(text, separators, probe, plan, lines);
    }
};

template <size_t Patterns>
struct neon_split {
    CONF_READER_NEON_ENTRY static split_result run(split_cursor &cursor, char *text,
                                                   const char *text_end, bool at_eof,
                                                   const separator_set &separators,
                                                   uint32_t columns, uint32_t most,
                                                   split_batch &batch) {
        return split_next<neon, Patterns>(cursor, text, text_end, at_eof, separators, columns, most,
                                          batch);
    }
};

struct neon_feeds {
    // The entry attribute sits here so that feeds_in and its helpers are inlined into code built
    // for NEON.
    CONF_READER_NEON_ENTRY static size_t run(const char *p, size_t length) {
        return feeds_in<neon>(p, length);
    }
};

}  // namespace

// Two patterns and three columns end in neon_skip<2, 3>::run. The dispatch starts at 1, so a
// pattern count of 0 would run the build for 1.
size_t blocks_skip_neon(const char *text, const separator_set &separators, const key_probe &probe,
                        const skip_plan<block_word> &plan, uint32_t columns, uint32_t &lines) {
    return skip_dispatch<neon_skip>(separators.pattern_count(), columns, text, separators, probe,
                                    plan, lines);
}

// Only takes an address.
split_fn split_neon(size_t patterns) { return split_pick<neon_split>(patterns); }

size_t feeds_count_neon(const char *p, size_t length) { return neon_feeds::run(p, length); }

}  // namespace conf_reader_impl

#endif
