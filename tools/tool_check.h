/* tool_check.h: --check, whether the file is well formed, the reader buffer its rows need, and
 * what else a reader of it will meet. */
#ifndef TOOL_CHECK_H
#define TOOL_CHECK_H

#include <stdio.h>

#include "tool_report.h"
#include "tool_source.h"

/* Reads the whole file through one pass of the library, counting its rows and the bytes the
 * reader has in use holding each, and its lines through a descriptor of the tool's own on the same
 * version, warning of every line read as several pieces and of the first data line that ends in
 * CR LF. Prints "NAME: well formed, N rows; a reader buffer of B bytes holds every row" on `out`,
 * or reports the first malformed line (the lines after it are not read), and answers the exit
 * status. */
enum tool_exit tool_check(struct tool_source *source, FILE *out);

#endif
