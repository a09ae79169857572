/* tool_check.c: the library's verdict and the tool's own look at line lengths, of one version of
 * the file. */
#include "tool_check.h"

#include <conf_reader.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tool_name.h"
#include "tool_pieces.h"

/* How often a check begins again before a file that keeps changing is given up on. */
enum { CHECK_ATTEMPTS = 5 };

static int row_count(void *context, conf_reader_t *cr, const char *const *columns) {
    (void)cr;
    (void)columns;
    ++*(size_t *)context;
    return 0;
}

static int row_stop(void *context, conf_reader_t *cr, const char *const *columns) {
    (void)context;
    (void)cr;
    (void)columns;
    return 1;
}

/* The tool's own descriptor on the file, when it is a regular one, and its status then; else -1,
 * with errno ENOENT when nothing is there. Opening never blocks, whatever the path names. */
static int own_open(const char *path, struct stat *taken) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (fstat(fd, taken) != 0 || !S_ISREG(taken->st_mode)) {
        close(fd);
        errno = 0;
        return -1;
    }
    return fd;
}

/* Whether the path still names the file opened, unchanged: then the pass between read it too. */
static int unchanged(const char *path, const struct stat *before) {
    struct stat now;
    return stat(path, &now) == 0 && now.st_dev == before->st_dev && now.st_ino == before->st_ino &&
           now.st_size == before->st_size && now.st_mtim.tv_sec == before->st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == before->st_mtim.tv_nsec &&
           now.st_ctim.tv_sec == before->st_ctim.tv_sec &&
           now.st_ctim.tv_nsec == before->st_ctim.tv_nsec;
}

/* A file waited for with -w: the library waits, and stops at the first row it reads. */
static void file_wait(struct tool_source *source, int32_t retries) {
    conf_reader_rewind(source->reader);
    conf_reader_pass(source->reader, source->options->separators, retries, row_stop, 0);
    tool_capture_collect(source->capture);
}

struct check_result {
    uint32_t status;
    uint32_t line;
    size_t rows;
    int fd; /* the tool's own descriptor on the file read, or -1 */
};

/* One attempt; answers 0, or -1 when the file was replaced or changed during it. */
static int check_attempt(struct tool_source *source, int32_t *retries,
                         struct check_result *result) {
    const char *path = source->options->file;
    struct stat before;
    result->fd = own_open(path, &before);
    if (result->fd < 0 && errno == ENOENT && *retries > 0) {
        file_wait(source, *retries);
        *retries = 0;
        result->fd = own_open(path, &before);
    }
    result->rows = 0;
    tool_capture_clear(source->capture);
    conf_reader_rewind(source->reader);
    result->status = conf_reader_pass(source->reader, source->options->separators, *retries,
                                      row_count, &result->rows);
    *retries = 0;
    tool_capture_collect(source->capture);
    result->line = conf_reader_line_get(source->reader);
    if (result->fd >= 0 && !unchanged(path, &before)) {
        close(result->fd);
        return -1;
    }
    return 0;
}

static void piece_warn(const void *context, uint32_t line, uint64_t length, uint64_t pieces) {
    const struct tool_options *options = context;
    tool_report_pieces(options->file, line, length, pieces);
}

enum tool_exit tool_check(struct tool_source *source, FILE *out) {
    const struct tool_options *options = source->options;
    int32_t retries = options->wait_seconds;
    struct check_result result;
    int attempt = 0;
    while (check_attempt(source, &retries, &result) != 0) {
        if (++attempt == CHECK_ATTEMPTS) {
            return tool_report_status(options, CONF_READER_ERR_STALE, 0, source->capture);
        }
    }
    if (result.fd >= 0) {
        const int failed =
            result.status == CONF_READER_ERR_FORMAT || result.status == CONF_READER_ERR_NO_SPACE;
        const int error =
            tool_pieces_scan(result.fd, failed ? result.line : UINT64_MAX, piece_warn, options);
        close(result.fd);
        if (error != 0) { /* a verdict without every warning would claim more than was checked */
            return tool_report_status(options, CONF_READER_ERR_SYSTEM + ((uint32_t)error & 0xFFF),
                                      0, source->capture);
        }
    }
    if (result.status != CONF_READER_ERR_NOT_FOUND || result.rows == 0) {
        return tool_report_status(options, result.status, result.line, source->capture);
    }
    tool_name_write(out, options->file);
    fprintf(out, ": well formed, %zu row%s\n", result.rows, result.rows == 1 ? "" : "s");
    return TOOL_EXIT_ROWS;
}
