// The block pass with SWAR: the shared pass over the SWAR unit's blocks, on every machine.
#include "block_scan_units.hpp"
#include "block_unit.hpp"
#include "vector/swar.hpp"

namespace conf_reader_impl {
namespace {

template <size_t Patterns, uint32_t Columns>
struct swar_pass {
    // Plain code that any machine runs, flattened as the other units' entries are: the unit's
    // helpers and the shared code become one loop.
    [[gnu::flatten]] static size_t run(const char *text, const separator_set &separators,
                                       const key_probe &probe, const pass_plan<block_word> &plan,
                                       uint32_t &lines) {
        return unit_pass<swar, Patterns, Columns>(text, separators, probe, plan, lines);
    }
};

}  // namespace

size_t blocks_pass_swar(const char *text, const separator_set &separators, const key_probe &probe,
                        const pass_plan<block_word> &plan, uint32_t columns, uint32_t &lines) {
    return pass_dispatch<swar_pass>(separators.pattern_count(), columns, text, separators, probe,
                                    plan, lines);
}

}  // namespace conf_reader_impl
