// The block scan with SWAR: the shared skip, split and line-feed count over the SWAR unit's blocks,
// plain code that any machine runs, flattened as the other units' entries are.
#include "blocks/block_feeds.hpp"
#include "blocks/block_masks.hpp"
#include "blocks/block_split.hpp"
#include "blocks/block_units.hpp"
#include "blocks/swar.hpp"

namespace conf_reader_impl {
namespace {

template <size_t Patterns, uint32_t Columns>
struct swar_skip {
    [[gnu::flatten]] static size_t run(const char *text, const separator_set &separators,
                                       const key_probe &probe, const skip_plan<block_word> &plan,
                                       uint32_t &lines) {
        return unit_skip<swar, Patterns, Columns>(text, separators, probe, plan, lines);
    }
};

template <size_t Patterns>
struct swar_split {
    [[gnu::flatten]] static split_result run(split_cursor &cursor, char *text, const char *text_end,
                                             bool at_eof, const separator_set &separators,
                                             uint32_t columns, uint32_t most, split_batch &batch) {
        return split_next<swar, Patterns>(cursor, text, text_end, at_eof, separators, columns, most,
                                          batch);
    }
};

struct swar_feeds {
    [[gnu::flatten]] static size_t run(const char *p, size_t length) {
        return feeds_in<swar>(p, length);
    }
};

}  // namespace

size_t blocks_skip_swar(const char *text, const separator_set &separators, const key_probe &probe,
                        const skip_plan<block_word> &plan, uint32_t columns, uint32_t &lines) {
    // One build for every separator count, which the unit loops over at run time.
    static_assert(swar::kPatternsAtRunTime);
    return skip_dispatch<swar_skip, separator_set::kPatternsMost>(
        separator_set::kPatternsMost, columns, text, separators, probe, plan, lines);
}

split_fn split_swar(size_t patterns) {
    return split_pick<swar_split, swar::kPatternsAtRunTime>(patterns);
}

size_t feeds_count_swar(const char *p, size_t length) { return swar_feeds::run(p, length); }

}  // namespace conf_reader_impl
