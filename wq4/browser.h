#ifndef KARV_WQ4_BROWSER_H_
#define KARV_WQ4_BROWSER_H_

#include <cstdint>

#include "wq4/wq4.h"

namespace karv {

/// How one browser pass ended: a result, another pass, a quit, the
/// browser's own failure (after its box), or drives that could not be asked
/// (after their line).
enum class PassOutcome { Selected, Again, Cancelled, Failed, DrivesFailed };

/// One pass of the browser at column x, row y: reads and sorts the current
/// directory's list, draws the frame and title, runs the key loop and acts
/// on the choice (changing drive or directory for Again, showing a box for a
/// choice the mode does not allow). For Selected, result (kBrowserResultBytes)
/// holds a DOS-form path, "X:" for a drive, or a bare name in keep-place mode.
PassOutcome RunBrowserPass(int x, int y, uint16_t mode, char* result);

/// The current directory as shown on the top border after "Now directry    =":
/// whole when it ends before the page indicator (26 columns, fewer where
/// column 80 comes first), else "..." and its tail (see FitTail).
/// out holds kBrowserResultBytes.
void ShownDirectory(const char* dir, int x, char* out);

}  // namespace karv

#endif  // KARV_WQ4_BROWSER_H_
