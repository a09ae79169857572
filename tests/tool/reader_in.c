/* reader_in.c: one pass over a row file in a reader of exactly the bytes given, to hold --check's
 * buffer figure to what a caller's buffer of that size does.
 * Usage: reader_in FILE COLUMNS SEPARATORS SIZE; prints the status word in hex and the line word.
 */
#include <conf_reader.h>

#include <stdio.h>
#include <stdlib.h>

static int row_pass(void *context, conf_reader_t *cr, const char *const *columns) {
    (void)context;
    (void)cr;
    (void)columns;
    return 0;
}

int main(int argc, char **argv) {
    uint32_t status = CONF_READER_ERR_INVALID;
    uint32_t size = 0;
    unsigned char *buffer = 0;
    conf_reader_t *cr = 0;
    if (argc != 5) {
        fputs("usage: reader_in FILE COLUMNS SEPARATORS SIZE\n", stderr);
        return 2;
    }
    size = (uint32_t)strtoul(argv[4], 0, 10);
    buffer = malloc(size); /* exactly: a sanitizer build sees any byte used beyond it */
    cr = conf_reader_prepare(buffer, size);
    if (cr != 0) {
        status = conf_reader_src_file_set(cr, argv[1], (int32_t)strtol(argv[2], 0, 10));
    }
    if (status == CONF_READER_OK) {
        status = conf_reader_pass(cr, argv[3], 0, row_pass, 0);
    }
    fflush(stdout); /* after the library's own lines */
    printf("%08X %u\n", (unsigned)status, (unsigned)conf_reader_line_get(cr));
    free(buffer);
    return 0;
}
