/* sysmgr_strings.h: a table of numbered NUL-terminated texts kept inside one caller-owned region.
 *
 * The table holds no pointers, only offsets from its own start, so a byte copy of it at another
 * address is the same table. Every word inside it is copied byte by byte, so it works at any
 * alignment. Every call bounds itself: init and append by the capacity they are given, get by the
 * table's own count and bytes in use. */
#ifndef SYSMGR_STRINGS_H
#define SYSMGR_STRINGS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The fewest bytes any table occupies: a region smaller than this holds no table, and a caller
 * must not ask sysmgr_strings_sizeof of it. */
#define SYSMGR_STRINGS_MIN_SIZE 12

/* Defined because in this table a set of texts stored into entries that held others fits exactly
 * when its bytes, a NUL each (an empty text none), fit the room the other entries leave: whether a
 * row fits is told by its size alone. A table that does not define it promises nothing of the
 * kind, and a reader then stores every row it reads to learn whether it fits. */
#define SYSMGR_STRINGS_ROOM_BY_TEXT_BYTES 1

/* The bytes a table of `count` entries occupies while it holds `texts` non-empty texts of
 * `text_bytes` bytes in all, a NUL each counted in `text_bytes` (an empty text takes none): a
 * constant expression, in 32-bit unsigned arithmetic, that cannot overflow for any `count` below
 * 2^16 and `text_bytes` below 2^20. This table charges by bytes alone, so `texts` does not
 * change it. */
#define SYSMGR_STRINGS_SIZE_FOR(count, texts, text_bytes) \
    ((uint32_t)(SYSMGR_STRINGS_MIN_SIZE + 8U * (uint32_t)(count) + (uint32_t)(text_bytes)))

/* Defined because this table offers sysmgr_strings_append_range, which stores a row of texts in
 * one call. A table that does not define it does not offer the call; a reader then stores a row a
 * text a call. */
#define SYSMGR_STRINGS_APPEND_RANGE 1

/* Sets up an empty table of `count` entries, none stored yet, in the `capacity` bytes at `table`.
 * Answers 0, or -1 (nothing written) when `table` is null, `count` or `capacity` is negative, or
 * the entries do not fit. */
int32_t sysmgr_strings_init(void *table, int32_t count, int32_t capacity);

/* Copies `text` into entry `index`, replacing and freeing whatever text it held; an empty text
 * takes no room. `capacity` is the region's size now, at least the bytes in use. Answers 0, or -1
 * with the table unchanged when the index is outside the table, `text` is null or reaches into
 * the table's `capacity` bytes, the table is damaged or the text does not fit. */
int32_t sysmgr_strings_append(void *table, const char *text, int32_t index, int32_t capacity);

/* Stores `count` texts in entries `first` to `first` + `count` - 1, text i being the `lengths[i]`
 * bytes at `texts[i]` (no NUL needed there; the table adds one; a length of 0 is an empty text and
 * takes no room), replacing whatever those entries held. It fits exactly when the texts' bytes, a
 * NUL each, fit the room the other entries leave, as storing them one by one with
 * sysmgr_strings_append after emptying those entries would. A text's bytes should hold no NUL: get
 * answers the text up to its first. Answers 0, or -1 with the table unchanged when `table`,
 * `texts`, `lengths` or one of the texts is null, `count` is negative, the entries are not all in
 * the table, a text or the arrays reach into the table's `capacity` bytes, the table is damaged or
 * the texts do not fit. A `count` of 0 stores nothing and answers 0 for any `first` from 0 to the
 * table's count. */
int32_t sysmgr_strings_append_range(void *table, const char *const *texts, const uint32_t *lengths,
                                    int32_t first, int32_t count, int32_t capacity);

/* The text of entry `index`, inside the table and valid until that entry is stored again or the
 * table is set up anew; null for an index outside the table, an entry never stored, an entry that
 * points outside the bytes in use, or any entry of a damaged table. It knows no capacity, so it
 * trusts the bytes in use: ask it only of a table whose sysmgr_strings_sizeof fits its region. */
const char *sysmgr_strings_get(const void *table, int32_t index);

/* The bytes the table uses, counted from its start: never more than the capacity it was set up
 * or last stored with. */
uint32_t sysmgr_strings_sizeof(const void *table);

#ifdef __cplusplus
}
#endif

#endif
