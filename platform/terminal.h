#ifndef KARV_PLATFORM_TERMINAL_H_
#define KARV_PLATFORM_TERMINAL_H_

namespace karv {

/// Puts a terminal on stdin into raw mode (no echo, no line editing, keys
/// such as Ctrl-S passed through, signals kept) and arranges that it is
/// restored on a normal exit; the interrupt handlers (process_setup.h)
/// restore it on SIGINT, SIGTERM, SIGHUP and SIGQUIT. A stop (Ctrl-Z)
/// restores it too, and the run resumes in raw mode on fg.
/// Returns false when stdin is not a terminal.
bool EnableRawMode();
/// Restores the terminal as it was; safe to call more than once and from a
/// signal handler.
void RestoreTerminal();

}  // namespace karv

#endif  // KARV_PLATFORM_TERMINAL_H_
