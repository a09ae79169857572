/* tool_json.c: JSON string escaping, with bytes outside well-formed UTF-8 written as \u00XX. */
#include "tool_json.h"

#include <stddef.h>

/* The length of the well-formed UTF-8 sequence that starts at `s`, or 0 when none does: no
 * overlong forms, no surrogates, nothing above U+10FFFF. The NUL that ends the text fails every
 * continuation test, so the scan never passes it. */
static size_t utf8_length(const unsigned char *s) {
    unsigned lowest = 0x80;
    unsigned highest = 0xBF;
    size_t length;
    size_t i;
    if (s[0] < 0x80) {
        return 1;
    }
    if (s[0] >= 0xC2 && s[0] <= 0xDF) {
        length = 2;
    } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
        length = 3;
        lowest = s[0] == 0xE0 ? 0xA0 : lowest;   /* below: overlong */
        highest = s[0] == 0xED ? 0x9F : highest; /* above: surrogates */
    } else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
        length = 4;
        lowest = s[0] == 0xF0 ? 0x90 : lowest;   /* below: overlong */
        highest = s[0] == 0xF4 ? 0x8F : highest; /* above: beyond U+10FFFF */
    } else {
        return 0;
    }
    for (i = 1; i < length; ++i) {
        if (s[i] < lowest || s[i] > highest) {
            return 0;
        }
        lowest = 0x80;
        highest = 0xBF;
    }
    return length;
}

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

void tool_json_string(FILE *to, const char *text) {
    const unsigned char *s = (const unsigned char *)text;
    char spelled[7];
    fputc('"', to);
    while (*s != '\0') {
        const size_t length = utf8_length(s);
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
