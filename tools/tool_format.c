/* tool_format.c: one row as a tab-separated line or as a JSON array of strings. */
#include "tool_format.h"

#include "tool_json.h"

/* The column printed in place `i`: the -f list, or every column in order. */
static int32_t column_at(const struct tool_options *options, size_t i) {
    return options->field_count ? options->fields[i] : (int32_t)i;
}

uint32_t tool_format_row(FILE *to, conf_reader_t *cr, const struct tool_options *options,
                         size_t index) {
    const size_t count = options->field_count ? options->field_count : (size_t)options->columns;
    size_t i;
    if (options->mode == TOOL_CHECK) {
        return CONF_READER_OK;
    }
    if (options->json) {
        fputs(index == 0 ? "[\n  [" : ",\n  [", to);
    }
    for (i = 0; i < count; ++i) {
        uint32_t status = CONF_READER_ERR_INVALID;
        const char *text = conf_reader_column_get(cr, column_at(options, i), &status);
        if (status != CONF_READER_OK) {
            return status; /* the pass is thrown away, so a half-written row does no harm */
        }
        if (options->json) {
            fputs(i ? ", " : "", to);
            tool_json_string(to, text);
        } else {
            fputs(i ? "\t" : "", to);
            fputs(text, to);
        }
    }
    fputs(options->json ? "]" : "\n", to);
    return CONF_READER_OK;
}

void tool_format_end(FILE *to, const struct tool_options *options, size_t rows) {
    if (options->json && options->mode != TOOL_CHECK) {
        fputs(rows ? "\n]\n" : "[]\n", to);
    }
}
