/* tool_utf8.h: where well-formed UTF-8 sequences end, for the writers that escape everything else.
 */
#ifndef TOOL_UTF8_H
#define TOOL_UTF8_H

#include <stddef.h>

/* The length of the well-formed UTF-8 sequence that starts at `s`, or 0 when none does: no
 * overlong forms, no surrogates, nothing above U+10FFFF. The NUL that ends a text fails every
 * continuation test, so the scan never passes it. */
size_t tool_utf8_length(const unsigned char *s);

#endif
