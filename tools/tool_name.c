/* tool_name.c: control characters and stray bytes in names, escaped for messages. */
#include "tool_name.h"

#include <stddef.h>
#include <string.h>

#include "tool_utf8.h"

/* The short escape of a byte below 0x80, or null when it needs \xHH or none at all. */
static const char *short_escape(unsigned char byte) {
    switch (byte) {
        case '\\':
            return "\\\\";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        default:
            return 0;
    }
}

static void hex_write(FILE *to, const unsigned char *s, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        fprintf(to, "\\x%02X", (unsigned)s[i]);
    }
}

/* U+0080 to U+009F, encoded C2 80 to C2 9F: terminals may take them for escape sequences. */
static int is_c1(const unsigned char *s, size_t length) {
    return length == 2 && s[0] == 0xC2 && s[1] <= 0x9F;
}

void tool_name_write(FILE *to, const char *name) { tool_name_write_part(to, name, strlen(name)); }

void tool_name_write_part(FILE *to, const char *name, size_t length) {
    const unsigned char *s = (const unsigned char *)name;
    const unsigned char *end = s + length;
    while (s < end) {
        const size_t whole = tool_utf8_length(s);
        const size_t sequence = whole <= (size_t)(end - s) ? whole : 0;
        const char *escape = short_escape(*s);
        if (escape != 0) {
            fputs(escape, to);
        } else if (sequence == 0) {
            hex_write(to, s, 1);
        } else if (sequence == 1 ? *s < 0x20 || *s == 0x7F : is_c1(s, sequence)) {
            hex_write(to, s, sequence);
        } else {
            fwrite(s, 1, sequence, to);
        }
        s += sequence == 0 ? 1 : sequence;
    }
}
