/* The public header on its own as C, with every inline helper used, so that a C caller builds. */
#include <conf_reader.h>

int main(void) {
    unsigned char buffer[64];
    conf_reader_t *cr = conf_reader_prepare(buffer, sizeof buffer);
    return cr != 0 && conf_reader_sizeof(cr) == CONF_READER_HDR_SIZE &&
                   conf_reader_status_text(CONF_READER_OK)[0] != '\0' &&
                   !conf_reader_row_held(cr) && conf_reader_line_get(0) == 0 &&
                   conf_reader_size_get(cr) == sizeof buffer &&
                   conf_reader_column_count_get(cr) == 0 && conf_reader_stamp_get(0) == 0 &&
                   conf_reader_status_is_system(CONF_READER_ERR_SYSTEM + 2) &&
                   conf_reader_status_errno(CONF_READER_ERR_SYSTEM + 2) == 2
               ? 0
               : 1;
}
