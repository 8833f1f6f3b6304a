#ifndef KARV_WQ4_MAKE_DIRECTORY_H_
#define KARV_WQ4_MAKE_DIRECTORY_H_

namespace karv {

/// The make-directory box over the panel at column x, row y: reads one line
/// (at most 79 characters) and makes a directory of that path, as typed; a
/// bare name lands in the current directory. A refusal shows the
/// "Wrong string" error box. Returns 0 when made, -1 when not.
int MakeDirectoryDialog(int x, int y);

}  // namespace karv

#endif  // KARV_WQ4_MAKE_DIRECTORY_H_
