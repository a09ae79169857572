/* tool_utf8.c: the well-formed UTF-8 sequences of RFC 3629, byte by byte. */
#include "tool_utf8.h"

size_t tool_utf8_length(const unsigned char *s) {
    unsigned lowest = 0x80;
    unsigned highest = 0xBF;
    size_t length = 0;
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
    for (size_t i = 1; i < length; ++i) {
        if (s[i] < lowest || s[i] > highest) {
            return 0;
        }
        lowest = 0x80;
        highest = 0xBF;
    }
    return length;
}
