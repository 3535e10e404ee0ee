// What Linux's console and signal files share (nothing outside linux/ includes it): the
// terminal's settings to give back when a signal ends a run that holds it raw.
#ifndef KAMBIO_LINUX_TERMINAL_H
#define KAMBIO_LINUX_TERMINAL_H

struct termios;
// The terminal's settings as they were before raw input (none: it is not raw); the
// handlers of the signals are installed the first time this or a pending file is noted.
void GuardTerminal(const struct termios* saved);

#endif
