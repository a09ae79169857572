/* tool_source.h: a reader on the row file, and one consistent pass over it. */
#ifndef TOOL_SOURCE_H
#define TOOL_SOURCE_H

#include <conf_reader.h>

#include <stddef.h>

#include "tool_capture.h"
#include "tool_options.h"

/* A reader in a buffer of its own, pointed at the options' file, and where its diagnostics go. */
struct tool_source {
    conf_reader_t *reader;
    const struct tool_options *options;
    struct tool_capture *capture;
};

/* The outcome of one pass: CONF_READER_OK with rows, CONF_READER_ERR_NOT_FOUND with none (no row
 * in the file, or none with the key), or the failure, with the library's diagnostics in the
 * capture. `text` holds what the pass printed, for the first two only. */
struct tool_pass {
    uint32_t status;
    size_t rows;
    char *text;
    size_t length;
};

/* Sets up `source` for the options' file. Answers CONF_READER_OK, or the status of the failure
 * (the buffer could not be had, or the library refused it). */
uint32_t tool_source_open(struct tool_source *source, const struct tool_options *options,
                          struct tool_capture *capture);

void tool_source_close(struct tool_source *source);

/* Reads every row, or the row with the key, and formats them into `pass->text`. The first fetch
 * waits up to `retries` seconds for a missing file. A pass on which the file changes is begun
 * again, so that the text is always one version of the file; a file that keeps changing ends it
 * with CONF_READER_ERR_STALE. */
void tool_pass_run(struct tool_source *source, int32_t retries, struct tool_pass *pass);

void tool_pass_free(struct tool_pass *pass);

#endif
