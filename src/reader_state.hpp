// The moves between a reader's states, as the header words src_set, row_valid, line_count and the
// stamp record them. Only the public functions make them: everything below answers what it found.
#ifndef CONF_READER_READER_STATE_HPP
#define CONF_READER_READER_STATE_HPP

#include "reader_table.hpp"
#include "reader_words.hpp"
#include "source_file.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace conf_reader_impl {

// The reader's row tag moves on. Unlike a file's row, a row of no file has no stamp to tell it from
// another such row at its line: each one held draws a new tag, and so do a new source and a copy
// into another reader, so that no later row replays the tags of an earlier one. A tag is drawn
// from the last and the reader's address, so that two readers' tags run apart.
inline void row_tag_next(conf_reader_t *cr) {
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15ULL;
    const uint32_t tag = word_get(cr, word::row_tag);
    const uint64_t seed = (uint64_t{tag} << 32U) ^ reinterpret_cast<uintptr_t>(cr);
    const auto next = static_cast<uint32_t>((seed * kMix) >> 32U);
    word_set(cr, word::row_tag, next != tag ? next : next + 1);
}

// The row a fetch just stored, read at line `line` of the file stamped `taken`, is held; a row of
// no file with a new tag.
inline void row_hold(conf_reader_t *cr, uint32_t line, const stamp &taken) {
    if (of_no_file(taken.mtime, taken.ctime)) {
        row_tag_next(cr);
    }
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

// The src_set word of a reader with no source whose header words are the library's own: a source
// is being set, or failed to be. A prepared reader's src_set is 0, and only its first four words
// were written.
constexpr uint32_t kSourceBeingSet = 2;

// A new source is being set: until source_ready, the reader has none, so that a table failure
// leaves no reader that fetches; no row is held and the next sequential fetch starts at the top.
// The row tag moves on from the last, or starts where none was ever written.
inline void source_clear(conf_reader_t *cr) {
    if (word_get(cr, word::src_set) == 0) {
        word_set(cr, word::row_tag, kFirstRowTag);
    } else {
        row_tag_next(cr);
    }
    word_set(cr, word::src_set, kSourceBeingSet);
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

// Where a reader stands while it holds a row: the row's line and stamp, the column count, and the
// path: where the table held it, its length and a fingerprint of its bytes, with the row's tag for
// a row of no file. A call moved the reader exactly when its mark after the call is not the mark
// before it, or it holds no row: a copy of the reader onto itself or a shrink in place moves
// nothing, while a fetch of another row, a rewind, a new source, a pass of any bytes or a copy of
// another reader does. The pass asks it after each row it hands out, a C++ row handle before each
// column access; the check reads the header and the path's bytes where the mark says they lie,
// and asks the table nothing, as a table keeps an entry where it is until the entry is stored
// again.
struct reader_mark {
    uint32_t line;
    uint32_t mtime;
    uint32_t ctime;
    uint32_t column_count;
    uint32_t path_offset;  // from the table's first byte
    uint32_t path_length;
    uint64_t print;  // of the path, and of the row's tag for a row of no file
};

// A fingerprint of a path's `length` bytes, which a mark keeps in place of the path itself: eight
// bytes a step, the last step ending at the path's last byte, so that no byte past it is read.
inline uint64_t path_print_of(const char *path, size_t length) {
    constexpr uint64_t kMix = 0xFF51AFD7ED558CCDULL;
    uint64_t print = 0x9E3779B97F4A7C15ULL ^ length;
    if (length < sizeof print) {
        for (size_t at = 0; at < length; ++at) {
            print = (print ^ static_cast<unsigned char>(path[at])) * kMix;
        }
        return print ^ (print >> 32U);
    }
    uint64_t word = 0;
    for (size_t at = 0; at + sizeof word < length; at += sizeof word) {
        std::memcpy(&word, path + at, sizeof word);
        print = (print ^ word) * kMix;
    }
    std::memcpy(&word, path + length - sizeof word, sizeof word);
    print = (print ^ word) * kMix;
    return print ^ (print >> 32U);
}

// The fingerprint a mark keeps of the path's `path_print` and, for a row of no file, the reader's
// row tag.
inline uint64_t mark_print(const conf_reader_t *cr, uint64_t path_print, uint32_t mtime,
                           uint32_t ctime) {
    constexpr uint64_t kMix = 0xFF51AFD7ED558CCDULL;
    return of_no_file(mtime, ctime) ? (path_print ^ word_get(cr, word::row_tag)) * kMix
                                    : path_print;
}

// Whether the reader holds a row, and the header words a mark keeps.
inline bool holds_marked(const conf_reader_t *cr) {
    return is_reader(cr) && has_source(cr) && holds_row(cr);
}

// The mark of the row the reader holds, or none when it holds none (or is no reader).
inline std::optional<reader_mark> mark_of(const conf_reader_t *cr) {
    if (!holds_marked(cr)) {
        return std::nullopt;
    }
    const std::optional<table_entry> path = table_entry_of(cr, 0);
    if (!path) {
        return std::nullopt;
    }
    const auto offset =
        static_cast<uint32_t>(reinterpret_cast<const unsigned char *>(path->text) - table_of(cr));
    const uint32_t mtime = word_get(cr, word::src_mtime);
    const uint32_t ctime = word_get(cr, word::src_ctime);
    return reader_mark{word_get(cr, word::line_count),
                       mtime,
                       ctime,
                       word_get(cr, word::column_count),
                       offset,
                       static_cast<uint32_t>(path->length),
                       mark_print(cr, path_print_of(path->text, path->length), mtime, ctime)};
}

// Whether the reader still holds the row it held when `mark` was taken: its header words say so,
// and the path's bytes and a NUL lie where the mark says, inside the buffer, with the same
// fingerprint (a shorter path has its NUL among them, which no path's fingerprint covers), taken
// with the tag a row of no file bears.
inline bool reader_unmoved(const conf_reader_t *cr, const reader_mark &mark) {
    if (!holds_marked(cr) || word_get(cr, word::line_count) != mark.line ||
        word_get(cr, word::src_mtime) != mark.mtime ||
        word_get(cr, word::src_ctime) != mark.ctime ||
        word_get(cr, word::column_count) != mark.column_count) {
        return false;
    }
    const uint32_t room = word_get(cr, word::size) - CONF_READER_HDR_SIZE;
    if (uint64_t{mark.path_offset} + mark.path_length >= room) {
        return false;
    }
    const auto *path = reinterpret_cast<const char *>(table_of(cr) + mark.path_offset);
    return path[mark.path_length] == '\0' && mark_print(cr, path_print_of(path, mark.path_length),
                                                        mark.mtime, mark.ctime) == mark.print;
}

}  // namespace conf_reader_impl

#endif
