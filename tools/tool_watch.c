/* tool_watch.c: a second reader holds a row of the version listed, and its column access tells a
 * change. */
#include "tool_watch.h"

#include <conf_reader.h>

#include <errno.h>
#include <signal.h>
#include <string.h>

#include "tool_listing.h"
#include "tool_pause.h"
#include "tool_round.h"

/* The watcher takes the first row before each round, so that a change after the round began
 * shows at its next column access even when the round reads no row; a round that reads one
 * copies it over, with the stamp of the very version listed. The watcher's diagnostics are the
 * round's to report, not its own. */
static uint32_t watcher_take(struct tool_source *watcher) {
    const uint32_t status = tool_source_fetch(watcher, 0, 0);
    tool_capture_clear(watcher->capture);
    return status;
}

/* Waits in steps of a second until the file changed (answers 1) or a signal came (0). While the
 * watcher holds a row a column access tells a change; without one (no row, a malformed first
 * line, no file) only a different answer to a fresh fetch does. */
static int change_wait(struct tool_source *watcher, uint32_t last, const sigset_t *ending) {
    while (!tool_pause_second(ending)) {
        uint32_t status = CONF_READER_OK;
        if (conf_reader_row_held(watcher->reader)) {
            if (conf_reader_column_get(watcher->reader, 0, &status) == 0) {
                return 1; /* the file changed, or can no longer be examined */
            }
        } else if (watcher_take(watcher) != last) {
            return 1;
        }
    }
    return 0;
}

enum tool_exit tool_watch(struct tool_source *source, struct tool_source *watcher, FILE *out) {
    const struct tool_options *options = source->options;
    enum tool_exit code = TOOL_EXIT_ROWS;
    int printed = 0;
    uint32_t last = 0;
    sigset_t ending;
    tool_pause_hold(&ending);
    if (tool_source_wait(source, options->wait_seconds, &ending) != 0) {
        /* ended while the file was still missing: what a wait that ran out reports */
        return tool_report_status(options, CONF_READER_ERR_SYSTEM + ENOENT);
    }
    do {
        struct tool_listing listing;
        struct tool_outcome outcome;
        last = watcher_take(watcher);
        /* an empty line between passes: no row is ever an empty line */
        tool_listing_begin(&listing, out, options, printed && !options->json ? "\n" : "");
        tool_round_run(source, &listing, watcher, &outcome);
        printed |= listing.begun;
        code = tool_report_outcome(options, &outcome, source->capture);
        if (outcome.write_error != 0) {
            return code;
        }
        if (fflush(out) != 0) {
            tool_report_error("standard output", strerror(errno));
            return TOOL_EXIT_UNREADABLE;
        }
    } while (change_wait(watcher, last, &ending));
    return code;
}
