/* tool_pause.h: the tool's one-second waits, which SIGINT and SIGTERM end at once while a watch
 * holds them. */
#ifndef TOOL_PAUSE_H
#define TOOL_PAUSE_H

#include <signal.h>

/* Blocks SIGINT and SIGTERM, so that each waits, pending, until a pause takes it, and fills
 * `ending` with them. Their default action would end the tool without its last words. */
void tool_pause_hold(sigset_t *ending);

/* Waits one second. With `ending` from tool_pause_hold, answers 1 at once, the signal taken, when
 * one of them is pending or arrives; else 0 once the second is over. With null it sleeps, and a
 * signal does what its disposition says. */
int tool_pause_second(const sigset_t *ending);

#endif
