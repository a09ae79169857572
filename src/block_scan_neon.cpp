// The block pass with NEON: the shared pass over the NEON unit's blocks, built for the unit.
#include "block_scan_units.hpp"
#include "block_unit.hpp"
#include "vector/neon.hpp"

#if defined(CONF_READER_ARM)

namespace conf_reader_impl {
namespace {

template <size_t Patterns, uint32_t Columns>
struct neon_pass {
    CONF_READER_NEON_ENTRY static size_t run(const char *text, const separator_set &separators,
                                             const key_probe &probe,
                                             const pass_plan<block_word> &plan, uint32_t &lines) {
        return unit_pass<neon, Patterns, Columns>(text, separators, probe, plan, lines);
    }
};

}  // namespace

size_t blocks_pass_neon(const char *text, const separator_set &separators, const key_probe &probe,
                        const pass_plan<block_word> &plan, uint32_t columns, uint32_t &lines) {
    return pass_dispatch<neon_pass>(separators.pattern_count(), columns, text, separators, probe,
                                    plan, lines);
}

}  // namespace conf_reader_impl

#endif
