// Tokens by the rules of strtok_r, the position owned by the call: separators at the start are
// passed over, any run of them splits two tokens, and a line whose first token is a line feed or
// begins with "#" holds no row. A data line holding a NUL byte is malformed: C texts cannot carry
// it, and cutting the line there would drop the rest of it without a word.
#include "line_tokens.hpp"

#include <cstring>

namespace conf_reader_impl {

void tokens_find(char *line, size_t length, const separator_set &separators, uint32_t column_count,
                 row_columns &out) {
    char *p = line;
    while (separators.separates(*p)) {
        ++p;
    }
    line_columns &found = out.found;
    if (std::memchr(line, '\0', length) != nullptr) {
        // Comment lines stay comments, whatever they hold.
        found = {*p == '#' ? line_outcome::no_row : line_outcome::nul_byte, 0, 0};
        return;
    }
    if (*p == '\0' || *p == '\n' || *p == '#') {
        found = {line_outcome::no_row, 0, 0};
        return;
    }
    found = {line_outcome::row, 0, 0};
    for (;;) {
        char *first = p;
        while (!separators.ends_token(*p)) {
            ++p;
        }
        auto text_length = static_cast<uint32_t>(p - first);
        if (p[-1] == '\n') {
            --text_length;  // one line feed at the end of a token is not part of its text
        }
        if (text_length == 0) {
            found.outcome = line_outcome::empty_column;
            return;
        }
        const char after = *p;
        first[text_length] = '\0';
        out.texts[found.count] = first;
        out.lengths[found.count] = text_length;
        ++found.count;
        found.text_bytes += text_length + 1;
        if (*first == '#' || found.count >= column_count || found.count == kMostTokens) {
            break;  // a "#" token ends the line; surplus tokens are passed over unexamined
        }
        if (after == '\0') {
            break;
        }
        ++p;
        while (separators.separates(*p)) {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
    }
    if (found.count < column_count) {
        found.outcome = line_outcome::too_few_columns;
    }
    out.texts[found.count] = nullptr;
}

}  // namespace conf_reader_impl
