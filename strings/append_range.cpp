// A row of texts into a range of entries in one call. The entries' old texts are dropped at once
// when they are the table's last texts, packed in entry order, as a reader storing row after row
// leaves them; else each is taken out as append takes one out, once none of them has been seen to
// share a byte with another: a damaged table naming one text twice would free its room twice.
#include "sysmgr_strings.h"
#include "table_layout.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace sysmgr_strings_impl;

namespace {

// The texts to store, as the call was handed them, and the entries they go to.
struct range_texts {
    const char *const *texts;
    const uint32_t *lengths;
    int32_t first;
    uint32_t count;
};

// The room the texts take; false when one is null or reaches into the region.
bool texts_room(const unsigned char *table, uint32_t capacity, range_texts row, uint64_t &room) {
    room = 0;
    for (uint32_t i = 0; i < row.count; ++i) {
        const uint32_t length = row.lengths[i];
        if (row.texts[i] == nullptr || meets(table, capacity, row.texts[i], length)) {
            return false;
        }
        room += text_room(length);
    }
    return true;
}

// The texts the entries hold now, each checked: the room they take, where the first of them
// stands, and whether they are the table's last texts, one behind the other in entry order.
struct old_texts {
    bool sound;
    bool last;
    uint32_t first_at;  // the bytes in use when the entries hold no text
    uint64_t room;
};

old_texts old_texts_of(const unsigned char *table, table_words words, range_texts row) {
    old_texts old{true, true, words.used, 0};
    uint64_t next = 0;  // where a text packed behind the one before it stands
    for (uint32_t i = 0; i < row.count; ++i) {
        const entry held = entry_of(table, words, row.first + int32_t(i));
        if (held.kind == entry_kind::damaged) {
            old.sound = false;
            return old;
        }
        if (held.kind != entry_kind::text) {
            continue;
        }
        if (old.room == 0) {
            old.first_at = held.offset;
        } else if (held.offset != next) {
            old.last = false;
        }
        next = held.offset + held.room();
        old.room += held.room();
    }
    old.last = old.last && (old.room == 0 || next == words.used);
    return old;
}

// Whether two of the entries' texts share a byte, as only in a damaged table.
bool texts_overlap(const unsigned char *table, table_words words, range_texts row) {
    for (uint32_t i = 0; i < row.count; ++i) {
        const entry one = entry_of(table, words, row.first + int32_t(i));
        for (uint32_t j = i + 1; j < row.count && one.kind == entry_kind::text; ++j) {
            const entry other = entry_of(table, words, row.first + int32_t(j));
            if (other.kind == entry_kind::text && one.offset < other.offset + other.room() &&
                other.offset < one.offset + one.room()) {
                return true;
            }
        }
    }
    return false;
}

// Takes the entries' texts, which share no byte, out one by one, and answers the bytes in use
// left. Each entry is read again: taking out a text before it moved its own.
uint32_t old_texts_remove(unsigned char *table, table_words words, range_texts row) {
    for (uint32_t i = 0; i < row.count; ++i) {
        const entry held = entry_of(table, words, row.first + int32_t(i));
        if (held.kind == entry_kind::text) {
            words.used = text_remove(table, words, held);
        }
    }
    return words.used;
}

// Copies the texts behind the `at` bytes kept, each with its NUL, and points the entries at them.
void texts_write(unsigned char *table, uint32_t at, range_texts row) {
    for (uint32_t i = 0; i < row.count; ++i) {
        const uint32_t length = row.lengths[i];
        uint32_t offset = kEmptyAt;
        if (length != 0) {
            offset = at;
            std::memcpy(table + at, row.texts[i], length);
            table[at + length] = '\0';
            at += length + 1;
        }
        const uint64_t slot = slot_at(row.first + int32_t(i));
        word_set(table, slot, offset);
        word_set(table, slot + 4, length);
    }
    word_set(table, kUsedAt, at);
}

}  // namespace

extern "C" SYSMGR_STRINGS_EXPORT int32_t sysmgr_strings_append_range(void *table,
                                                                     const char *const *texts,
                                                                     const uint32_t *lengths,
                                                                     int32_t first, int32_t count,
                                                                     int32_t capacity) {
    if (table == nullptr || texts == nullptr || lengths == nullptr || count < 0 ||
        capacity < SYSMGR_STRINGS_MIN_SIZE) {
        return -1;
    }
    auto *bytes = static_cast<unsigned char *>(table);
    const auto room = uint32_t(capacity);
    const table_words words = words_of(bytes);
    if (!words.sound() || words.used > room || first < 0 ||
        uint64_t(first) + uint32_t(count) > words.count) {
        return -1;
    }
    // The arrays too: a text written over them would change what is copied next.
    const range_texts row{texts, lengths, first, uint32_t(count)};
    uint64_t new_room = 0;
    if (meets(bytes, room, texts, uint64_t{row.count} * sizeof *texts) ||
        meets(bytes, room, lengths, uint64_t{row.count} * sizeof *lengths) ||
        !texts_room(bytes, room, row, new_room)) {
        return -1;
    }
    const old_texts old = old_texts_of(bytes, words, row);
    if (!old.sound || (!old.last && texts_overlap(bytes, words, row))) {
        return -1;
    }
    const uint64_t kept = old.last ? old.first_at : words.used - old.room;
    if (kept + new_room > room) {
        return -1;
    }
    texts_write(bytes, old.last ? old.first_at : old_texts_remove(bytes, words, row), row);
    return 0;
}
