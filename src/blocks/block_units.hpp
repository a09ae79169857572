// The block scan of each vector unit of this machine, each built for its unit and entered only
// where the processor has it, and the dispatch from a scan's pattern and column counts to the code
// of its own that each pair has.
#ifndef CONF_READER_BLOCK_UNITS_HPP
#define CONF_READER_BLOCK_UNITS_HPP

#include "blocks/block_limits.hpp"
#include "blocks/block_scan.hpp"
#include "blocks/block_skip.hpp"
#include "blocks/block_word.hpp"
#include "blocks/vector_unit.hpp"
#include "separator_set.hpp"

#include <cstddef>
#include <cstdint>

namespace conf_reader_impl {

// Each unit's skip (the offset of the first line of `text` it leaves, with `lines` the lines
// before it), its splitter for a pattern count, and its count of line feeds.
#if defined(CONF_READER_X86)
size_t blocks_skip_sse2(const char *text, const separator_set &separators, const key_probe &probe,
                        const skip_plan<block_word> &plan, uint32_t columns, uint32_t &lines);
size_t blocks_skip_avx2(const char *text, const separator_set &separators, const key_probe &probe,
                        const skip_plan<block_word> &plan, uint32_t columns, uint32_t &lines);
split_fn split_sse2(size_t patterns);
split_fn split_avx2(size_t patterns);
size_t feeds_count_sse2(const char *p, size_t length);
size_t feeds_count_avx2(const char *p, size_t length);
#elif defined(CONF_READER_ARM)
size_t blocks_skip_neon(const char *text, const separator_set &separators, const key_probe &probe,
                        const skip_plan<block_word> &plan, uint32_t columns, uint32_t &lines);
split_fn split_neon(size_t patterns);
size_t feeds_count_neon(const char *p, size_t length);
#endif
size_t blocks_skip_swar(const char *text, const separator_set &separators, const key_probe &probe,
                        const skip_plan<block_word> &plan, uint32_t columns, uint32_t &lines);
split_fn split_swar(size_t patterns);
size_t feeds_count_swar(const char *p, size_t length);

// Runs Skip<P, C>::run for `patterns` P (1 to 4) and `columns` C (1 to kBlockColumnsMost).
template <template <size_t, uint32_t> class Skip, size_t Patterns = 1, uint32_t Columns = 1,
          class... Args>
size_t skip_dispatch(size_t patterns, uint32_t columns, Args &&...args) {
    if constexpr (Patterns < separator_set::kPatternsMost) {
        if (patterns > Patterns) {
            return skip_dispatch<Skip, Patterns + 1, Columns>(patterns, columns, args...);
        }
    }
    if constexpr (Columns < kBlockColumnsMost) {
        if (columns > Columns) {
            return skip_dispatch<Skip, Patterns, Columns + 1>(patterns, columns, args...);
        }
    }
    return Skip<Patterns, Columns>::run(args...);
}

// Split<P>::run for `patterns` P (0 to 4), or the one build of a unit that loops over its
// separators at run time.
template <template <size_t> class Split, bool AtRunTime = false>
split_fn split_pick(size_t patterns) {
    static_assert(separator_set::kPatternsMost == 4, "a splitter for each pattern count");
    if constexpr (AtRunTime) {
        (void)patterns;
        return &Split<separator_set::kPatternsMost>::run;
    } else {
        switch (patterns) {
            case 0:
                return &Split<0>::run;
            case 1:
                return &Split<1>::run;
            case 2:
                return &Split<2>::run;
            case 3:
                return &Split<3>::run;
            default:
                return &Split<4>::run;
        }
    }
}

}  // namespace conf_reader_impl

#endif
