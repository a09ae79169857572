/* tool_watch.h: printing the rows again whenever the file changes, until a signal ends it. */
#ifndef TOOL_WATCH_H
#define TOOL_WATCH_H

#include <stdio.h>

#include "tool_report.h"
#include "tool_source.h"

/* Prints a round, then checks the file about once a second through `watcher`, a second reader on
 * the same file, and prints a new round whenever it changed. Failed rounds are reported and the
 * watch goes on. Answers TOOL_EXIT_ROWS once SIGINT or SIGTERM arrived, or TOOL_EXIT_UNREADABLE
 * once the output could not be written. */
enum tool_exit tool_watch(struct tool_source *source, struct tool_source *watcher, FILE *out);

#endif
