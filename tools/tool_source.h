/* tool_source.h: the tool's reader on the row file, in a buffer of its own. */
#ifndef TOOL_SOURCE_H
#define TOOL_SOURCE_H

#include <conf_reader.h>

#include <stdint.h>

#include "tool_capture.h"
#include "tool_options.h"

/* A reader in a buffer of its own, pointed at the options' file, and where its diagnostics go. */
struct tool_source {
    conf_reader_t *reader;
    uint32_t size; /* of the buffer, so that a reader of the same options can be copied in */
    const struct tool_options *options;
    struct tool_capture *capture;
};

/* Sets up `source` for the options' file. Answers CONF_READER_OK, or the status of the failure
 * (the buffer could not be had, or the library refused it). */
uint32_t tool_source_open(struct tool_source *source, const struct tool_options *options,
                          struct tool_capture *capture);

void tool_source_close(struct tool_source *source);

#endif
