/* tool_listing.c: one row as a tab-separated line or as an element of a JSON array. */
#include "tool_listing.h"

#include <string.h>

#include "tool_json.h"

void tool_listing_begin(struct tool_listing *listing, FILE *to, const struct tool_options *options,
                        const char *lead) {
    listing->to = to;
    listing->options = options;
    listing->lead = lead;
    listing->rows = 0;
    listing->begun = 0;
}

static void lead_write(struct tool_listing *listing) {
    if (!listing->begun) {
        fputs(listing->lead, listing->to);
        listing->begun = 1;
    }
}

/* The column printed in place `i`: the -f list, or every column in order. */
static const char *column_at(const struct tool_listing *listing, const char *const *columns,
                             size_t i) {
    const struct tool_options *options = listing->options;
    return columns[options->field_count ? (size_t)options->fields[i] : i];
}

void tool_listing_row(struct tool_listing *listing, const char *const *columns) {
    const struct tool_options *options = listing->options;
    const size_t count = options->field_count ? options->field_count : (size_t)options->columns;
    FILE *to = listing->to;
    size_t i;
    lead_write(listing);
    if (options->json) {
        fputs(listing->rows == 0 ? "[\n  [" : ",\n  [", to);
        for (i = 0; i < count; ++i) {
            fputs(i ? ", " : "", to);
            tool_json_string(to, column_at(listing, columns, i));
        }
        fputc(']', to);
    } else {
        for (i = 0; i < count; ++i) {
            const char *text = column_at(listing, columns, i);
            if (i) {
                putc('\t', to);
            }
            fwrite(text, 1, strlen(text), to);
        }
        putc('\n', to);
    }
    ++listing->rows;
}

void tool_listing_end(struct tool_listing *listing) {
    lead_write(listing);
    if (listing->options->json) {
        fputs(listing->rows ? "\n]\n" : "[]\n", listing->to);
    }
}

void tool_listing_cut(struct tool_listing *listing) {
    lead_write(listing);
    if (listing->options->json) {
        fputs(listing->rows ? "\n" : "[\n", listing->to);
    } else {
        putc('\n', listing->to);
    }
}
