/* tool_round.h: one round over the file: every row, or the row with the key, of one version of
 * it, written as it is read. */
#ifndef TOOL_ROUND_H
#define TOOL_ROUND_H

#include <stddef.h>
#include <stdint.h>

#include "tool_lines.h"
#include "tool_listing.h"
#include "tool_source.h"

/* The outcome of one round. */
struct tool_outcome {
    /* CONF_READER_OK: rows went out, the listing whole; CONF_READER_ERR_NOT_FOUND: no row (none in
     * the file, or none with the key); else the failure, with the library's diagnostics in the
     * capture */
    uint32_t status;
    uint32_t line; /* for CONF_READER_ERR_FORMAT and _NO_SPACE: the line the reading ended at */
    enum tool_look look; /* for CONF_READER_ERR_FORMAT: what the tool found in that line */
    size_t rows;         /* rows written */
    int write_error; /* the errno of a failed write on the output, which ended the round; or 0 */
};

/* Reads every row in one pass of the library (linear in the file's length, one version of the
 * file however it is replaced meanwhile), or looks up the row with the key, and writes them on the
 * listing as they come, ending it whole or cut short. A missing file is not waited for: see
 * tool_source_wait. When `watcher` is not null, the first row read is copied into it, so that its
 * column access tells any change made to the file since the version listed. */
void tool_round_run(struct tool_source *source, struct tool_listing *listing,
                    struct tool_source *watcher, struct tool_outcome *outcome);

#endif
