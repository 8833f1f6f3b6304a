#ifndef KARV_COMBINE_COMBINE_H_
#define KARV_COMBINE_COMBINE_H_

namespace karv {

/// Rebuilds the file from the piece set whose first piece JobPaths names,
/// in the target path. Returns 0 after a complete combine; every failure
/// ends the process (3 for a piece of another set).
int CombinePieces();

}  // namespace karv

#endif  // KARV_COMBINE_COMBINE_H_
