#ifndef KARV_MENU_MENU_GO_H_
#define KARV_MENU_MENU_GO_H_

#include "app/job.h"

namespace karv {

/// The menu's calls out: the browser for the two paths, and Go.

/// Picks the source file with the browser at column 3, row 8; a choice
/// replaces the source path, leaving the browser without one keeps it.
void ChooseSourcePath();
/// Picks the target directory at column 3, row 10; the chosen path gets the
/// separator a file name needs after it.
void ChooseTargetPath();
/// Shown instead of taking a browser choice that does not fit the records.
extern const char kPathTooLongText[];

/// Go: clears the screen, checks the job's paths, runs the chosen command
/// (the engines on the job after PreparePaths) and waits at the
/// hit-any-key prompt. Engine failures end the process there.
void RunGo(const Job& job);

}  // namespace karv

#endif  // KARV_MENU_MENU_GO_H_
