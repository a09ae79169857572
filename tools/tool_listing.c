/* tool_listing.c: one row as a tab-separated line or as an element of a JSON array. */
#include "tool_listing.h"

#include <conf_reader.h>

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

/* A tab-separated row, gathered so that it goes out in one write: a write a column costs a
 * listing a fifth of its time. A column text is shorter than a line read, so it always fits,
 * escaped, once the buffer is written out. */
struct line_buffer {
    char text[4 * CONF_READER_LINE_MAX];
    size_t length;
};

/* The most bytes a column takes once escaped: every byte of the longest text doubled. */
enum { COLUMN_MOST = 2 * (CONF_READER_LINE_MAX - 1) };

/* The letter of the escape of each byte, as linear TSV writes it: a tab, line feed, carriage
 * return and backslash, which would split a column or a row or begin an escape, as \t, \n, \r
 * and \\; 0 for a byte written as it is. */
static const char escapes[256] = {['\t'] = 't', ['\n'] = 'n', ['\r'] = 'r', ['\\'] = '\\'};

static void line_room(struct line_buffer *line, FILE *to, size_t length) {
    if (line->length + length > sizeof line->text) {
        fwrite(line->text, 1, line->length, to); /* -f repeating long columns: rare */
        line->length = 0;
    }
}

static void line_add(struct line_buffer *line, FILE *to, const char *text, size_t length) {
    line_room(line, to, length);
    memcpy(line->text + line->length, text, length);
    line->length += length;
}

/* A column escaped, copied a byte at a time: the bytes are looked at once, as they are copied. A
 * column without those four bytes is written byte for byte. */
static void column_add(struct line_buffer *line, FILE *to, const char *text) {
    const unsigned char *s = (const unsigned char *)text;
    char *at = 0;
    line_room(line, to, COLUMN_MOST);
    at = line->text + line->length;
    for (; *s != '\0'; ++s) {
        const char escape = escapes[*s];
        if (escape == 0) {
            *at++ = (char)*s;
        } else {
            *at++ = '\\';
            *at++ = escape;
        }
    }
    line->length = (size_t)(at - line->text);
}

void tool_listing_row(struct tool_listing *listing, const char *const *columns) {
    const struct tool_options *options = listing->options;
    const size_t count = options->field_count ? options->field_count : (size_t)options->columns;
    FILE *to = listing->to;
    lead_write(listing);
    if (options->json) {
        fputs(listing->rows == 0 ? "[\n  [" : ",\n  [", to);
        for (size_t i = 0; i < count; ++i) {
            fputs(i ? ", " : "", to);
            tool_json_string(to, column_at(listing, columns, i));
        }
        fputc(']', to);
    } else {
        struct line_buffer line;
        line.length = 0;
        for (size_t i = 0; i < count; ++i) {
            line_add(&line, to, "\t", i ? 1 : 0);
            column_add(&line, to, column_at(listing, columns, i));
        }
        line_add(&line, to, "\n", 1);
        fwrite(line.text, 1, line.length, to);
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
