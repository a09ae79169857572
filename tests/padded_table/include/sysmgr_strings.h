/* sysmgr_strings.h: a table of numbered NUL-terminated texts kept inside one caller-owned region,
 * each text in a block of its own behind an entry header, every block a multiple of 8 bytes.
 *
 * A second table for the tests, beside the one the library ships: it keeps the same promises and
 * charges otherwise, so a library that builds on anything more than the promises fails against it.
 * The table holds offsets only, no pointers; its words are copied byte by byte, in network byte
 * order, so it works at any alignment and on machines of either byte order. Every call bounds
 * itself: init and append by the capacity they are given, get by the table's own count and bytes
 * in use. */
#ifndef SYSMGR_STRINGS_H
#define SYSMGR_STRINGS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The fewest bytes any table occupies: a region smaller than this holds no table, and a caller
 * must not ask sysmgr_strings_sizeof of it. */
#define SYSMGR_STRINGS_MIN_SIZE 8

/* At least the bytes a table of `count` entries occupies while it holds `texts` non-empty texts of
 * `text_bytes` bytes in all, a NUL each counted in `text_bytes`: the count and size words and a
 * 4-byte slot an entry, rounded up to 8 by at most 4, and a text's block, its 8-byte entry header
 * and its bytes rounded up to 8 by at most 7. An entry stored empty takes the block of a 1-byte
 * text, so counting it as one keeps the bound. A constant expression, in 32-bit unsigned
 * arithmetic, that cannot overflow for any `count` below 2^16 and `texts` and `text_bytes` below
 * 2^20. */
#define SYSMGR_STRINGS_SIZE_FOR(count, texts, text_bytes)                                         \
    ((uint32_t)(SYSMGR_STRINGS_MIN_SIZE + 4U + 4U * (uint32_t)(count) + 15U * (uint32_t)(texts) + \
                (uint32_t)(text_bytes)))

/* Sets up an empty table of `count` entries, none stored yet, in the `capacity` bytes at `table`.
 * Answers 0, or -1 (nothing written) when `table` is null, `count` or `capacity` is negative, or
 * the entries do not fit. */
int32_t sysmgr_strings_init(void *table, int32_t count, int32_t capacity);

/* Copies `text` into entry `index`, replacing and freeing whatever text it held. `capacity` is
 * the region's size now, at least the bytes in use. Answers 0, or -1 with the table unchanged when
 * the index is outside the table, `text` is null or reaches into the table's `capacity` bytes, the
 * table is damaged or the text does not fit. */
int32_t sysmgr_strings_append(void *table, const char *text, int32_t index, int32_t capacity);

/* The text of entry `index`, inside the table and valid until that entry is stored again or the
 * table is set up anew; null for an index outside the table, an entry never stored, an entry whose
 * block does not check out against the bytes in use, or any entry of a damaged table. */
const char *sysmgr_strings_get(const void *table, int32_t index);

/* The bytes the table uses, counted from its start: never more than the capacity it was set up
 * or last stored with. */
uint32_t sysmgr_strings_sizeof(const void *table);

#ifdef __cplusplus
}
#endif

#endif
