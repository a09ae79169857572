/* tool_check.h: --check, whether the file is well formed, and which lines it reads in pieces. */
#ifndef TOOL_CHECK_H
#define TOOL_CHECK_H

#include <stdio.h>

#include "tool_report.h"
#include "tool_source.h"

/* Reads the whole file through one pass of the library, counting its rows, and its line lengths
 * through a descriptor of the tool's own on the same file, warning of every line read as several
 * pieces. Prints "NAME: well formed, N rows" on `out`, or reports the first malformed line (the
 * lines after it are not read), and answers the exit status. */
enum tool_exit tool_check(struct tool_source *source, FILE *out);

#endif
