#ifndef KARV_COMBINE_OUTPUT_NAME_H_
#define KARV_COMBINE_OUTPUT_NAME_H_

#include <cstddef>

#include "app/run_settings.h"
#include "services/vodarn.h"

namespace karv {

/// Bytes of path up to and with its last separator ("\\" or "/"), else its
/// drive ("B:"): its folder as written, 0 for a bare name.
size_t FolderLength(const char* path);

/// "Change filename": gives the name part of path (after FolderLength) the
/// extension ".$$$", replacing everything from the name's first
/// dot; a dot that begins the name does not count, as in the base name.
/// The folder part is never changed. path holds kTextMax + 1 bytes; a result
/// too long to hold is refused with its line and false, path unchanged.
bool ChangeOutputName(char* path);

/// True when path is the same file on disk as a piece of the set being
/// combined: any existing name source directory + base name + ".001" to
/// ".999" of paths, or a recovery piece ".R01" to ".R99".
bool IsPieceOfSet(const Vodarn& files, const JobPaths& paths, const char* path);

}  // namespace karv

#endif  // KARV_COMBINE_OUTPUT_NAME_H_
