/* tool_pieces.c: line lengths, a block of the file at a time, line feeds found by memchr. */
#include "tool_pieces.h"

#include <conf_reader.h>

#include <errno.h>
#include <string.h>
#include <unistd.h>

enum { PIECE = CONF_READER_LINE_MAX - 1, CHUNK = 64 * 1024 };

struct scan {
    uint64_t line;   /* the library's number of the current line's first piece */
    uint64_t length; /* bytes of the current line so far, its line feed left out */
    tool_pieces_fn on_long;
    const void *context;
};

/* Ends the current line, `fed` when a line feed ends it, and numbers the next one. */
static void line_end(struct scan *scan, int fed) {
    const uint64_t bytes = scan->length + (fed ? 1 : 0);
    const uint64_t pieces = (bytes + PIECE - 1) / PIECE;
    if (pieces > 1) {
        scan->on_long(scan->context, (uint32_t)scan->line, scan->length, pieces);
    }
    scan->line += pieces;
    scan->length = 0;
}

/* Answers 1 once the line numbered past `last_line` is reached. */
static int chunk_scan(struct scan *scan, const char *at, const char *end, uint64_t last_line) {
    while (at < end) {
        const char *feed = memchr(at, '\n', (size_t)(end - at));
        if (feed == 0) {
            scan->length += (uint64_t)(end - at);
            return 0;
        }
        scan->length += (uint64_t)(feed - at);
        line_end(scan, 1);
        if (scan->line > last_line) {
            return 1;
        }
        at = feed + 1;
    }
    return 0;
}

int tool_pieces_scan(int fd, uint64_t last_line, tool_pieces_fn on_long, const void *context) {
    char chunk[CHUNK];
    struct scan scan;
    scan.line = 1;
    scan.length = 0;
    scan.on_long = on_long;
    scan.context = context;
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            break;
        }
        if (chunk_scan(&scan, chunk, chunk + got, last_line)) {
            return 0;
        }
    }
    if (scan.length > 0) {
        line_end(&scan, 0);
    }
    return 0;
}
