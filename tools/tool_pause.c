/* tool_pause.c: a second's wait for a held signal, through sigtimedwait, which takes a signal
 * that came before the wait began as well as one that comes during it. */
#include "tool_pause.h"

#include <time.h>
#include <unistd.h>

void tool_pause_hold(sigset_t *ending) {
    sigemptyset(ending);
    sigaddset(ending, SIGINT);
    sigaddset(ending, SIGTERM);
    sigprocmask(SIG_BLOCK, ending, 0);
}

int tool_pause_second(const sigset_t *ending) {
    const struct timespec second = {1, 0};
    if (ending == 0) {
        sleep(1);
        return 0;
    }
    /* Another signal's handler cuts the wait short (EINTR): a short step, as sleep would take. */
    return sigtimedwait(ending, 0, &second) >= 0;
}
