#ifndef KARV_DIVIDE_PIECE_FILE_H_
#define KARV_DIVIDE_PIECE_FILE_H_

#include <cstdint>

#include "base/path_text.h"
#include "services/file_info.h"
#include "services/vodarn.h"

namespace karv {

/// How a piece takes its name. A name nothing has is created exclusively,
/// never through a symbolic link. A taken name (an older piece, or a link
/// put there) is written under a temporary name in the piece's folder,
/// ".karv-" and six letters or digits, made exclusively, and renamed over
/// the name once the piece is whole: a link at the name is replaced, never
/// followed, and the old file stays until then. An early end of the process
/// removes the temporary file.
struct PieceFile {
  const Vodarn* files;            ///< the job's files it was made through
  bool replacing;                 ///< the bytes go to work_path, renamed over the name at the end
  char work_path[kTextMax + 16];  ///< where the bytes go: the piece's name or the temporary one
};

/// The permission bits of a piece of a source with info: never more open
/// than the source (a secret's stay the owner's), the umask applying; the
/// owner can always read and replace them; no execute bit (pieces are data).
uint32_t PieceModeOf(const FileInfo& info);

/// Creates the piece `name` (a path) with the permission bits mode. With may_replace a taken name
/// is replaced as above; without, it is an error. The handle, or 0 with the system's error in
/// *error (80: the name is taken). seed picks the first temporary name tried; a name taken is
/// passed over.
Handle CreatePieceFile(const Vodarn& files, PieceFile* file, const char* name, bool may_replace,
                       uint32_t mode, uint32_t seed, int* error);
/// What NamePieceFile gives when the rename was done but the folder's entry
/// did not reach the medium.
constexpr int kNameNotFlushed = -1;
/// After the piece is written and closed: a replacing piece is renamed over
/// its name, and with flush (a removable drive) the folder's new entry is
/// sent to the medium. 0; the system's error of the rename (the temporary
/// file is then removed and the old one stays); or kNameNotFlushed.
int NamePieceFile(PieceFile* file, const char* name, bool flush);
/// After a failure, its handle closed: a temporary file goes. A piece
/// created under its own name stays.
void DropPieceFile(PieceFile* file);

}  // namespace karv

#endif  // KARV_DIVIDE_PIECE_FILE_H_
