#ifndef KARV_APP_RECOVERY_PIECE_NAME_H_
#define KARV_APP_RECOVERY_PIECE_NAME_H_

#include <cstddef>

#include "app/command_line.h"
#include "app/piece_names.h"
#include "app/run_settings.h"

namespace karv {

/// Recovery pieces are named as the data pieces are (the same folder and
/// base, whatever the naming), with the suffix of their index across the
/// groups: R01 to R99, then S00 and on (RecoveryPieceSuffix).

/// The name of recovery piece index number (1 to 693) into out (size bytes);
/// returns the length (may exceed size - 1).
int RecoveryPieceNameOf(const JobPaths& paths, PieceFolder side, int number, char* out,
                        size_t size);

/// The recovery piece index a path's name gives (BASE.R01 to BASE.X93,
/// either case), or 0 when it is no recovery piece's name.
int RecoveryNumberOfName(const char* path);

}  // namespace karv

#endif  // KARV_APP_RECOVERY_PIECE_NAME_H_
