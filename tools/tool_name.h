/* tool_name.h: a file name or key as the tool's messages show it, on one line and inert. */
#ifndef TOOL_NAME_H
#define TOOL_NAME_H

#include <stddef.h>
#include <stdio.h>

/* Writes `name` on `to` so that it can neither split a message nor drive a terminal: a backslash
 * becomes \\, a tab, line feed or carriage return \t, \n or \r, every other control character
 * (C0, DEL, and C1 in UTF-8) and every byte outside well-formed UTF-8 \xHH. Everything else,
 * printable UTF-8 included, is written as it is. */
void tool_name_write(FILE *to, const char *name);

/* The same for the first `length` bytes of `name`; a sequence cut at the end is stray bytes. */
void tool_name_write_part(FILE *to, const char *name, size_t length);

#endif
