/* tool_watch.h: printing the rows again whenever the file changes, until a signal ends it. */
#ifndef TOOL_WATCH_H
#define TOOL_WATCH_H

#include <stdio.h>

#include "tool_source.h"

/* Prints a pass, then checks the file about once a second through `watcher`, a second reader on
 * the same file, and prints a new pass whenever it changed. Failed passes are reported and the
 * watch goes on. Answers 0 once SIGINT or SIGTERM arrived. */
int tool_watch(struct tool_source *source, struct tool_source *watcher, FILE *out);

#endif
