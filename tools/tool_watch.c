/* tool_watch.c: a second reader holds the file's first row, and its column access tells a change.
 */
#include "tool_watch.h"

#include <conf_reader.h>

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "tool_report.h"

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
    action.sa_flags = SA_RESTART; /* writes carry on; sleep is never restarted */
    sigaction(SIGINT, &action, 0);
    sigaction(SIGTERM, &action, 0);
}

/* The watcher takes the first row before each pass, so that any change after the pass began
 * shows at its next column access. Its diagnostics are the pass's to report, not its own. */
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
        if (last == CONF_READER_OK) {
            if (conf_reader_column_get(watcher->reader, 0, &status) == 0) {
                return 1; /* the file changed, or can no longer be examined */
            }
        } else if (watcher_take(watcher, 0) != last) {
            return 1;
        }
    }
    return 0;
}

int tool_watch(struct tool_source *source, struct tool_source *watcher, FILE *out) {
    const struct tool_options *options = source->options;
    int32_t retries = options->wait_seconds;
    int printed = 0;
    uint32_t last;
    signals_catch();
    do {
        struct tool_pass pass;
        last = watcher_take(watcher, retries);
        retries = 0;
        tool_pass_run(source, 0, &pass);
        if (pass.status == CONF_READER_OK || pass.status == CONF_READER_ERR_NOT_FOUND) {
            /* an empty line between passes: no row is ever an empty line */
            fputs(printed++ && !options->json ? "\n" : "", out);
        }
        tool_report_pass(options, &pass, source->capture, out);
        tool_pass_free(&pass);
        fflush(out);
    } while (change_wait(watcher, last));
    return 0;
}
