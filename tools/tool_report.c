/* tool_report.c: every message names the file and says in words what went wrong. */
#include "tool_report.h"

#include <conf_reader.h>

#include <string.h>

void tool_report_error(const char *file, const char *message) {
    fprintf(stderr, "conf-reader: %s: %s\n", file, message);
}

/* The library's diagnostic lines, joined into one: "Found 2 columns instead of 3. Error on line
 * 4." */
static void diagnostics_print(const struct tool_capture *capture) {
    size_t i;
    size_t end = capture->length;
    while (end > 0 && capture->text[end - 1] == '\n') {
        --end;
    }
    for (i = 0; i < end; ++i) {
        fputc(capture->text[i] == '\n' ? ' ' : capture->text[i], stderr);
    }
}

static void not_found_print(const struct tool_options *options) {
    if (options->key == 0) {
        tool_report_error(options->file, "no rows");
        return;
    }
    fprintf(stderr, "conf-reader: %s: no row with '%s' in column %d\n", options->file, options->key,
            (int)options->key_column);
}

enum tool_exit tool_report_status(const struct tool_options *options, uint32_t status,
                                  const struct tool_capture *capture) {
    if (conf_reader_status_is_system(status)) {
        tool_report_error(options->file, strerror(conf_reader_status_errno(status)));
        return TOOL_EXIT_UNREADABLE;
    }
    switch (status) {
        case CONF_READER_ERR_NOT_FOUND:
            not_found_print(options);
            return TOOL_EXIT_NO_ROW;
        case CONF_READER_ERR_FORMAT:
        case CONF_READER_ERR_NO_SPACE:
            fprintf(stderr, "conf-reader: %s: %s%s", options->file, conf_reader_status_text(status),
                    capture->length ? ": " : "");
            diagnostics_print(capture);
            fputc('\n', stderr);
            return TOOL_EXIT_MALFORMED;
        case CONF_READER_ERR_STALE:
            tool_report_error(options->file, "the file kept changing while it was read");
            return TOOL_EXIT_UNREADABLE;
        default:
            tool_report_error(options->file, conf_reader_status_text(status));
            return TOOL_EXIT_UNREADABLE;
    }
}

enum tool_exit tool_report_pass(const struct tool_options *options, const struct tool_pass *pass,
                                const struct tool_capture *capture, FILE *out) {
    if (pass->status != CONF_READER_OK && pass->status != CONF_READER_ERR_NOT_FOUND) {
        return tool_report_status(options, pass->status, capture);
    }
    if (options->mode == TOOL_CHECK) {
        if (pass->status == CONF_READER_OK) {
            fprintf(out, "%s: well formed, %zu row%s\n", options->file, pass->rows,
                    pass->rows == 1 ? "" : "s");
        }
    } else {
        fwrite(pass->text, 1, pass->length, out);
    }
    return pass->status == CONF_READER_OK ? TOOL_EXIT_ROWS
                                          : tool_report_status(options, pass->status, capture);
}
