/* tool_lines.h: the file's lines as the library cuts and numbers them, read by the tool itself
 * from its own descriptor on the version the library read. */
#ifndef TOOL_LINES_H
#define TOOL_LINES_H

#include <stdint.h>

/* What the tool's look at the piece the library failed at found. */
enum tool_look {
    TOOL_LOOK_NONE,  /* no look: no descriptor, another version, or not found */
    TOOL_LOOK_CLEAN, /* the piece holds no NUL byte */
    TOOL_LOOK_NUL    /* the piece holds a NUL byte */
};

/* Called for a line read as more than one piece: `line` is the number the library gives its
 * first piece (pieces count as lines), `bytes` its length, its line feed counted. */
typedef void (*tool_lines_long_fn)(const void *context, uint32_t line, uint64_t bytes,
                                   uint64_t pieces);

/* What one scan looks for, and what it found. */
struct tool_lines {
    const char *separators;     /* the library's set: a carriage return in it is split off */
    uint64_t last_line;         /* the scan ends after the line so numbered, or at UINT64_MAX */
    tool_lines_long_fn on_long; /* null: long lines go unreported */
    const void *context;
    uint64_t crlf_line;  /* found: the first data line that ends in CR LF, its CR kept, or 0 */
    enum tool_look look; /* found: what the piece numbered `last_line` holds */
};

/* Reads the open regular file `fd` from where it stands to its end, or to the line numbered
 * `last_line`, in one pass. A read of the library takes at most CONF_READER_LINE_MAX - 1 = 511
 * bytes, the line feed included, so a line of n bytes, its line feed counted, is ceil(n / 511)
 * pieces, each parsed and numbered as a line. Answers 0, or the errno of a failed read. */
int tool_lines_scan(int fd, struct tool_lines *lines);

#endif
