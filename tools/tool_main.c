/* conf-reader: prints, looks up, checks and watches the rows of a row file through the library. */
#include <conf_reader.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "tool_capture.h"
#include "tool_check.h"
#include "tool_listing.h"
#include "tool_options.h"
#include "tool_report.h"
#include "tool_round.h"
#include "tool_source.h"
#include "tool_watch.h"

/* Rows go out in large writes unless a person reads them as they come. */
enum { OUTPUT_BUFFER = 64 * 1024 };

static enum tool_exit run_once(struct tool_source *source, FILE *out) {
    struct tool_listing listing;
    struct tool_outcome outcome;
    if (source->options->mode == TOOL_CHECK) {
        return tool_check(source, out);
    }
    tool_source_wait(source, source->options->wait_seconds, 0);
    /* A single pass has no earlier pass to be set apart from, so its lead is empty. */
    tool_listing_begin(&listing, out, source->options, "");
    tool_round_run(source, &listing, 0, &outcome);
    return tool_report_outcome(source->options, &outcome, source->capture);
}

/* The watch needs a second reader: see tool_watch.c. */
static enum tool_exit run_watch(struct tool_source *source, FILE *out) {
    struct tool_source watcher;
    enum tool_exit code = TOOL_EXIT_ROWS;
    /* The watcher opens with the same options and capture as `source`. If that fails it is not
       closed here, while `source` stays open for run, which opened it, to close. */
    const uint32_t status = tool_source_open(&watcher, source->options, source->capture);
    if (status != CONF_READER_OK) {
        return tool_report_status(source->options, status);
    }
    code = tool_watch(source, &watcher, out);
    tool_source_close(&watcher);
    return code;
}

static enum tool_exit run(const struct tool_options *options) {
    struct tool_capture capture;
    struct tool_source source;
    enum tool_exit code = TOOL_EXIT_ROWS;
    FILE *out = tool_capture_start(&capture);
    if (out == 0) {
        tool_report_error("standard output", strerror(errno));
        return TOOL_EXIT_UNREADABLE;
    }
    /* setvbuf has to come before the first write on `out`, so the buffer is chosen before any pass
       can run. A terminal keeps its default buffering. */
    if (!isatty(fileno(out))) {
        setvbuf(out, 0, _IOFBF, OUTPUT_BUFFER);
    }
    const uint32_t status = tool_source_open(&source, options, &capture);
    if (status != CONF_READER_OK) {
        code = tool_report_status(options, status);
    } else {
        code = options->watch ? run_watch(&source, out) : run_once(&source, out);
        tool_source_close(&source);
    }
    /* Up to 64 KiB of rows may still sit in the buffer, so a failed write, on a full disk for
       instance, may show only when fclose flushes them. The failure replaces the status only when
       that says rows were printed; an earlier failure or "no such row" keeps its own. */
    if (fclose(out) != 0 && code == TOOL_EXIT_ROWS) {
        tool_report_error("standard output", strerror(errno));
        code = TOOL_EXIT_UNREADABLE;
    }
    return code;
}

int main(int argc, char **argv) {
    struct tool_options options;
    if (tool_options_parse(&options, argc, argv) != 0) {
        return TOOL_EXIT_USAGE;
    }
    /* Parsing stops at --help and --version, so `file` is still null and `columns` 0 here: both
       must be answered before anything uses them. */
    if (options.mode == TOOL_HELP) {
        tool_options_help(stdout);
        return TOOL_EXIT_ROWS;
    }
    if (options.mode == TOOL_VERSION) {
        printf("conf-reader %s\n", CONF_READER_TOOL_VERSION);
        return TOOL_EXIT_ROWS;
    }
    /* Before a stream is opened: a FIFO's open waits for its writer. */
    options.stream = tool_source_is_stream(options.file);
    if (options.stream && tool_options_stream_check(&options) != 0) {
        return TOOL_EXIT_USAGE;
    }
    return (int)run(&options);
}
