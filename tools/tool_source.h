/* tool_source.h: the tool's reader on the row file, in a buffer of its own, and the tool's own
 * descriptor on the version a round reads, or the stream it reads instead: the one place where the
 * tool opens its source. */
#ifndef TOOL_SOURCE_H
#define TOOL_SOURCE_H

#include <conf_reader.h>

#include <signal.h>
#include <stdint.h>
#include <sys/stat.h>

#include "tool_capture.h"
#include "tool_lines.h"
#include "tool_options.h"

/* A reader in a buffer of its own, pointed at the options' file, and where its diagnostics go. */
struct tool_source {
    conf_reader_t *reader;
    uint32_t size; /* of the buffer, so that a reader of the same options can be copied in */
    const struct tool_options *options;
    struct tool_capture *capture;
    int fd;            /* the tool's own descriptor on the version taken, or -1 */
    struct stat taken; /* its status when it was opened */
    int stream;        /* the descriptor of a stream read in place of the file, or -1 */
    int stream_owned;  /* whether the tool opened it, and so closes it */
};

/* Whether FILE is read as a stream, once, through the descriptor itself: "-" (standard input), or
 * a path that names a FIFO, a socket or a character device other than /dev/null, which reads as
 * an empty file. Any other path, one that names nothing yet included, is read as a file. */
int tool_source_is_stream(const char *file);

/* Sets up `source` for the options' file, taking no version; for a stream (the options' `stream`)
 * it opens the stream, which for a FIFO waits for a writer, or connects to the socket. Answers
 * CONF_READER_OK, or the status of the failure (the buffer could not be had, the library refused
 * it, or the stream could not be opened). */
uint32_t tool_source_open(struct tool_source *source, const struct tool_options *options,
                          struct tool_capture *capture);

void tool_source_close(struct tool_source *source);

/* Waits while the file does not exist, a second at a time, up to `seconds` seconds; `ending` as
 * for tool_pause_second. Answers 0, or -1 when a signal ended the wait. The library's own wait is
 * never used: it cannot be interrupted. A stream is not waited for. */
int tool_source_wait(const struct tool_source *source, int32_t seconds, const sigset_t *ending);

/* Opens the tool's own descriptor on the file, before the library opens it, when the path names
 * a regular file the tool can open; else `fd` stays -1 and the library's call says why. A stream
 * has no version to take: `fd` stays -1. */
void tool_source_take(struct tool_source *source);

/* Whether the path still names the version taken, unchanged: then a library call made since it
 * was taken read that version too. */
int tool_source_same(const struct tool_source *source);

/* Every row from the top of the file, through one pass of the library (no wait for a missing
 * file), each to `on_row` while the reader holds it; what the library prints is collected into
 * the capture. Answers the pass's status; the reader's line word tells where a failure lies. A
 * stream is passed from where it stands, once: a second pass finds it at its end. */
uint32_t tool_source_pass(struct tool_source *source, conf_reader_row_fn on_row, void *context);

/* The first row, or with a key the first row whose column `key_column` holds it, through one
 * fetch of the library, or over a stream a pass that stops at that row; the reader holds it after
 * CONF_READER_OK. */
uint32_t tool_source_fetch(struct tool_source *source, const char *key, int32_t key_column);

/* Reads the lines of the version taken through the tool's own descriptor, as tool_lines_scan
 * does. Answers 0, or the errno of a failed read. */
int tool_source_scan(struct tool_source *source, struct tool_lines *lines);

/* What the piece numbered `line` of the version taken holds, when the path still names it. */
enum tool_look tool_source_look(struct tool_source *source, uint32_t line);

/* Closes the descriptor taken, if any. */
void tool_source_drop(struct tool_source *source);

#endif
