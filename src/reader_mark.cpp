// conf_reader_mark_get and conf_reader_mark_check: whether calls made since a row was taken moved
// the reader, by the one definition the pass also goes by.
#include "conf_reader.h"
#include "export.hpp"
#include "reader_state.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

using namespace conf_reader_impl;

namespace {

// A mark's words in the caller's struct, in this process's own byte order: a mark is not stored.
using mark_words = std::array<uint32_t, 8>;
static_assert(sizeof(conf_reader_mark_t) == sizeof(mark_words), "a mark is its eight words");

mark_words words_of(const reader_mark &mark) {
    return {mark.line,
            mark.mtime,
            mark.ctime,
            mark.column_count,
            mark.path_offset,
            mark.path_length,
            static_cast<uint32_t>(mark.print),
            static_cast<uint32_t>(mark.print >> 32U)};
}

}  // namespace

CONF_READER_EXPORT uint32_t conf_reader_mark_get(const conf_reader_t *cr,
                                                 conf_reader_mark_t *mark) {
    if (mark == nullptr || cr == nullptr || word_get(cr, word::magic) != CONF_READER_MAGIC) {
        return CONF_READER_ERR_INVALID;
    }
    const std::optional<reader_mark> now = mark_of(cr);
    // No held row is at line 0: the words of no row match any reader's.
    const mark_words words = now ? words_of(*now) : mark_words{};
    std::memcpy(mark, words.data(), sizeof words);
    return now ? CONF_READER_OK : CONF_READER_ERR_STALE;
}

CONF_READER_EXPORT uint32_t conf_reader_mark_check(const conf_reader_t *cr,
                                                   const conf_reader_mark_t *mark) {
    if (mark == nullptr || cr == nullptr || word_get(cr, word::magic) != CONF_READER_MAGIC) {
        return CONF_READER_ERR_INVALID;
    }
    mark_words taken{};
    std::memcpy(taken.data(), mark, sizeof taken);
    const reader_mark held{taken[0],
                           taken[1],
                           taken[2],
                           taken[3],
                           taken[4],
                           taken[5],
                           uint64_t{taken[7]} << 32U | taken[6]};
    return taken[0] != 0 && reader_unmoved(cr, held) ? CONF_READER_OK : CONF_READER_ERR_STALE;
}
