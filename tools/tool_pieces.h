/* tool_pieces.h: the lines the library reads as several pieces, found by the tool's own read of
 * the file's line lengths. */
#ifndef TOOL_PIECES_H
#define TOOL_PIECES_H

#include <stdint.h>

/* Called for a line read as more than one piece: `line` is the number the library gives its
 * first piece (pieces count as lines), `length` its bytes without the line feed. */
typedef void (*tool_pieces_fn)(const void *context, uint32_t line, uint64_t length,
                               uint64_t pieces);

/* Reads the open file `fd` from where it stands to its end, or to the line the library numbers
 * `last_line`, in one pass, and calls `on_long` for every line of more than one piece. A read
 * takes at most CONF_READER_LINE_MAX - 1 bytes, the line feed included, so a line of n bytes and
 * its line feed is ceil((n + 1) / 511) pieces, a last line without one ceil(n / 511). Answers 0,
 * or the errno of a failed read. */
int tool_pieces_scan(int fd, uint64_t last_line, tool_pieces_fn on_long, const void *context);

#endif
