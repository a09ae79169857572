/* list_rows: prints a row file's rows, or the row with a key in column 0, one a line. A C caller's
 * view of the library in one page: prepare a buffer, set the source, fetch, read columns. */
#include <conf_reader.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void print_row(conf_reader_t *cr, int columns) {
    int column;
    for (column = 0; column < columns; ++column) {
        uint32_t status;
        const char *text = conf_reader_column_get(cr, column, &status);
        printf("%s%s", column ? "\t" : "", text ? text : "?");
    }
    printf("\n");
}

/* Every row, or the first row whose column 0 is `key`; answers the status that ended the pass. */
static uint32_t print_rows(conf_reader_t *cr, int columns, const char *key) {
    uint32_t status;
    while ((status = conf_reader_fetch(cr, " \t", key, 0, 0)) == CONF_READER_OK) {
        print_row(cr, columns);
        if (key) {
            return status;
        }
    }
    return status;
}

int main(int argc, char **argv) {
    unsigned char buffer[4096]; /* any memory of the caller's, at any alignment */
    conf_reader_t *cr = conf_reader_prepare(buffer, sizeof buffer);
    const char *key = argc == 4 ? argv[3] : NULL;
    uint32_t status;

    if (argc < 3 || argc > 4 || atoi(argv[2]) < 1) {
        fprintf(stderr, "usage: list_rows FILE COLUMNS [KEY]\n");
        return 2;
    }
    status = conf_reader_src_file_set(cr, argv[1], atoi(argv[2]));
    if (status == CONF_READER_OK) {
        status = print_rows(cr, atoi(argv[2]), key);
    }
    if (status == CONF_READER_OK || (status == CONF_READER_ERR_NOT_FOUND && !key)) {
        return 0; /* without a key, "not found" is the end of the file */
    }
    if (conf_reader_status_is_system(status)) {
        fprintf(stderr, "list_rows: %s: %s\n", argv[1], strerror(conf_reader_status_errno(status)));
    } else {
        fprintf(stderr, "list_rows: %s: %s\n", argv[1], conf_reader_status_text(status));
    }
    return 1;
}
