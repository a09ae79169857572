// The block pass with AVX2: the shared pass over the AVX2 unit's blocks, built for the unit.
#include "block_scan_units.hpp"
#include "block_unit.hpp"
#include "vector/avx2.hpp"

#if defined(CONF_READER_X86)

namespace conf_reader_impl {
namespace {

template <size_t Patterns, uint32_t Columns>
struct avx2_pass {
    CONF_READER_AVX2_ENTRY static size_t run(const char *text, const separator_set &separators,
                                             const key_probe &probe,
                                             const pass_plan<block_word> &plan, uint32_t &lines) {
        return unit_pass<avx2, Patterns, Columns>(text, separators, probe, plan, lines);
    }
};

}  // namespace

size_t blocks_pass_avx2(const char *text, const separator_set &separators, const key_probe &probe,
                        const pass_plan<block_word> &plan, uint32_t columns, uint32_t &lines) {
    return pass_dispatch<avx2_pass>(separators.pattern_count(), columns, text, separators, probe,
                                    plan, lines);
}

}  // namespace conf_reader_impl

#endif
