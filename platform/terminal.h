#ifndef KARV_PLATFORM_TERMINAL_H_
#define KARV_PLATFORM_TERMINAL_H_

namespace karv {

/// Puts a terminal on stdin into raw mode (no echo, no line editing, keys
/// such as Ctrl-S passed through, signals kept) and arranges that it is
/// restored on every way out: normal exit and SIGINT, SIGTERM, SIGHUP, SIGQUIT;
/// a stop (Ctrl-Z) restores it too, and the run resumes in raw mode on fg.
/// Returns false when stdin is not a terminal.
bool EnableRawMode();
/// Restores the terminal as it was; safe to call more than once and from a
/// signal handler.
void RestoreTerminal();

/// A file whose blocks are set aside past its end: a signal or an exit that
/// ends the process first truncates it to its size, so an interrupted run
/// leaves it as a failed one does. Up to four files at a time; Unwatch forgets one.
void WatchReservedFile(int fd);
void UnwatchReservedFile(int fd);
/// Truncates every watched file to its size (any way out of the process).
void ReleaseWatchedFiles();

}  // namespace karv

#endif  // KARV_PLATFORM_TERMINAL_H_
