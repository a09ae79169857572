/* tool_listing.h: rows as the tool prints them, tab-separated lines or a JSON array, written as
 * they come, and how a listing ends, whole or cut short. */
#ifndef TOOL_LISTING_H
#define TOOL_LISTING_H

#include <stddef.h>
#include <stdio.h>

#include "tool_options.h"

/* One listing in progress on `to`. */
struct tool_listing {
    FILE *to;
    const struct tool_options *options;
    const char *lead; /* written before the listing's first byte: the empty line between passes */
    size_t rows;
    int begun; /* whether the lead went out */
};

/* Starts a listing; nothing is written until a row or an end is. */
void tool_listing_begin(struct tool_listing *listing, FILE *to, const struct tool_options *options,
                        const char *lead);

/* Writes one row: `columns` holds the row's texts in file order, column 0 first; the options pick
 * which of them go out, and in which order. */
void tool_listing_row(struct tool_listing *listing, const char *const *columns);

/* Ends a whole listing: closes the JSON array, or writes an empty one. */
void tool_listing_end(struct tool_listing *listing);

/* Ends a listing cut short by a failure after its first rows may have gone out. A tab-separated
 * listing ends with an empty line, which no row can be; a JSON array is left open, so that no
 * parser takes it for a whole one. */
void tool_listing_cut(struct tool_listing *listing);

#endif
