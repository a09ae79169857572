/* list_rows: prints a row file's rows, or the row with a key, and with -f prints them again
 * whenever the file changes. A caller's view of the whole library in one page. */
#define _POSIX_C_SOURCE 200809L

#include <conf_reader.h>

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { READER_SIZE = 4096 };

static volatile sig_atomic_t stopping = 0;

static void on_signal(int signo) {
    (void)signo;
    stopping = 1;
}

static void print_row(conf_reader_t *cr, int columns) {
    int column;
    for (column = 0; column < columns; ++column) {
        uint32_t status;
        const char *text = conf_reader_column_get(cr, column, &status);
        printf("%s%s", column ? "\t" : "", text ? text : "?");
    }
    printf("\n");
}

/* Prints every row (or the row with `key` in column 0); answers the last status. */
static uint32_t print_rows(conf_reader_t *cr, int columns, const char *key) {
    uint32_t status;
    if (key) {
        status = conf_reader_fetch(cr, " \t", key, 0, 0);
        if (status == CONF_READER_OK) {
            print_row(cr, columns);
        }
        return status;
    }
    conf_reader_rewind(cr);
    while ((status = conf_reader_fetch(cr, " \t", NULL, 0, 0)) == CONF_READER_OK) {
        print_row(cr, columns);
    }
    /* End of file: fetch the first row again, so that a change to the file can be noticed. */
    return status == CONF_READER_ERR_NOT_FOUND ? conf_reader_fetch(cr, " \t", NULL, 0, 0) : status;
}

static int report(const char *file, uint32_t status) {
    if ((status & UINT32_C(0xFFFF0000)) == CONF_READER_ERR_SYSTEM) {
        fprintf(stderr, "list_rows: %s: %s\n", file, strerror((int)(status & 0xFFF)));
    } else if (status == CONF_READER_ERR_NOT_FOUND) {
        fprintf(stderr, "list_rows: %s: no such row\n", file);
    } else {
        fprintf(stderr, "list_rows: %s: status 0x%08lX\n", file, (unsigned long)status);
    }
    return 1;
}

int main(int argc, char **argv) {
    unsigned char buffer[READER_SIZE];
    conf_reader_t *cr = conf_reader_prepare(buffer, sizeof buffer);
    int follow = argc > 1 && strcmp(argv[1], "-f") == 0;
    uint32_t status;
    int columns;

    if (argc - follow < 3 || argc - follow > 4) {
        fprintf(stderr, "usage: list_rows [-f] FILE COLUMNS [KEY]\n");
        return 2;
    }
    argv += follow;
    columns = atoi(argv[2]);
    if (conf_reader_src_file_set(cr, argv[1], columns) != CONF_READER_OK) {
        fprintf(stderr, "list_rows: %s: cannot set up a reader\n", argv[1]);
        return 2;
    }
    status = print_rows(cr, columns, argv[3]);
    if (status != CONF_READER_OK && (!follow || status != CONF_READER_ERR_NOT_FOUND)) {
        return report(argv[1], status);
    }
    fflush(stdout);
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    while (follow && !stopping) {
        sleep(1);
        /* A column access notices a changed file and drops the row it held. */
        conf_reader_column_get(cr, 0, &status);
        if (status == CONF_READER_ERR_STALE) {
            printf("--\n");
            print_rows(cr, columns, argv[3]);
            fflush(stdout);
        }
    }
    return 0;
}
