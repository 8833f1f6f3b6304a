#ifndef KARV_COMBINE_SAFE_OUTPUT_H_
#define KARV_COMBINE_SAFE_OUTPUT_H_

#include <cstddef>

#include "base/path_text.h"
#include "combine/output_verify.h"
#include "services/file_info.h"
#include "services/temporary_name.h"
#include "services/vodarn.h"

namespace karv {

/// The file a combine writes. Until it is whole and checked it never stands
/// under its final name: it is written under a temporary name in the same
/// folder, ".karv-" and six letters or digits (hidden, never a piece's name,
/// made exclusively, so nothing planted at a name is ever written through),
/// and renamed to its final name only once it is whole and, on a removable
/// drive, on its medium. The temporary names tried follow from the output's
/// file name, so a later run finds those of the same output. Replacing an
/// old file ("Overwrite"), the old file stays exactly as it was until the
/// rename, and every failure, exit or signal removes the temporary file. A
/// new output that a failure, exit or signal leaves short is kept as
/// NAME.karv-partial, named in the run's last line.
struct SafeOutput {
  Handle handle;                     ///< open for writing; 0 when none
  bool replacing;                    ///< an old file waits to be replaced
  bool flush;                        ///< removable drive: on the medium before it counts
  bool named;                        ///< renamed to its final name: nothing temporary is left
  bool resumed;                      ///< an earlier run's incomplete file, gone on with: kept short
  char work_path[kTextMax + 16];     ///< where the bytes go: the temporary name
  char partial_path[kTextMax + 16];  ///< where a new output left short is kept
};

/// Makes the output for path (its final name) under a temporary name;
/// replacing: an old file of that name stays until FinishOutput. 0, or the
/// DOS error of why it cannot be made (a folder of that name is "access
/// denied"), for the caller's "Cannot create" line. mode, when not -1, is the
/// new file's permission bits (the umask applies), for a file that stands
/// for one whose bits it keeps.
int OpenOutput(const Vodarn& files, SafeOutput* out, const char* path, bool replacing,
               int mode = -1);
/// Takes the incomplete file an earlier combine of path left at incomplete,
/// open in place (handle: its start, nothing cut), as the output: cut back
/// to its first keep bytes and positioned there, then handled as OpenOutput's
/// file but for one thing: a failure keeps it short as NAME.karv-partial
/// even when an old file waits to be replaced, for the bytes it held were
/// there before this run. 0, or -1 when it cannot be cut (the handle is
/// closed, the file left).
int AdoptOutput(const Vodarn& files, SafeOutput* out, const char* path, const char* incomplete,
                Handle handle, bool replacing, uint64_t keep);
/// After the last byte: flush (removable), name check and close, then the
/// identity restored (attributes, date, time; their own lines on failure),
/// on a removable drive the whole file flushed again with its identity, the
/// rename to the final name, and the folder flushed (removable). False after
/// its failure line, which starts below the last piece's line; the handle
/// is closed either way. With a check that is on, the closed file is read
/// back first (OutputReadsBack); one that reads back wrong never gets its
/// final name: "Failure on verifying combined file. '<path>'", and it is
/// kept as NAME.karv-partial by DropOutput, replacing too (the old file
/// stays as it was).
bool FinishOutput(const Vodarn& files, SafeOutput* out, const char* path, const FileInfo& info,
                  const OutputCheck* check = nullptr);
/// On any failure, after the handle is closed: a temporary file of a
/// replacement goes; a new output goes when delete_output is set and is
/// kept as NAME.karv-partial (named last) otherwise.
void DropOutput(const Vodarn& files, SafeOutput* out, const char* path, bool delete_output);
/// The names an earlier combine of path may have left its output under:
/// NAME.karv-partial (0), then the temporary names its runs take (1 on), where
/// an output cut short by a kill stays.
constexpr int kLeftoverNames = kTemporaryNameTries + 1;
void LeftoverName(const char* path, int i, char* out, size_t size);
/// Prints one line naming what earlier combines of path left in its folder
/// (its NAME.karv-partial and the temporary names its runs take); nothing
/// when none is there. Removes nothing.
void SayLeftovers(const char* path);
/// True when piece names the output: its path as text, or the same file on
/// disk as the output's final or temporary name.
bool PieceIsOutput(const Vodarn& files, const char* piece, const char* path, const char* work_path);

}  // namespace karv

#endif  // KARV_COMBINE_SAFE_OUTPUT_H_
