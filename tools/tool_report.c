/* tool_report.c: every message names the file, and the line where there is one, and says in
 * words what went wrong. */
#include "tool_report.h"

#include <conf_reader.h>

#include <stdio.h>
#include <string.h>

#include "tool_name.h"

/* Begins a message on standard error and leaves the line open: the caller adds its separator, its
   text and the line feed. The functions below all start their lines through here, so the prefix
   and the escaping of the name are the same for each. */
static void name_print(const char *name) {
    fputs("conf-reader: ", stderr);
    tool_name_write(stderr, name);
}

void tool_report_error(const char *name, const char *message) {
    name_print(name);
    fprintf(stderr, ": %s\n", message);
}

/* Compared without its closing NUL, hence the sizeof less one: 14 characters must match at the
   start of a captured line for it to be dropped. */
static const char line_message[] = "Error on line ";

/* What the library printed about a line but the line's number, which the message carries in
 * front: its lines joined by a space. Answers how many bytes were written. */
static size_t diagnostics_print(const struct tool_capture *capture) {
    const char *at = capture->text;
    size_t written = 0;
    while (*at != '\0') {
        const size_t length = strcspn(at, "\n");
        if (length > 0 && strncmp(at, line_message, sizeof line_message - 1) != 0) {
            fputs(written ? " " : ": ", stderr);
            fwrite(at, 1, length, stderr);
            /* The length is above 0 here, so the first line kept makes the count nonzero: later
               lines then get a space in front instead of the colon, and line_fault_print knows
               that a reason was given. */
            written += length + 1;
        }
        /* Steps over the line feed only where there is one. A last line "ab" without it moves on
           by 2, onto the NUL that ends the loop, not past it. */
        at += length + (at[length] == '\n');
    }
    return written;
}

/* The tool's words for a malformed line the library says nothing more of: an empty column, or a
 * NUL byte, which only the tool's look at the line tells apart. */
static const char *look_text(enum tool_look look) {
    switch (look) {
        case TOOL_LOOK_NUL:
            return "a NUL byte";
        case TOOL_LOOK_CLEAN:
            return "an empty column";
        default:
            return "an empty column or a NUL byte";
    }
}

/* "conf-reader: hosts.rows:4: malformed line: Found 2 columns instead of 3." */
static void line_fault_print(const struct tool_options *options, const struct tool_outcome *outcome,
                             const struct tool_capture *capture) {
    name_print(options->file);
    if (outcome->status == CONF_READER_ERR_NO_SPACE) {
        fprintf(stderr, ":%u: row too large for the reader\n", (unsigned)outcome->line);
        return;
    }
    fprintf(stderr, ":%u: malformed line", (unsigned)outcome->line);
    if (diagnostics_print(capture) == 0) {
        fprintf(stderr, ": %s", look_text(outcome->look));
    }
    fputc('\n', stderr);
}

static void not_found_print(const struct tool_options *options) {
    /* A null key means that every row was asked for, so there is no key or column to name. */
    if (options->key == 0) {
        tool_report_error(options->file, "no rows");
        return;
    }
    name_print(options->file);
    fputs(": no row with '", stderr);
    tool_name_write(stderr, options->key);
    fprintf(stderr, "' in column %d\n", (int)options->key_column);
}

enum tool_exit tool_report_status(const struct tool_options *options, uint32_t status) {
    if (conf_reader_status_is_system(status)) {
        tool_report_error(options->file, strerror(conf_reader_status_errno(status)));
        return TOOL_EXIT_UNREADABLE;
    }
    switch (status) {
        case CONF_READER_ERR_NOT_FOUND:
            not_found_print(options);
            return TOOL_EXIT_NO_ROW;
        case CONF_READER_ERR_NOT_FILE:
            /* A stream named from the start is read as one: the library meets another kind only
             * where the path came to name it later. */
            tool_report_error(options->file,
                              options->watch || options->wait_given
                                  ? "not a regular file, which -w and --watch need"
                                  : "not a regular file: it changed as it was opened");
            return TOOL_EXIT_UNREADABLE;
        case CONF_READER_ERR_STALE:
            tool_report_error(options->file, "the file kept changing while it was read");
            return TOOL_EXIT_UNREADABLE;
        default:
            tool_report_error(options->file, conf_reader_status_text(status));
            return TOOL_EXIT_UNREADABLE;
    }
}

enum tool_exit tool_report_outcome(const struct tool_options *options,
                                   const struct tool_outcome *outcome,
                                   const struct tool_capture *capture) {
    if (outcome->write_error != 0) {
        tool_report_error("standard output", strerror(outcome->write_error));
        return TOOL_EXIT_UNREADABLE;
    }
    if (outcome->status == CONF_READER_OK) {
        return TOOL_EXIT_ROWS;
    }
    if (outcome->status == CONF_READER_ERR_FORMAT || outcome->status == CONF_READER_ERR_NO_SPACE) {
        line_fault_print(options, outcome, capture);
        return TOOL_EXIT_MALFORMED;
    }
    return tool_report_status(options, outcome->status);
}

void tool_report_pieces(const char *name, uint32_t line, uint64_t bytes, uint64_t pieces) {
    name_print(name);
    fprintf(stderr,
            ":%u: warning: line of %llu bytes read as %llu pieces of at most %d bytes, each "
            "parsed as a line\n",
            (unsigned)line, (unsigned long long)bytes, (unsigned long long)pieces,
            CONF_READER_LINE_MAX - 1);
}

void tool_report_crlf(const char *name, uint64_t line) {
    name_print(name);
    fprintf(stderr,
            ":%llu: warning: the first line that ends in CR LF: the CR stays in the last column "
            "of every such line (\\r in -s splits it off)\n",
            (unsigned long long)line);
}
