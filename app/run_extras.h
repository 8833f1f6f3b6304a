#ifndef KARV_APP_RUN_EXTRAS_H_
#define KARV_APP_RUN_EXTRAS_H_

#include <cstdint>

namespace karv {

/// The settings of one run that only the long options give (the option
/// string and the menu never set them); all zero means a run exactly as the
/// option string alone describes it.
struct RunExtras {
  uint32_t
      piece_bytes;   ///< divide: data bytes of every piece but the last; 0: the size letters decide
  bool dos_names;    ///< divide: pieces named BASE.EXE, BASE.002 ... from the header's DOS name
  int recovery;      ///< divide: recovery pieces to write after the set; 0: none
  bool verify;       ///< divide: every piece read back from its medium and checked
  const char* name;  ///< divide: the file's name in the set (--name); null: the source's
};

}  // namespace karv

#endif  // KARV_APP_RUN_EXTRAS_H_
