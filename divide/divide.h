#ifndef KARV_DIVIDE_DIVIDE_H_
#define KARV_DIVIDE_DIVIDE_H_

namespace karv {

/// Divides the source of JobPaths into a piece set in the target path.
/// Returns 0 after a complete divide; every failure ends the process.
int DividePieces();

}  // namespace karv

#endif  // KARV_DIVIDE_DIVIDE_H_
