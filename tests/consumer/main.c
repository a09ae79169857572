/* A program of a library user's own, built against an installed copy of the library. */
#include <conf_reader.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    unsigned char buffer[1024];
    conf_reader_t *cr = conf_reader_prepare(buffer, sizeof buffer);
    uint32_t status = CONF_READER_ERR_INVALID;
    const char *text;
    if (argc != 3 || conf_reader_src_file_set(cr, argv[1], 2) != CONF_READER_OK ||
        conf_reader_fetch(cr, " ", argv[2], 0, 0) != CONF_READER_OK) {
        return 1;
    }
    text = conf_reader_column_get(cr, 1, &status);
    if (status != CONF_READER_OK) {
        return 1;
    }
    puts(text);
    return 0;
}
