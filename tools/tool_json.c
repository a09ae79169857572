/* tool_json.c: JSON string escaping, with bytes outside well-formed UTF-8 written as \u00XX. */
#include "tool_json.h"

#include <stddef.h>

#include "tool_utf8.h"

/* The escape for one byte below 0x80, or null when it stands for itself. */
static const char *ascii_escape(unsigned char byte, char spelled[7]) {
    switch (byte) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\b':
            return "\\b";
        case '\f':
            return "\\f";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            break;
    }
    if (byte >= 0x20) {
        return 0;
    }
    snprintf(spelled, 7, "\\u%04X", (unsigned)byte);
    return spelled;
}

/* The bytes from `s` on that stand for themselves: printable ASCII but the quote and the
 * backslash. Most column texts are nothing else, and go out in one write. */
static size_t plain_run(const unsigned char *s) {
    size_t n = 0;
    while (s[n] >= 0x20 && s[n] < 0x80 && s[n] != '"' && s[n] != '\\') {
        ++n;
    }
    return n;
}

void tool_json_string(FILE *to, const char *text) {
    const unsigned char *s = (const unsigned char *)text;
    char spelled[7];
    fputc('"', to);
    while (*s != '\0') {
        const size_t plain = plain_run(s);
        size_t length = 0;
        if (plain > 0) {
            fwrite(s, 1, plain, to);
            s += plain;
            continue;
        }
        length = tool_utf8_length(s);
        if (length == 0) {
            fprintf(to, "\\u%04X", (unsigned)*s);
            ++s;
        } else if (length == 1) {
            const char *escape = ascii_escape(*s, spelled);
            if (escape != 0) {
                fputs(escape, to);
            } else {
                fputc(*s, to);
            }
            ++s;
        } else {
            fwrite(s, 1, length, to);
            s += length;
        }
    }
    fputc('"', to);
}
