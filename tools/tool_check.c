/* tool_check.c: the library's verdict on one version of the file, the reader buffer its rows
 * need, and the tool's own look at its lines. */
#include "tool_check.h"

#include <conf_reader.h>

#include "tool_lines.h"
#include "tool_name.h"
#include "tool_round.h"

/* How often a check begins again before a file that keeps changing is given up on. */
enum { CHECK_ATTEMPTS = 5 };

struct check_result {
    struct tool_outcome outcome; /* its rows: the rows counted */
    uint32_t buffer;             /* the most bytes the reader had in use, holding a row */
};

/* The reader holds each row as it is handed out, so the bytes in use then are what a buffer
 * needs for that row; the most over the file is the least buffer that holds every row. */
static int row_count(void *context, conf_reader_t *cr, const char *const *columns) {
    struct check_result *result = context;
    const uint32_t used = conf_reader_sizeof(cr);
    (void)columns;
    ++result->outcome.rows;
    result->buffer = used > result->buffer ? used : result->buffer;
    return 0;
}

/* One attempt; answers 0, or -1 when the file was replaced or changed during it. */
static int check_attempt(struct tool_source *source, struct check_result *result) {
    *result = (struct check_result){.outcome.status = CONF_READER_OK};
    tool_source_take(source);
    tool_capture_clear(source->capture);
    result->outcome.status = tool_source_pass(source, row_count, result);
    result->outcome.line = conf_reader_line_get(source->reader);
    if (source->fd >= 0 && !tool_source_same(source)) {
        tool_source_drop(source);
        return -1;
    }
    return 0;
}

static void piece_warn(const void *context, uint32_t line, uint64_t bytes, uint64_t pieces) {
    const struct tool_options *options = context;
    tool_report_pieces(options->file, line, bytes, pieces);
}

/* Every warning up to the line the pass failed at, if it failed, and what that line holds.
 * Answers 0, or the errno of a failed read. */
static int lines_warn(struct tool_source *source, struct tool_outcome *outcome) {
    const struct tool_options *options = source->options;
    const int failed =
        outcome->status == CONF_READER_ERR_FORMAT || outcome->status == CONF_READER_ERR_NO_SPACE;
    struct tool_lines lines = {.separators = options->separators,
                               .last_line = failed ? outcome->line : UINT64_MAX,
                               .on_long = piece_warn,
                               .context = options};
    const int error = tool_source_scan(source, &lines);
    if (error == 0 && lines.crlf_line != 0) {
        tool_report_crlf(options->file, lines.crlf_line);
    }
    outcome->look = lines.look;
    return error;
}

enum tool_exit tool_check(struct tool_source *source, FILE *out) {
    const struct tool_options *options = source->options;
    struct check_result result;
    int attempt = 0;
    tool_source_wait(source, options->wait_seconds, 0);
    while (check_attempt(source, &result) != 0) {
        if (++attempt == CHECK_ATTEMPTS) {
            return tool_report_status(options, CONF_READER_ERR_STALE);
        }
    }
    if (source->fd >= 0) {
        const int error = lines_warn(source, &result.outcome);
        tool_source_drop(source);
        if (error != 0) { /* a verdict without every warning would claim more than was checked */
            return tool_report_status(options, CONF_READER_ERR_SYSTEM + ((uint32_t)error & 0xFFF));
        }
    }
    if (result.outcome.status != CONF_READER_ERR_NOT_FOUND || result.outcome.rows == 0) {
        return tool_report_outcome(options, &result.outcome, source->capture);
    }
    tool_name_write(out, options->file);
    fprintf(out, ": well formed, %zu row%s; a reader buffer of %u bytes holds every row\n",
            result.outcome.rows, result.outcome.rows == 1 ? "" : "s", (unsigned)result.buffer);
    return TOOL_EXIT_ROWS;
}
