/* tool_round.c: the listing through a pass of the library, the keyed row through a keyed fetch. */
#include "tool_round.h"

#include <conf_reader.h>

#include <errno.h>

/* How often a lookup begins again before a file that keeps changing is given up on. */
enum { LOOKUP_ATTEMPTS = 5 };

struct list_context {
    struct tool_listing *listing;
    struct tool_source *watcher;
    int write_error;
};

/* The copy holds the row with the stamp of the very file the pass reads. */
static void watcher_copy(struct tool_source *watcher, const conf_reader_t *cr) {
    if (watcher != 0) {
        conf_reader_clone(cr, watcher->reader, watcher->size);
    }
}

/* Rows are written from the texts the pass hands out: a column access would cost a stat each. An
 * output that failed (a full disk) ends the pass; a broken pipe ends the tool by SIGPIPE. */
static int row_write(void *context, conf_reader_t *cr, const char *const *columns) {
    struct list_context *list = context;
    if (list->listing->rows == 0) {
        watcher_copy(list->watcher, cr);
    }
    tool_listing_row(list->listing, columns);
    if (ferror(list->listing->to)) {
        list->write_error = errno != 0 ? errno : EIO;
        return 1;
    }
    return 0;
}

static void every_row(struct tool_source *source, struct tool_listing *listing,
                      struct tool_source *watcher, struct tool_outcome *outcome) {
    struct list_context list;
    list.listing = listing;
    list.watcher = watcher;
    list.write_error = 0;
    outcome->status = tool_source_pass(source, row_write, &list);
    outcome->write_error = list.write_error;
    if (outcome->status == CONF_READER_ERR_NOT_FOUND && listing->rows > 0) {
        outcome->status = CONF_READER_OK; /* every row was handed out */
    }
}

/* One keyed fetch and the texts of its row. Answers CONF_READER_ERR_STALE when the file changed
 * between the two. */
static uint32_t keyed_fetch(struct tool_source *source, const char **texts) {
    const struct tool_options *options = source->options;
    uint32_t status = tool_source_fetch(source, options->key, options->key_column);
    for (int32_t i = 0; status == CONF_READER_OK && i < options->columns; ++i) {
        texts[i] = conf_reader_column_get(source->reader, i, &status);
    }
    return status;
}

static void keyed_row(struct tool_source *source, struct tool_listing *listing,
                      struct tool_source *watcher, struct tool_outcome *outcome) {
    const char *texts[TOOL_COLUMNS_MAX];
    for (int attempt = 0; attempt < LOOKUP_ATTEMPTS; ++attempt) {
        tool_capture_clear(source->capture);
        outcome->status = keyed_fetch(source, texts);
        if (outcome->status != CONF_READER_ERR_STALE) {
            break;
        }
    }
    if (outcome->status == CONF_READER_OK) {
        watcher_copy(watcher, source->reader);
        tool_listing_row(listing, texts);
    }
}

/* A malformed line or a row too large ends the reading wherever it lies, and a failure may end it
 * after rows went out: such a listing is marked as cut. One that failed before any byte of it was
 * written (the file could not be opened) writes nothing. */
static void listing_close(struct tool_listing *listing, const struct tool_outcome *outcome) {
    if (outcome->status == CONF_READER_OK || outcome->status == CONF_READER_ERR_NOT_FOUND) {
        tool_listing_end(listing);
    } else if (outcome->status == CONF_READER_ERR_FORMAT ||
               outcome->status == CONF_READER_ERR_NO_SPACE || listing->rows > 0) {
        tool_listing_cut(listing);
    }
}

void tool_round_run(struct tool_source *source, struct tool_listing *listing,
                    struct tool_source *watcher, struct tool_outcome *outcome) {
    outcome->write_error = 0;
    outcome->look = TOOL_LOOK_NONE;
    tool_capture_clear(source->capture);
    tool_source_take(source);
    if (source->options->key != 0) {
        keyed_row(source, listing, watcher, outcome);
    } else {
        every_row(source, listing, watcher, outcome);
    }
    outcome->line = conf_reader_line_get(source->reader);
    outcome->rows = listing->rows;
    if (outcome->status == CONF_READER_ERR_FORMAT) {
        outcome->look = tool_source_look(source, outcome->line);
    }
    tool_source_drop(source);
    if (outcome->write_error == 0) {
        listing_close(listing, outcome);
    }
}
