/* tool_report.h: what a round found, as the tool's messages and its exit status. */
#ifndef TOOL_REPORT_H
#define TOOL_REPORT_H

#include <stdint.h>

#include "tool_capture.h"
#include "tool_options.h"
#include "tool_round.h"

enum tool_exit {
    TOOL_EXIT_ROWS = 0,      /* rows printed, or the file well formed */
    TOOL_EXIT_NO_ROW = 1,    /* no row with the key, or no row at all */
    TOOL_EXIT_USAGE = 2,     /* a bad command line */
    TOOL_EXIT_MALFORMED = 3, /* a malformed line, or a row too large */
    TOOL_EXIT_UNREADABLE = 4 /* the file could not be read, or the output not written */
};

/* Prints "conf-reader: NAME: MESSAGE" on standard error, NAME escaped (tool_name.h). */
void tool_report_error(const char *name, const char *message);

/* Prints a failed library call's status in words on standard error and answers the exit status
 * it stands for. For a status that names no line: a malformed line goes through
 * tool_report_outcome.
 */
enum tool_exit tool_report_status(const struct tool_options *options, uint32_t status);

/* Reports a round's failure, if it had one, and answers its exit status. A malformed line or a row
 * too large is named "NAME:LINE:", with what the library's diagnostics, or else the tool's look at
 * the line, say is wrong with it. */
enum tool_exit tool_report_outcome(const struct tool_options *options,
                                   const struct tool_outcome *outcome,
                                   const struct tool_capture *capture);

/* Warns that line `line` (as the library counts lines), `bytes` long with its line feed, is read
 * as `pieces` pieces, each parsed as a line of its own. */
void tool_report_pieces(const char *name, uint32_t line, uint64_t bytes, uint64_t pieces);

/* Warns that line `line` is the first data line that ends in CR LF, and keeps the CR. */
void tool_report_crlf(const char *name, uint64_t line);

#endif
