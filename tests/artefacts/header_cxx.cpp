// The public header on its own as C++ of any standard from C++98, with every inline helper used,
// so that a C++ caller builds without a warning.
#include <conf_reader.h>

int main() {
    unsigned char buffer[64];
    conf_reader_t *cr = conf_reader_prepare(buffer, sizeof buffer);
    // No reader: too small a buffer prepares none. A null pointer spelled so in every standard,
    // C++98's without nullptr included.
    const conf_reader_t *const none = conf_reader_prepare(buffer, CONF_READER_HDR_SIZE - 1);
    return !none && cr != none && conf_reader_sizeof(cr) == CONF_READER_HDR_SIZE &&
                   conf_reader_status_text(CONF_READER_OK)[0] != '\0' &&
                   conf_reader_row_held(cr) == 0 && conf_reader_line_get(none) == 0 &&
                   conf_reader_size_get(cr) == sizeof buffer &&
                   conf_reader_column_count_get(cr) == 0 && conf_reader_stamp_get(none) == 0 &&
                   conf_reader_status_is_system(CONF_READER_ERR_SYSTEM + 2) != 0 &&
                   conf_reader_status_errno(CONF_READER_ERR_SYSTEM + 2) == 2
               ? 0
               : 1;
}
