/* list_rows: prints a row file's rows, or the row with a key in column 0, one a line. A C caller's
 * view of the library in one page: size and prepare a buffer, set the source, then read every row
 * in one pass, or one row by key. */
#include <conf_reader.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Prints one row's texts, split by a tab; `columns` ends with a null pointer. The pass calls it
 * for each row while the reader holds it, with the stream it was given. */
static int print_row(void *out, conf_reader_t *cr, const char *const *columns) {
    int column;
    (void)cr;
    for (column = 0; columns[column] != NULL; ++column) {
        fprintf(out, "%s%s", column ? "\t" : "", columns[column]);
    }
    fprintf(out, "\n");
    return 0; /* go on; anything else stops the pass at this row */
}

/* The first row whose column 0 is `key`: a keyed fetch, then its columns, each checked against
 * the file, printed once they are all there. */
static uint32_t print_keyed(conf_reader_t *cr, const char *key) {
    const char *columns[CONF_READER_COLUMNS_MAX + 1] = {NULL};
    uint32_t status = conf_reader_fetch(cr, " \t", key, 0, 0);
    uint32_t column;
    for (column = 0; status == CONF_READER_OK && column < conf_reader_column_count_get(cr);
         ++column) {
        columns[column] = conf_reader_column_get(cr, (int32_t)column, &status);
    }
    if (status == CONF_READER_OK) {
        print_row(stdout, cr, columns);
    }
    return status;
}

int main(int argc, char **argv) {
    const char *key = argc == 4 ? argv[3] : NULL;
    const int columns = argc >= 3 ? atoi(argv[2]) : 0;
    unsigned char *buffer;
    conf_reader_t *cr;
    uint32_t size;
    uint32_t status;

    if (argc < 3 || argc > 4 || columns < 1 || columns > CONF_READER_COLUMNS_MAX) {
        fprintf(stderr, "usage: list_rows FILE COLUMNS [KEY]\n");
        return 2;
    }
    /* Room for the path and any row of the file, as the library's string table counts it: a
     * longer line is read in pieces of CONF_READER_LINE_MAX - 1 bytes. */
    size = conf_reader_size_for(argv[1], columns, CONF_READER_LINE_MAX - 1);
    buffer = malloc(size); /* any memory of the caller's, at any alignment */
    cr = conf_reader_prepare(buffer, size);
    status = conf_reader_src_file_set(cr, argv[1], columns);
    if (status == CONF_READER_OK && key == NULL) {
        /* Every row in one open and one read of the file. */
        status = conf_reader_pass(cr, " \t", 0, print_row, stdout);
    } else if (status == CONF_READER_OK) {
        status = print_keyed(cr, key);
    }

    if (status == CONF_READER_ERR_FORMAT || status == CONF_READER_ERR_NO_SPACE) {
        fprintf(stderr, "list_rows: %s:%u: %s\n", argv[1], (unsigned)conf_reader_line_get(cr),
                conf_reader_status_text(status));
    } else if (conf_reader_status_is_system(status)) {
        fprintf(stderr, "list_rows: %s: %s\n", argv[1], strerror(conf_reader_status_errno(status)));
    } else if (status != CONF_READER_OK && (status != CONF_READER_ERR_NOT_FOUND || key != NULL)) {
        fprintf(stderr, "list_rows: %s: %s\n", argv[1], conf_reader_status_text(status));
    }
    free(buffer);
    /* Without a key, "not found" is the end of the file: every row was printed. */
    return status == CONF_READER_OK || (status == CONF_READER_ERR_NOT_FOUND && key == NULL) ? 0 : 1;
}
