/* tool_capture.c: descriptor 1 becomes a pipe that holds the library's diagnostics until read. */
#include "tool_capture.h"

#include <fcntl.h>
#include <unistd.h>

static int nonblocking(int fd) {
    /* Adds to the flags already set, since F_SETFL replaces them all. */
    const int flags = fcntl(fd, F_GETFL);
    return flags < 0 ? -1 : fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

FILE *tool_capture_start(struct tool_capture *capture) {
    int ends[2];
    FILE *out = 0;
    /* The copy gets descriptor 3 or higher, so it cannot land on a standard stream that happens to
       be closed. */
    const int own = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    tool_capture_clear(capture);
    capture->pipe_read = -1;
    if (own < 0) {
        return 0;
    }
    if (pipe(ends) != 0) {
        close(own);
        return 0;
    }
    /* O_NONBLOCK belongs to the open pipe end, so descriptor 1 shares it after dup2. */
    if (nonblocking(ends[0]) != 0 || nonblocking(ends[1]) != 0 ||
        fcntl(ends[0], F_SETFD, FD_CLOEXEC) != 0 || dup2(ends[1], STDOUT_FILENO) < 0 ||
        (out = fdopen(own, "w")) == 0) {
        close(ends[0]);
        close(ends[1]);
        close(own);
        return 0;
    }
    close(ends[1]);
    capture->pipe_read = ends[0];
    return out;
}

void tool_capture_collect(struct tool_capture *capture) {
    char chunk[256];
    ssize_t got = 0;
    fflush(stdout); /* the library prints through stdio: its lines wait in stdout's buffer */
    clearerr(stdout);
    /* Descriptor 1 keeps the write end open, so an emptied pipe ends the loop with -1 (EAGAIN),
       not end of file. */
    while ((got = read(capture->pipe_read, chunk, sizeof chunk)) > 0) {
        /* Keeps at most 511 bytes, leaving room for the terminator; the rest is still read, so the
           pipe empties. */
        for (size_t i = 0; i < (size_t)got && capture->length + 1 < sizeof capture->text; ++i) {
            capture->text[capture->length++] = chunk[i];
        }
    }
    capture->text[capture->length] = '\0';
}

void tool_capture_clear(struct tool_capture *capture) {
    capture->length = 0;
    capture->text[0] = '\0';
}
