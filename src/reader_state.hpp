// The moves between a reader's states, as the header words src_set, row_valid, line_count and the
// stamp record them. Only the public functions make them: everything below answers what it found.
#ifndef CONF_READER_READER_STATE_HPP
#define CONF_READER_READER_STATE_HPP

#include "reader_words.hpp"
#include "source_file.hpp"

#include <cstdint>

namespace conf_reader_impl {

// The row a fetch just stored, read at line `line` of the file stamped `taken`, is held.
inline void row_hold(conf_reader_t *cr, uint32_t line, const stamp &taken) {
    word_set(cr, word::line_count, line);
    word_set(cr, word::src_mtime, taken.mtime);
    word_set(cr, word::src_ctime, taken.ctime);
    word_set(cr, word::row_valid, 1);
}

// No row is held; line_count stays, and counts only once a row is held again.
inline void row_drop(conf_reader_t *cr) { word_set(cr, word::row_valid, 0); }

// No row is held, and the next sequential fetch starts at the top. Called directly rather than
// through the exported conf_reader_rewind, which another loaded library could replace.
inline void reader_rewind(conf_reader_t *cr) {
    word_set(cr, word::line_count, 0);
    row_drop(cr);
}

// A new source is being set: until source_ready, the reader has none, so that a table failure
// leaves no reader that fetches; no row is held and the next sequential fetch starts at the top.
inline void source_clear(conf_reader_t *cr) {
    word_set(cr, word::src_set, 0);
    reader_rewind(cr);
}

// The new source's table holds its path: the reader can be fetched from.
inline void source_ready(conf_reader_t *cr) { word_set(cr, word::src_set, 1); }

// A fetch failed at the malformed or too large line `line`: no row is held, and the line word
// names that line for the caller.
inline void row_fail_at(conf_reader_t *cr, uint32_t line) {
    word_set(cr, word::line_count, line);
    row_drop(cr);
}

}  // namespace conf_reader_impl

#endif
