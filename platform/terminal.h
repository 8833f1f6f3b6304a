#ifndef KARV_PLATFORM_TERMINAL_H_
#define KARV_PLATFORM_TERMINAL_H_

namespace karv {

/// Puts a terminal on stdin into raw mode (no echo, no line editing, keys
/// such as Ctrl-S passed through, signals kept) and arranges that it is
/// restored on a normal exit; the interrupt handlers (process_setup.h)
/// restore it on SIGINT, SIGTERM, SIGHUP and SIGQUIT. A stop (Ctrl-Z)
/// restores it too, and the run resumes in raw mode on fg.
/// Returns false when stdin is not a terminal. fd: the terminal the keys
/// come from when it is not stdin (/dev/tty); one terminal is raw at a time.
bool EnableRawMode(int fd = 0);
/// Restores the terminal as it was; safe to call more than once and from a
/// signal handler.
void RestoreTerminal();

/// For a program that shares the terminal while it runs: LeaveRawMode
/// restores the terminal as it was and tells whether it was in raw mode;
/// ReturnToRawMode puts raw mode back after it. A stop in between leaves
/// the terminal alone.
bool LeaveRawMode();
void ReturnToRawMode();

/// A change of the window's size (SIGWINCH) or a resume after a stop
/// (SIGCONT) may have cost the terminal what it showed. WatchScreenChanges
/// notes each in a pipe (the signal handlers only write one byte to it),
/// so that a key read can wait on stdin and on ScreenChangeFd at once.
void WatchScreenChanges();
/// The pipe's end to poll for changes; -1 when nothing is watched.
int ScreenChangeFd();
/// Whether a change came since the last call; empties the pipe.
bool TakeScreenChange();
/// The terminal's size on stdout; false when stdout is no terminal or it
/// reports no size.
bool TerminalSize(int* columns, int* rows);

}  // namespace karv

#endif  // KARV_PLATFORM_TERMINAL_H_
