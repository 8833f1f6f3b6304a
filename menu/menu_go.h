#ifndef KARV_MENU_MENU_GO_H_
#define KARV_MENU_MENU_GO_H_

#include "app/job.h"
#include "menu/menu_mode.h"

namespace karv {

/// The menu's calls out: the browser for the two paths, and Go.

/// Picks the source file with the browser at column 3, row 8, in the menu's
/// sort orders; a choice replaces the job's source path, leaving the browser
/// without one keeps it. 0, or the exit code of the browser's failure.
int ChooseSourcePath(const MenuJob& menu);
/// Picks the target directory at column 3, row 10; the chosen path gets the
/// separator a file name needs after it. 0, or as for the source.
int ChooseTargetPath(const MenuJob& menu);
/// Shown instead of taking a browser choice that does not fit the records.
extern const char kPathTooLongText[];

/// Go: clears the screen, checks the job's paths, runs the chosen command
/// (the engines on the job after PreparePaths) and waits at the
/// hit-any-key prompt; returns 0 to go back to the menu. A failed run ends
/// menu mode instead, before the prompt: returns its exit code, as from the
/// command line.
int RunGo(const Job& job);

}  // namespace karv

#endif  // KARV_MENU_MENU_GO_H_
