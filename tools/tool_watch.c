/* tool_watch.c: a second reader holds a row of the version listed, and its column access tells a
 * change. */
#include "tool_watch.h"

#include <conf_reader.h>

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "tool_listing.h"
#include "tool_round.h"

static volatile sig_atomic_t stopping = 0;

static void on_signal(int signo) {
    (void)signo;
    stopping = 1;
}

/* Both signals end the watch at its next check; a sleep they interrupt ends at once. */
static void signals_catch(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; /* reads and writes carry on; sleep is never restarted */
    sigaction(SIGINT, &action, 0);
    sigaction(SIGTERM, &action, 0);
}

/* The watcher takes the first row before each round, so that a change after the round began
 * shows at its next column access even when the round reads no row; a round that reads one
 * copies it over, with the stamp of the very version listed. The watcher's diagnostics are the
 * round's to report, not its own. */
static uint32_t watcher_take(struct tool_source *watcher, int32_t retries) {
    uint32_t status;
    conf_reader_rewind(watcher->reader);
    status = conf_reader_fetch(watcher->reader, watcher->options->separators, 0, 0, retries);
    tool_capture_collect(watcher->capture);
    tool_capture_clear(watcher->capture);
    return status;
}

/* Sleeps in steps of a second until the file changed (answers 1) or a signal came (0). While the
 * watcher holds a row a column access tells a change; without one (no row, a malformed first
 * line, no file) only a different answer to a fresh fetch does. */
static int change_wait(struct tool_source *watcher, uint32_t last) {
    while (!stopping) {
        uint32_t status = CONF_READER_OK;
        sleep(1);
        if (stopping) {
            break;
        }
        if (conf_reader_row_held(watcher->reader)) {
            if (conf_reader_column_get(watcher->reader, 0, &status) == 0) {
                return 1; /* the file changed, or can no longer be examined */
            }
        } else if (watcher_take(watcher, 0) != last) {
            return 1;
        }
    }
    return 0;
}

enum tool_exit tool_watch(struct tool_source *source, struct tool_source *watcher, FILE *out) {
    const struct tool_options *options = source->options;
    int32_t retries = options->wait_seconds;
    int printed = 0;
    uint32_t last;
    signals_catch();
    do {
        struct tool_listing listing;
        struct tool_pass pass;
        enum tool_exit code;
        last = watcher_take(watcher, retries);
        retries = 0;
        /* an empty line between passes: no row is ever an empty line */
        tool_listing_begin(&listing, out, options, printed && !options->json ? "\n" : "");
        tool_round_run(source, &listing, 0, watcher, &pass);
        printed |= listing.begun;
        code = tool_report_pass(options, &pass, source->capture);
        if (pass.write_error != 0) {
            return code;
        }
        if (fflush(out) != 0) {
            tool_report_error("standard output", strerror(errno));
            return TOOL_EXIT_UNREADABLE;
        }
    } while (change_wait(watcher, last));
    return TOOL_EXIT_ROWS;
}
