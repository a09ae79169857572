/* tool_format.h: rows as the tool prints them, tab-separated lines or a JSON array. */
#ifndef TOOL_FORMAT_H
#define TOOL_FORMAT_H

#include <conf_reader.h>

#include <stddef.h>
#include <stdio.h>

#include "tool_options.h"

/* Writes the current row of `cr`, the `index`-th of its pass, with the columns the options pick.
 * Answers the status of the first column access that fails (CONF_READER_ERR_STALE when the file
 * changed under the row), else CONF_READER_OK. In check mode nothing is read or written. */
uint32_t tool_format_row(FILE *to, conf_reader_t *cr, const struct tool_options *options,
                         size_t index);

/* Ends a pass of `rows` rows: closes the JSON array, or writes an empty one. */
void tool_format_end(FILE *to, const struct tool_options *options, size_t rows);

#endif
