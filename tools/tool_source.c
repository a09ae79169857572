/* tool_source.c: the tool's reader, sized for any row a line can give, and the tool's own
 * descriptor on the version of the file a round reads, or the stream read in its place. */
#include "tool_source.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "tool_pause.h"

/* Room for the header, the path and a table of COLUMNS + 1 entries holding any row that a line of
 * CONF_READER_LINE_MAX - 1 characters can give, with a wide margin for the table's own words. */
static uint64_t buffer_size(const struct tool_options *options) {
    return CONF_READER_HDR_SIZE + (uint64_t)strlen(options->file) + 1 +
           64 * ((uint64_t)options->columns + 1) + 4 * (uint64_t)CONF_READER_LINE_MAX;
}

/* The kinds of file the library reads from their top: the others are streams. */
static int reads_as_file(const struct stat *file) {
    return !S_ISFIFO(file->st_mode) && !S_ISSOCK(file->st_mode) &&
           !(S_ISCHR(file->st_mode) && file->st_rdev != makedev(1, 3)); /* /dev/null */
}

int tool_source_is_stream(const char *file) {
    struct stat found;
    return strcmp(file, "-") == 0 || (stat(file, &found) == 0 && !reads_as_file(&found));
}

/* A socket by name is read as its server writes to the connection. */
static int socket_connect(const char *path) {
    struct sockaddr_un address = {.sun_family = AF_UNIX};
    const size_t length = strlen(path);
    if (length >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(address.sun_path, path, length + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, (const struct sockaddr *)&address, sizeof address) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

/* Opens the stream FILE names: standard input for "-", else the path itself, blocking, so that a
 * FIFO waits for its writer and a terminal for its lines. Answers 0, or the errno. */
static int stream_open(struct tool_source *source) {
    const char *file = source->options->file;
    int fd = STDIN_FILENO;
    if (strcmp(file, "-") != 0) {
        struct stat found;
        if (stat(file, &found) == 0 && S_ISSOCK(found.st_mode)) {
            fd = socket_connect(file);
        } else {
            do {
                fd = open(file, O_RDONLY | O_NOCTTY | O_CLOEXEC);
            } while (fd < 0 && errno == EINTR);
        }
        if (fd < 0) {
            return errno;
        }
        source->stream_owned = 1;
    }
    source->stream = fd;
    return 0;
}

uint32_t tool_source_open(struct tool_source *source, const struct tool_options *options,
                          struct tool_capture *capture) {
    const uint64_t size = buffer_size(options);
    void *buffer = size <= UINT32_MAX ? malloc((size_t)size) : 0;
    source->options = options;
    source->capture = capture;
    source->size = (uint32_t)size;
    source->fd = -1;
    source->stream = -1;
    source->stream_owned = 0;
    source->reader = conf_reader_prepare(buffer, source->size);
    if (source->reader == 0) {
        free(buffer);
        return CONF_READER_ERR_SYSTEM + ENOMEM;
    }
    uint32_t status = conf_reader_src_file_set(source->reader, options->file, options->columns);
    if (status == CONF_READER_OK && options->stream) {
        const int error = stream_open(source);
        status = error != 0 ? CONF_READER_ERR_SYSTEM + ((uint32_t)error & 0xFFF) : CONF_READER_OK;
    }
    if (status != CONF_READER_OK) {
        tool_source_close(source);
    }
    return status;
}

void tool_source_close(struct tool_source *source) {
    tool_source_drop(source);
    if (source->stream_owned) {
        close(source->stream);
    }
    source->stream = -1;
    source->stream_owned = 0;
    free(source->reader);
    source->reader = 0;
}

int tool_source_wait(const struct tool_source *source, int32_t seconds, const sigset_t *ending) {
    struct stat found;
    int32_t waited = 0;
    while (source->stream < 0 && waited < seconds && stat(source->options->file, &found) != 0 &&
           errno == ENOENT) {
        if (tool_pause_second(ending)) {
            return -1;
        }
        ++waited;
    }
    return 0;
}

void tool_source_take(struct tool_source *source) {
    tool_source_drop(source);
    if (source->stream >= 0) {
        return;
    }
    /* Opening never blocks and never takes a terminal, whatever the path names. */
    const int fd = open(source->options->file, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (fstat(fd, &source->taken) != 0 || !S_ISREG(source->taken.st_mode)) {
        close(fd);
        return;
    }
    source->fd = fd;
}

int tool_source_same(const struct tool_source *source) {
    const struct stat *before = &source->taken;
    struct stat now;
    return source->fd >= 0 && stat(source->options->file, &now) == 0 &&
           now.st_dev == before->st_dev && now.st_ino == before->st_ino &&
           now.st_size == before->st_size && now.st_mtim.tv_sec == before->st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == before->st_mtim.tv_nsec &&
           now.st_ctim.tv_sec == before->st_ctim.tv_sec &&
           now.st_ctim.tv_nsec == before->st_ctim.tv_nsec;
}

uint32_t tool_source_pass(struct tool_source *source, conf_reader_row_fn on_row, void *context) {
    const char *separators = source->options->separators;
    conf_reader_rewind(source->reader);
    const uint32_t status =
        source->stream >= 0
            ? conf_reader_pass_fd(source->reader, source->stream, separators, on_row, context)
            : conf_reader_pass(source->reader, separators, 0, on_row, context);
    tool_capture_collect(source->capture);
    return status;
}

struct key_wanted {
    const char *key; /* null: any row */
    int32_t key_column;
};

/* Stops the pass at the row a keyed fetch would answer. */
static int key_match(void *context, conf_reader_t *cr, const char *const *columns) {
    const struct key_wanted *wanted = context;
    (void)cr;
    return wanted->key == 0 || strcmp(columns[wanted->key_column], wanted->key) == 0;
}

uint32_t tool_source_fetch(struct tool_source *source, const char *key, int32_t key_column) {
    struct key_wanted wanted = {key, key_column};
    if (source->stream >= 0) {
        return tool_source_pass(source, key_match, &wanted);
    }
    conf_reader_rewind(source->reader);
    const uint32_t status =
        conf_reader_fetch(source->reader, source->options->separators, key, key_column, 0);
    tool_capture_collect(source->capture);
    return status;
}

int tool_source_scan(struct tool_source *source, struct tool_lines *lines) {
    return tool_lines_scan(source->fd, lines);
}

enum tool_look tool_source_look(struct tool_source *source, uint32_t line) {
    struct tool_lines lines = {.separators = source->options->separators, .last_line = line};
    if (!tool_source_same(source) || tool_source_scan(source, &lines) != 0) {
        return TOOL_LOOK_NONE;
    }
    return lines.look;
}

void tool_source_drop(struct tool_source *source) {
    if (source->fd >= 0) {
        close(source->fd);
        source->fd = -1;
    }
}
