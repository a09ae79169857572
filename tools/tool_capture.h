/* tool_capture.h: the library's diagnostics, taken off standard output so that rows stay clean. */
#ifndef TOOL_CAPTURE_H
#define TOOL_CAPTURE_H

#include <stddef.h>
#include <stdio.h>

/* The library prints its few diagnostic lines on standard output. The tool points descriptor 1 at
 * a pipe of its own for its whole run and writes its rows through a stream on a copy of the
 * original descriptor; after every library call it drains the pipe here. A fetch or a pass prints
 * at most two short lines, far below a pipe's capacity, and both ends are non-blocking, so a call
 * can never stall on them. */
struct tool_capture {
    int pipe_read;
    size_t length;
    char text[512]; /* the lines printed since the last clear, as printed, cut to fit */
};

/* Redirects descriptor 1 into the capture and answers the tool's own output stream, or null with
 * errno set. */
FILE *tool_capture_start(struct tool_capture *capture);

/* Drains what the library printed since the last call into the capture's text. */
void tool_capture_collect(struct tool_capture *capture);

/* Forgets the text collected so far. */
void tool_capture_clear(struct tool_capture *capture);

#endif
