#ifndef KARV_PLATFORM_PROCESS_SETUP_H_
#define KARV_PLATFORM_PROCESS_SETUP_H_

namespace karv {

/// What the host process sets up before the program runs, and how it ends
/// when a signal ends it.

/// Keeps descriptors 0, 1 and 2 open (on /dev/null when they were closed),
/// so that no file ever gets one; ignores SIGPIPE and SIGXFSZ, so that a
/// closed output or a file-size limit fails a write instead of ending the run.
void SetUpProcess();
/// Whether descriptor 1 was closed when SetUpProcess found it (it stands on
/// /dev/null since, and data written there is lost).
bool StandardOutputWasClosed();
/// Whether the console wants UTF-8: the locale the environment names says
/// so (by its character set, or by its name where the machine lacks it).
/// The process's own character locale stays "C".
bool ConsoleWantsUtf8();
/// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the run with exit code 1 and
/// "karv: interrupted" on a line of its own, after the watched files gave
/// back their blocks set aside and the terminal is restored; a temporary
/// output not yet whole is removed, and an incomplete file left behind is
/// named on the line after (exit_files.h).
void InstallInterruptHandlers();
/// The process group of the --exec command running now (0: none). A signal
/// that ends the run is passed on to it first, and the run waits up to 5 s
/// for the group to end, then kills what is left of it (SIGKILL).
void SetCommandGroup(int group);
/// The handlers' lines go to standard error from now on: standard output
/// carries the run's data.
void SayEarlyEndOnStandardError();
/// What the handlers write before the incomplete file's line: attributes
/// reset and the cursor shown, then "karv: interrupted" on a line of its own
/// cleared of what stood there; over the menu or the browser (full_screen)
/// from the top left of a cleared screen, so nothing of theirs is left
/// around it. Everything below the last line is cleared after it (kEraseBelow).
/// Where the lines go is not a terminal: "\nkarv: interrupted\n" alone, and
/// nothing cleared.
const char* InterruptedText(bool full_screen, bool terminal);

}  // namespace karv

#endif  // KARV_PLATFORM_PROCESS_SETUP_H_
