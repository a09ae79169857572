// A row of texts into a range of entries in one call. The common case, a reader storing row after
// row, is one copy: the texts lie back to back in the caller's line, a separator between each, and
// the entries' old texts are the table's last, packed in entry order, so the row's whole span goes
// over them at once, a NUL put at each gap. Any other row goes the general way: the old texts are
// dropped at once when they are the table's last texts, else each is taken out as append takes one
// out, once none of them has been seen to share a byte with another (a damaged table naming one
// text twice would free its room twice), and the texts are copied one by one.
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

inline uint64_t address_of(const char *text) { return reinterpret_cast<uintptr_t>(text); }

// The room a text of `length` bytes takes, its NUL counted, but 2^32 + 1 bytes for an empty one:
// a chain of texts measured with it breaks at an empty text, and a span over one is larger than any
// table, so no empty text passes for a text of one byte.
inline uint64_t chained_room(uint32_t length) { return uint64_t{uint32_t(length - 1)} + 2; }

// The common case in one copy, or false with the table untouched, for the general path to look at
// again (and to refuse, where it must). The new texts lie back to back, each starting one byte
// after the one before it ends, none empty; the entries hold the table's last texts, packed in
// entry order, each as entry_of finds a text: read from the last entry back, each must end just
// before the one after it, the last at the bytes in use, so that every NUL is looked for below
// them. Then the span from the first new text to the end of the last goes over the old texts in one
// copy, a NUL over each byte that followed a text in the caller's memory, and the entries point at
// them. Everything is checked once for the whole row, the span against the region included: it
// meets the region exactly when a text does, the region being more than a byte.
bool packed_row_store(unsigned char *table, uint32_t room, table_words words,
                      const char *const *texts, const uint32_t *lengths, int32_t first,
                      uint32_t count) {
    const uint64_t start = address_of(texts[0]);
    uint64_t next = start + chained_room(lengths[0]);  // where the next text must start
    for (size_t i = 1; i < count; ++i) {
        if (address_of(texts[i]) != next) {
            return false;
        }
        next += chained_room(lengths[i]);
    }
    unsigned char *const slots = table + slot_at(first);
    uint64_t at = words.used;  // where the old texts met so far start
    size_t left = count;       // the entries left to look at, from the last back
    do {
        const unsigned char *slot = slots + ((left - 1) * kSlotSize);
        const uint32_t offset = word_get(slot, 0);
        if (offset + chained_room(word_get(slot, 4)) != at || table[at - 1] != '\0') {
            return false;
        }
        at = offset;
    } while (--left != 0);
    // An empty text makes the span too large for any table.
    const uint64_t span = next - 1 - start;
    if (at < slots_end(words.count) || span >= room - at || start == 0 ||
        meets(table, room, texts[0], span)) {
        return false;
    }
    std::memcpy(table + at, texts[0], size_t(span));
    unsigned char *slot = slots;
    for (size_t i = 0; i < count; ++i, slot += kSlotSize) {
        // The NUL between the slot's words keeps them two plain stores.
        const uint32_t length = lengths[i];
        word_set(slot, 0, uint32_t(at));
        at += length;
        table[at++] = '\0';
        word_set(slot, 4, length);
    }
    word_set(table, kUsedAt, uint32_t(at));
    return true;
}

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

// Any row, the texts copied one by one: the entries' old texts dropped at once when they are the
// table's last, else taken out one by one. Every argument and the table are checked here afresh, so
// the common case hands over whatever it did not take, a refusal included.
[[gnu::noinline]] int32_t row_store_general(void *table, const char *const *texts,
                                            const uint32_t *lengths, int32_t first, int32_t count,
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
    texts_write(bytes, last ? uint32_t(kept) : old_texts_remove(bytes, words, row), row);
    return 0;
}

}  // namespace

// The general path's checks, each made once for the row, then the common case; whatever it does not
// take, a refusal included, goes the general way, which looks at everything again.
extern "C" SYSMGR_STRINGS_EXPORT int32_t sysmgr_strings_append_range(void *table,
                                                                     const char *const *texts,
                                                                     const uint32_t *lengths,
                                                                     int32_t first, int32_t count,
                                                                     int32_t capacity) {
    if (table == nullptr || texts == nullptr || lengths == nullptr || count <= 0 ||
        capacity < SYSMGR_STRINGS_MIN_SIZE) {
        return row_store_general(table, texts, lengths, first, count, capacity);
    }
    auto *bytes = static_cast<unsigned char *>(table);
    const auto room = uint32_t(capacity);
    const table_words words = words_of(bytes);
    const auto entries = uint32_t(count);
    // Once the slots fit the bytes in use the count is below 2^29: a negative first, taken
    // unsigned, lies past it.
    if (!words.sound() || words.used > room || uint64_t{uint32_t(first)} + entries > words.count ||
        meets(bytes, room, texts, uint64_t{entries} * sizeof *texts) ||
        meets(bytes, room, lengths, uint64_t{entries} * sizeof *lengths) ||
        !packed_row_store(bytes, room, words, texts, lengths, first, entries)) {
        return row_store_general(table, texts, lengths, first, count, capacity);
    }
    return 0;
}
