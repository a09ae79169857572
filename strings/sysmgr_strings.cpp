// The string table's four calls, a text a call: each checks the table's words and the one entry it
// touches (table_layout.hpp), so a damaged table answers -1 or null instead of reaching outside
// itself.
#include "sysmgr_strings.h"
#include "table_layout.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace sysmgr_strings_impl;

extern "C" {

// Keeps numbered texts packed behind a slot array in one region that the caller owns. Init writes
// the header and zeroed slots, which the other calls read back as entries never stored. Append
// finishes its checks before its first write, then keeps the texts gapless by closing the hole a
// replaced text leaves and adding the new one at the end. Get follows a slot to its text.
SYSMGR_STRINGS_EXPORT int32_t sysmgr_strings_init(void *table, int32_t count, int32_t capacity) {
    if (table == nullptr || count < 0 || capacity < 0) {
        return -1;
    }
    const uint64_t used = slots_end(uint32_t(count));
    if (used > uint64_t(capacity)) {
        return -1;
    }
    auto *bytes = static_cast<unsigned char *>(table);
    word_set(bytes, kCountAt, uint32_t(count));
    word_set(bytes, kUsedAt, uint32_t(used));
    word_set(bytes, kEmptyAt, 0);
    std::memset(bytes + kSlotsAt, 0, size_t(used - kSlotsAt));
    return 0;
}

SYSMGR_STRINGS_EXPORT int32_t sysmgr_strings_append(void *table, const char *text, int32_t index,
                                                    int32_t capacity) {
    if (table == nullptr || text == nullptr || capacity < SYSMGR_STRINGS_MIN_SIZE) {
        return -1;
    }
    auto *bytes = static_cast<unsigned char *>(table);
    const table_words words = words_of(bytes);
    const size_t length = std::strlen(text);
    if (!words.sound() || words.used > uint32_t(capacity) || !words.holds(index) ||
        meets(bytes, uint32_t(capacity), text, uint64_t{length} + 1)) {
        return -1;
    }
    const entry old = entry_of(bytes, words, index);
    if (old.kind == entry_kind::damaged) {
        return -1;
    }
    const uint64_t new_room = text_room(length);
    // The old text's room counts as free: with 35 bytes in use, replacing "abc" (4) by "hello" (6)
    // needs 37. The sum is 64-bit, so a huge length cannot wrap, and passing it proves the length
    // fits a 32-bit word.
    if (words.used - old.room() + new_room > uint32_t(capacity)) {
        return -1;
    }
    if (old.kind == entry_kind::text && old.length == length) {
        std::memcpy(bytes + old.offset, text, length + 1);  // same size: rewritten where it stands
        return 0;
    }
    // Removal shifts later texts down and corrects their slots, but leaves this entry's slot and
    // the used word stale until the writes below.
    uint32_t used = old.kind == entry_kind::text ? text_remove(bytes, words, old) : words.used;
    // An empty text points at the header's zero bytes, so get answers "" for it and null for an
    // entry never stored.
    uint32_t offset = kEmptyAt;
    if (length != 0) {
        offset = used;
        std::memcpy(bytes + used, text, length + 1);
        used += uint32_t(new_room);
    }
    word_set(bytes, slot_at(index), offset);
    word_set(bytes, slot_at(index) + 4, uint32_t(length));
    word_set(bytes, kUsedAt, used);
    return 0;
}

SYSMGR_STRINGS_EXPORT const char *sysmgr_strings_get(const void *table, int32_t index) {
    if (table == nullptr) {
        return nullptr;
    }
    const auto *bytes = static_cast<const unsigned char *>(table);
    const table_words words = words_of(bytes);
    if (!words.sound() || !words.holds(index)) {
        return nullptr;
    }
    const entry found = entry_of(bytes, words, index);
    if (found.kind != entry_kind::text && found.kind != entry_kind::empty) {
        return nullptr;
    }
    return reinterpret_cast<const char *>(bytes + found.offset);
}

SYSMGR_STRINGS_EXPORT uint32_t sysmgr_strings_sizeof(const void *table) {
    if (table == nullptr) {
        return 0;
    }
    // Read as stored, without the soundness check the other calls make.
    return word_get(static_cast<const unsigned char *>(table), kUsedAt);
}

}  // extern "C"
