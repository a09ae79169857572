/* tool_watch.h: printing the rows again whenever the file changes, until a signal ends it. */
#ifndef TOOL_WATCH_H
#define TOOL_WATCH_H

#include <stdio.h>

#include "tool_report.h"
#include "tool_source.h"

/* Waits up to -w seconds for a missing file, prints a round, then checks the file about once a
 * second through `watcher`, a second reader on the same file, and prints a new round whenever it
 * changed. Failed rounds are reported and the watch goes on. SIGINT and SIGTERM end it at once,
 * waiting or not, with the exit status of the last round (that of a missing file when none was
 * made); a failed write on the output ends it with TOOL_EXIT_UNREADABLE. */
enum tool_exit tool_watch(struct tool_source *source, struct tool_source *watcher, FILE *out);

#endif
