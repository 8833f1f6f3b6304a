#ifndef KARV_COMBINE_SAFE_OUTPUT_H_
#define KARV_COMBINE_SAFE_OUTPUT_H_

#include "base/path_text.h"
#include "services/file_info.h"
#include "services/vodarn.h"

namespace karv {

/// The file a combine writes. A new output is written under its own name;
/// a failure leaves it partly written where it is, named in the run's last
/// line. An output that replaces an old file ("Overwrite") is written under
/// a temporary name in the same folder, ".karv-" and six letters or digits
/// (hidden, never a piece's name, made exclusively so it is unique), and
/// renamed over the old file only once it is whole and, on a removable
/// drive, on its medium: until then the old file stays exactly as it was,
/// and every failure, exit or signal removes the temporary file.
struct SafeOutput {
  Handle handle;                  ///< open for writing; 0 when none
  bool replacing;                 ///< an old file waits to be replaced
  bool flush;                     ///< removable drive: on the medium before it counts
  char work_path[kTextMax + 16];  ///< where the bytes go: the output or the temporary name
};

/// Makes the output for path (its final name); replacing: an old file of
/// that name stays until FinishOutput. False when it cannot be made (a
/// folder of that name, a name that cannot be created). seed picks the
/// first temporary name tried (the run's clock); a name taken is passed over.
bool OpenOutput(SafeOutput* out, const char* path, bool replacing, uint32_t seed);
/// After the last byte: flush (removable), name check and close, then the
/// identity restored (attributes, date, time; their own lines on failure),
/// on a removable drive the whole file flushed again with its identity, the
/// rename over the old file, and the folder flushed (removable). False after
/// its failure line, which starts below the last piece's line; the handle
/// is closed either way.
bool FinishOutput(SafeOutput* out, const char* path, const FileInfo& info);
/// On any failure, after the handle is closed: a temporary file goes; a new
/// output goes when delete_output is set and stays (named) otherwise.
void DropOutput(SafeOutput* out, const char* path, bool delete_output);

}  // namespace karv

#endif  // KARV_COMBINE_SAFE_OUTPUT_H_
