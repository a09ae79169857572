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

/* The bytes a table of `count` entries occupies holding `texts` non-empty texts of `text_bytes`
 * bytes in all, a NUL each counted; an entry stored empty or never stored takes none. Exact: the
 * table's words, a slot an entry, and the texts packed behind them. Computed in the type of the
 * arguments, which must be wide enough. */
#define SYSMGR_STRINGS_SIZE_FOR(count, texts, text_bytes) \
    (SYSMGR_STRINGS_MIN_SIZE + 8 * (count) + (text_bytes))

/* Defined because in this table a set of texts stored into entries that held others fits exactly
 * when its bytes, a NUL each (an empty text none), fit the room the other entries leave: whether a
 * row fits is told by its size alone. A table that does not define it promises nothing of the
 * kind, and a reader then stores every row it reads to learn whether it fits. */
#define SYSMGR_STRINGS_ROOM_BY_TEXT_BYTES 1

/* Sets up an empty table of `count` entries, none stored yet, in the `capacity` bytes at `table`.
 * Answers 0, or -1 (nothing written) when `table` is null, `count` or `capacity` is negative, or
 * the entries do not fit. */
int32_t sysmgr_strings_init(void *table, int32_t count, int32_t capacity);

/* Copies `text` into entry `index`, replacing and freeing whatever text it held; an empty text
 * takes no room. `capacity` is the region's size now, at least the bytes in use. Answers 0, or -1
 * with the table unchanged when the index is outside the table, `text` is null or reaches into
 * the table's `capacity` bytes, the table is damaged or the text does not fit. */
int32_t sysmgr_strings_append(void *table, const char *text, int32_t index, int32_t capacity);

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
