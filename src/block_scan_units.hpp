// The block pass of each vector unit of this machine, each built for its unit and entered only
// where the processor has it (SWAR on every machine), and the one dispatch from a pass's pattern
// and column counts to the code of its own that each pair has.
#ifndef CONF_READER_BLOCK_SCAN_UNITS_HPP
#define CONF_READER_BLOCK_SCAN_UNITS_HPP

#include "block_limits.hpp"
#include "block_lines.hpp"
#include "separator_set.hpp"
#include "vector/block_word.hpp"
#include "vector_unit.hpp"

#include <cstddef>
#include <cstdint>

namespace conf_reader_impl {

// The offset of the first line of `text` the pass leaves, with `lines` the lines before it.
#if defined(CONF_READER_X86)
size_t blocks_pass_sse2(const char *text, const separator_set &separators, const key_probe &probe,
                        const pass_plan<block_word> &plan, uint32_t columns, uint32_t &lines);
size_t blocks_pass_avx2(const char *text, const separator_set &separators, const key_probe &probe,
                        const pass_plan<block_word> &plan, uint32_t columns, uint32_t &lines);
#elif defined(CONF_READER_ARM)
size_t blocks_pass_neon(const char *text, const separator_set &separators, const key_probe &probe,
                        const pass_plan<block_word> &plan, uint32_t columns, uint32_t &lines);
#endif
size_t blocks_pass_swar(const char *text, const separator_set &separators, const key_probe &probe,
                        const pass_plan<block_word> &plan, uint32_t columns, uint32_t &lines);

// Runs Pass<P, C>::run for `patterns` P (1 to 4) and `columns` C (1 to kBlockColumnsMost).
template <template <size_t, uint32_t> class Pass, size_t Patterns = 1, uint32_t Columns = 1,
          class... Args>
size_t pass_dispatch(size_t patterns, uint32_t columns, Args &&...args) {
    if constexpr (Patterns < separator_set::kPatternsMost) {
        if (patterns > Patterns) {
            return pass_dispatch<Pass, Patterns + 1, Columns>(patterns, columns, args...);
        }
    }
    if constexpr (Columns < kBlockColumnsMost) {
        if (columns > Columns) {
            return pass_dispatch<Pass, Patterns, Columns + 1>(patterns, columns, args...);
        }
    }
    return Pass<Patterns, Columns>::run(args...);
}

}  // namespace conf_reader_impl

#endif
