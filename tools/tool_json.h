/* tool_json.h: a C text as a JSON string that any JSON parser reads back. */
#ifndef TOOL_JSON_H
#define TOOL_JSON_H

#include <stdio.h>

/* Writes `text` on `to` in double quotes. Quotes, backslashes and control characters are escaped;
 * well-formed UTF-8 is copied as it is; every byte that does not belong to a well-formed UTF-8
 * sequence is written as \u00XX, the code point of the same number (so 0xE9 alone reads back as
 * U+00E9). */
void tool_json_string(FILE *to, const char *text);

#endif
