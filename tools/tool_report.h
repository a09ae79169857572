/* tool_report.h: what a pass found, as the tool's output, its messages and its exit status. */
#ifndef TOOL_REPORT_H
#define TOOL_REPORT_H

#include <stdint.h>
#include <stdio.h>

#include "tool_capture.h"
#include "tool_options.h"
#include "tool_source.h"

enum tool_exit {
    TOOL_EXIT_ROWS = 0,      /* rows printed, or the file well formed */
    TOOL_EXIT_NO_ROW = 1,    /* no row with the key, or no row at all */
    TOOL_EXIT_USAGE = 2,     /* a bad command line */
    TOOL_EXIT_MALFORMED = 3, /* a malformed line, or a row too large */
    TOOL_EXIT_UNREADABLE = 4 /* the file could not be read, or the output not written */
};

/* Prints `message` on standard error after the tool's name and the file's path. */
void tool_report_error(const char *file, const char *message);

/* Prints a failed library call's status in words on standard error, with the library's
 * diagnostics when it printed any, and answers the exit status it stands for. */
enum tool_exit tool_report_status(const struct tool_options *options, uint32_t status,
                                  const struct tool_capture *capture);

/* Writes a pass's rows (or the check's verdict) on `out`, reports its failure if it had one, and
 * answers its exit status. */
enum tool_exit tool_report_pass(const struct tool_options *options, const struct tool_pass *pass,
                                const struct tool_capture *capture, FILE *out);

#endif
