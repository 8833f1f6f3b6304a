#ifndef KARV_APP_RUN_EXTRAS_H_
#define KARV_APP_RUN_EXTRAS_H_

#include <cstdint>

#include "base/path_text.h"

namespace karv {

/// The settings of one run that only the long options give (the option
/// string and the menu never set them); all zero means a run exactly as the
/// option string alone describes it.
struct RunExtras {
  uint32_t
      piece_bytes;  ///< divide: data bytes of every piece but the last; 0: the size letters decide
  bool dos_names;   ///< divide: pieces named BASE.EXE, BASE.002 ... from the header's DOS name
  int recovery;     ///< divide: recovery pieces to write after the set; 0: none
  bool verify;      ///< every piece (divide) or the output (combine) read back and checked
  /// divide: the shell command run for each finished piece; null: none
  const char* exec;
  /// combine: the file's bytes go to standard output (TARGET "-"), its lines
  /// to standard error
  bool to_standard_output;
  /// --name: the file's name (a divide's in its set, a combine's output's);
  /// empty: the name the file or the set has
  char file_name[kTextMax + 1];
  bool resume;  ///< divide, combine: go on after what an interrupted run left
};

}  // namespace karv

#endif  // KARV_APP_RUN_EXTRAS_H_
