/* tool_source.c: the tool's reader, and passes over the file that never mix two versions of it. */
#include "tool_source.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tool_format.h"

/* How often a pass begins again before a file that keeps changing is given up on. */
enum { PASS_ATTEMPTS = 5 };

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
    source->reader = conf_reader_prepare(buffer, (uint32_t)size);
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

/* A fetch, with the library's diagnostics taken off standard output at once. Only the first
 * fetch of a pass waits for the file. */
static uint32_t fetch(struct tool_source *source, const char *key, int32_t *retries) {
    const uint32_t status = conf_reader_fetch(source->reader, source->options->separators, key,
                                              source->options->key_column, *retries);
    *retries = 0;
    tool_capture_collect(source->capture);
    return status;
}

static uint32_t every_row(struct tool_source *source, FILE *to, int32_t retries, size_t *rows) {
    uint32_t status;
    conf_reader_rewind(source->reader);
    while ((status = fetch(source, 0, &retries)) == CONF_READER_OK) {
        status = tool_format_row(to, source->reader, source->options, *rows);
        if (status != CONF_READER_OK) {
            return status;
        }
        ++*rows;
    }
    return status == CONF_READER_ERR_NOT_FOUND && *rows > 0 ? CONF_READER_OK : status;
}

static uint32_t keyed_row(struct tool_source *source, FILE *to, int32_t retries, size_t *rows) {
    uint32_t status = fetch(source, source->options->key, &retries);
    if (status == CONF_READER_OK) {
        status = tool_format_row(to, source->reader, source->options, 0);
        *rows = status == CONF_READER_OK ? 1 : 0;
    }
    return status;
}

/* One attempt; answers 0, or -1 when the memory stream could not be had. */
static int pass_attempt(struct tool_source *source, int32_t retries, struct tool_pass *pass) {
    FILE *to = open_memstream(&pass->text, &pass->length);
    if (to == 0) {
        return -1;
    }
    pass->rows = 0;
    tool_capture_clear(source->capture);
    pass->status = source->options->key ? keyed_row(source, to, retries, &pass->rows)
                                        : every_row(source, to, retries, &pass->rows);
    tool_format_end(to, source->options, pass->rows);
    return fclose(to) == 0 ? 0 : -1;
}

void tool_pass_run(struct tool_source *source, int32_t retries, struct tool_pass *pass) {
    int attempt;
    for (attempt = 0; attempt < PASS_ATTEMPTS; ++attempt) {
        pass->text = 0;
        pass->length = 0;
        if (pass_attempt(source, retries, pass) != 0) {
            const int error = errno;
            tool_pass_free(pass);
            pass->status = CONF_READER_ERR_SYSTEM + ((uint32_t)error & 0xFFF);
            return;
        }
        if (pass->status != CONF_READER_ERR_STALE) {
            return;
        }
        tool_pass_free(pass);
        retries = 0;
    }
}

void tool_pass_free(struct tool_pass *pass) {
    free(pass->text);
    pass->text = 0;
    pass->length = 0;
}
