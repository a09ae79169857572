/* tool_options.h: the command line of conf-reader, parsed into one plain struct. */
#ifndef TOOL_OPTIONS_H
#define TOOL_OPTIONS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

/* A line holds at most CONF_READER_LINE_MAX - 1 = 511 characters, so at most 256 columns. */
#define TOOL_COLUMNS_MAX 256
/* The most entries -f takes; repeating a column is allowed, so this is not TOOL_COLUMNS_MAX. */
#define TOOL_FIELDS_MAX 256

enum tool_mode {
    TOOL_PRINT, /* print the rows, or the row with the key */
    TOOL_CHECK, /* only say whether the file is well formed */
    TOOL_HELP,
    TOOL_VERSION
};

struct tool_options {
    enum tool_mode mode;
    const char *file;
    int32_t columns;
    const char *separators; /* decoded: escapes already turned into their bytes */
    const char *key;        /* null: every row */
    int32_t key_column;
    int32_t fields[TOOL_FIELDS_MAX];
    size_t field_count; /* 0: every column in file order */
    int32_t wait_seconds;
    int wait_given; /* -w was given, even as -w 0 */
    int json;
    int watch;
    int stream; /* FILE is read as a stream (tool_source_is_stream), as found once at the start */
};

/* Fills `options` from the command line; decodes the -s value in place in `argv`. Answers 0, or
 * -1 after printing what is wrong with the command line on standard error. */
int tool_options_parse(struct tool_options *options, int argc, char **argv);

/* Refuses --watch and -w, when either is given, for a FILE read as a stream (tool_source.h):
 * answers -1 after printing why on standard error, else 0. */
int tool_options_stream_check(const struct tool_options *options);

/* Prints the help text on `out`. */
void tool_options_help(FILE *out);

#endif
