/* tool_lines.c: line lengths a block of the file at a time, line feeds found by memchr, and the
 * few pieces that matter read again where they lie. */
#include "tool_lines.h"

#include <conf_reader.h>

#include <errno.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

enum { PIECE = CONF_READER_LINE_MAX - 1, CHUNK = 64 * 1024 };

struct scan {
    struct tool_lines *lines;
    int fd;
    off_t start;        /* the file offset of the current line, or -1: the descriptor cannot seek */
    uint64_t line;      /* the library's number of the current line's first piece */
    uint64_t length;    /* bytes of the current line so far, its line feed left out */
    unsigned char last; /* the last of them */
    unsigned char separates[256];
};

/* Piece `index` of the current line of `bytes` bytes, read where it lies; answers its length,
 * or -1. */
static ssize_t piece_read(const struct scan *scan, uint64_t bytes, uint64_t index,
                          char piece[PIECE]) {
    const uint64_t from = index * PIECE;
    const uint64_t size = bytes - from < PIECE ? bytes - from : PIECE;
    if (scan->start < 0) {
        return -1;
    }
    return pread(scan->fd, piece, (size_t)size, scan->start + (off_t)from);
}

/* Whether the library reads a piece as a data line: its first byte that is not a separator
 * neither starts a comment nor ends the line. */
static int data_piece(const struct scan *scan, const char *piece, size_t length) {
    size_t i = 0;
    while (i < length && scan->separates[(unsigned char)piece[i]]) {
        ++i;
    }
    return i < length && piece[i] != '#' && piece[i] != '\n' && piece[i] != '\0';
}

/* A line that ends in CR LF: the piece that holds the CR keeps it in its last column, when the
 * piece is a data line. */
static void crlf_look(struct scan *scan, uint64_t bytes) {
    char piece[PIECE];
    const uint64_t index = (bytes - 2) / PIECE;
    const ssize_t got = piece_read(scan, bytes, index, piece);
    if (got > 0 && data_piece(scan, piece, (size_t)got)) {
        scan->lines->crlf_line = scan->line + index;
    }
}

static void nul_look(struct scan *scan, uint64_t bytes, uint64_t index) {
    char piece[PIECE];
    const ssize_t got = piece_read(scan, bytes, index, piece);
    if (got >= 0) {
        scan->lines->look = memchr(piece, '\0', (size_t)got) ? TOOL_LOOK_NUL : TOOL_LOOK_CLEAN;
    }
}

/* Ends the current line, `fed` when a line feed ends it, and numbers the next one. */
static void line_end(struct scan *scan, int fed) {
    struct tool_lines *lines = scan->lines;
    const uint64_t bytes = scan->length + (fed ? 1 : 0);
    const uint64_t pieces = (bytes + PIECE - 1) / PIECE;
    if (pieces > 1 && lines->on_long != 0) {
        lines->on_long(lines->context, (uint32_t)scan->line, bytes, pieces);
    }
    if (fed && scan->last == '\r' && lines->crlf_line == 0 && !scan->separates['\r']) {
        crlf_look(scan, bytes);
    }
    if (lines->last_line >= scan->line && lines->last_line - scan->line < pieces) {
        nul_look(scan, bytes, lines->last_line - scan->line);
    }
    scan->line += pieces;
    scan->start = scan->start < 0 ? -1 : scan->start + (off_t)bytes;
    scan->length = 0;
    scan->last = 0;
}

/* Answers 1 once the line numbered past `last_line` is reached. */
static int chunk_scan(struct scan *scan, const char *at, const char *end) {
    while (at < end) {
        const char *feed = memchr(at, '\n', (size_t)(end - at));
        const char *stop = feed != 0 ? feed : end;
        if (stop > at) {
            scan->length += (uint64_t)(stop - at);
            scan->last = (unsigned char)stop[-1];
        }
        if (feed == 0) {
            return 0;
        }
        if (scan->length < PIECE && scan->last != '\r' && scan->line != scan->lines->last_line) {
            /* one piece, no CR and no look: nearly every line, numbered here at little cost */
            scan->start = scan->start < 0 ? -1 : scan->start + (off_t)scan->length + 1;
            ++scan->line;
            scan->length = 0;
            scan->last = 0;
        } else {
            line_end(scan, 1);
        }
        if (scan->line > scan->lines->last_line) {
            return 1;
        }
        at = feed + 1;
    }
    return 0;
}

static void scan_begin(struct scan *scan, int fd, struct tool_lines *lines) {
    const unsigned char *s = (const unsigned char *)lines->separators;
    memset(scan->separates, 0, sizeof scan->separates);
    for (; *s != '\0'; ++s) {
        scan->separates[*s] = 1;
    }
    scan->lines = lines;
    scan->fd = fd;
    scan->start = lseek(fd, 0, SEEK_CUR);
    scan->line = 1;
    scan->length = 0;
    scan->last = 0;
    lines->crlf_line = 0;
    lines->look = TOOL_LOOK_NONE;
}

int tool_lines_scan(int fd, struct tool_lines *lines) {
    char chunk[CHUNK];
    struct scan scan;
    scan_begin(&scan, fd, lines);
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
        if (chunk_scan(&scan, chunk, chunk + got)) {
            return 0;
        }
    }
    if (scan.length > 0) {
        line_end(&scan, 0);
    }
    return 0;
}
