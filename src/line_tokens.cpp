// Tokens by the rules of strtok_r, the position owned by the call: separators at the start are
// passed over, any run of them splits two tokens, and a line whose first token is a line feed or
// begins with "#" holds no row.
#include "line_tokens.hpp"

namespace conf_reader_impl {

line_columns tokens_find(const char *line, const separator_set &separators, uint32_t column_count,
                         column_spans &spans) {
    const char *p = line;
    while (separators.separates(*p)) {
        ++p;
    }
    if (*p == '\0' || *p == '\n' || *p == '#') {
        return {line_outcome::no_row, 0, 0};
    }
    line_columns found{line_outcome::row, 0, 0};
    for (;;) {
        const char *first = p;
        while (!separators.ends_token(*p)) {
            ++p;
        }
        auto length = static_cast<uint32_t>(p - first);
        if (p[-1] == '\n') {
            --length;  // one line feed at the end of a token is not part of its text
        }
        if (length == 0) {
            found.outcome = line_outcome::empty_column;
            return found;
        }
        spans[found.count++] = {static_cast<uint16_t>(first - line), static_cast<uint16_t>(length)};
        found.text_bytes += length + 1;
        if (*first == '#' || found.count >= column_count || found.count == spans.size()) {
            break;  // a "#" token ends the line; surplus tokens are passed over unexamined
        }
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
    return found;
}

}  // namespace conf_reader_impl
