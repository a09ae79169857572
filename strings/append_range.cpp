// A row of texts into a range of entries in one call. The entries' old texts are dropped at once
// when they are the table's last texts, packed in entry order, as a reader storing row after row
// leaves them; else each is taken out as append takes one out, once none of them has been seen to
// share a byte with another: a damaged table naming one text twice would free its room twice.
#include "sysmgr_strings.h"
#include "table_layout.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

using namespace sysmgr_strings_impl;

namespace {

// The texts to store, as the call was handed them, and the entries they go to.
struct range_texts {
    const char *const *texts;
    const uint32_t *lengths;
    int32_t first;
    uint32_t count;
};

// The room the texts take; nothing when one is null or reaches into the region.
std::optional<uint64_t> texts_room(const unsigned char *table, uint32_t capacity, range_texts row) {
    uint64_t room = 0;
    for (uint32_t i = 0; i < row.count; ++i) {
        const uint32_t length = row.lengths[i];
        if (row.texts[i] == nullptr || meets(table, capacity, row.texts[i], length)) {
            return std::nullopt;
        }
        room += text_room(length);
    }
    return room;
}

// The room the entries' texts take when they are the table's last texts, packed one behind the
// other in entry order, as a reader storing row after row leaves them, and each as sound as
// entry_of would find it; nothing otherwise, for the general path to look again. Read from the
// last entry back, each text must end just before the one after it, the last at the bytes in use.
std::optional<uint32_t> last_texts_room(const unsigned char *table, table_words words,
                                        range_texts row) {
    uint64_t at = words.used;  // where the texts met so far start
    for (uint32_t i = row.count; i > 0; --i) {
        const uint64_t slot = slot_at(row.first + int32_t(i - 1));
        const uint32_t offset = word_get(table, slot);
        const uint32_t length = word_get(table, slot + 4);
        if (offset == kNeverStored || (offset == kEmptyAt && length == 0)) {
            continue;
        }
        if (length == 0 || uint64_t{offset} + length + 1 != at || table[at - 1] != '\0') {
            return std::nullopt;
        }
        at = offset;
    }
    if (at < slots_end(words.count)) {
        return std::nullopt;
    }
    return uint32_t(words.used - at);
}

// The room the entries' texts take, each checked as append checks the one it replaces; nothing
// when one is damaged.
std::optional<uint64_t> old_texts_room(const unsigned char *table, table_words words,
                                       range_texts row) {
    uint64_t room = 0;
    for (uint32_t i = 0; i < row.count; ++i) {
        const entry held = entry_of(table, words, row.first + int32_t(i));
        if (held.kind == entry_kind::damaged) {
            return std::nullopt;
        }
        room += held.room();
    }
    return room;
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
    unsigned char *slot = table + slot_at(row.first);
    for (uint32_t i = 0; i < row.count; ++i, slot += kSlotSize) {
        const uint32_t length = row.lengths[i];
        uint32_t offset = kEmptyAt;
        if (length != 0) {
            offset = at;
            std::memcpy(table + at, row.texts[i], length);
            table[at + length] = '\0';
            at += length + 1;
        }
        word_set(slot, 0, offset);
        word_set(slot, 4, length);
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
    if (meets(bytes, room, texts, uint64_t{row.count} * sizeof *texts) ||
        meets(bytes, room, lengths, uint64_t{row.count} * sizeof *lengths)) {
        return -1;
    }
    const std::optional<uint64_t> new_room = texts_room(bytes, room, row);
    if (!new_room) {
        return -1;
    }
    const std::optional<uint32_t> last = last_texts_room(bytes, words, row);
    std::optional<uint64_t> old = last;
    if (!last) {
        old = old_texts_room(bytes, words, row);
        if (!old || texts_overlap(bytes, words, row)) {
            return -1;
        }
    }
    const uint64_t kept = words.used - *old;
    if (kept + *new_room > room) {
        return -1;
    }
    // Texts that are the last ones go at once; others one by one, the texts behind each moved.
    texts_write(bytes, last ? uint32_t(kept) : old_texts_remove(bytes, words, row), row);
    return 0;
}
