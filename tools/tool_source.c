/* tool_source.c: the tool's reader, sized for any row a line can give. */
#include "tool_source.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

/* Room for the header, the path and a table of COLUMNS + 1 entries holding any row that a line of
 * CONF_READER_LINE_MAX - 1 characters can give, with a wide margin for the table's own words. */
static uint64_t buffer_size(const struct tool_options *options) {
    return CONF_READER_HDR_SIZE + (uint64_t)strlen(options->file) + 1 +
           64 * ((uint64_t)options->columns + 1) + 4 * (uint64_t)CONF_READER_LINE_MAX;
}

uint32_t tool_source_open(struct tool_source *source, const struct tool_options *options,
                          struct tool_capture *capture) {
    const uint64_t size = buffer_size(options);
    void *buffer = size <= UINT32_MAX ? malloc((size_t)size) : 0;
    uint32_t status;
    source->options = options;
    source->capture = capture;
    source->size = (uint32_t)size;
    source->reader = conf_reader_prepare(buffer, source->size);
    if (source->reader == 0) {
        free(buffer);
        return CONF_READER_ERR_SYSTEM + ENOMEM;
    }
    status = conf_reader_src_file_set(source->reader, options->file, options->columns);
    if (status != CONF_READER_OK) {
        tool_source_close(source);
    }
    return status;
}

void tool_source_close(struct tool_source *source) {
    free(source->reader);
    source->reader = 0;
}
