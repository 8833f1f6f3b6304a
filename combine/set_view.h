#ifndef KARV_COMBINE_SET_VIEW_H_
#define KARV_COMBINE_SET_VIEW_H_

#include <cstdint>

#include "combine/combine_reference.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_record.h"

namespace karv {

/// What a reading of a piece set knows of the set: settled once by the set
/// start (SettleSetView, set_start.h) and read by the combine, the rebuild
/// and the set test instead of working it out again. reference.size is the
/// set's one size; FileInfo keeps its 32-bit field for the header's format
/// only. The table is learnt as the run goes: until have_table it is unknown.
struct SetView {
  uint8_t block[kPieceHeaderSize];  ///< the set's header block
  CombineReference reference;       ///< the values every piece's header is compared with
  int recovery_count;               ///< N, the set's recovery pieces; 0 for a plain set
  bool removable;                   ///< the pieces' drive
  /// A stream set whose last piece is not in reach: reference.size is the
  /// end of the latest piece read, and only the last piece ends the set.
  bool size_open;
  bool have_table;  ///< table holds the set's lengths and CRCs
  RecoveryTable table;
};

/// The data pieces the table gives, or 0 while it is not known.
inline int TableDataPieces(const SetView& set) {
  return set.have_table ? set.table.data_pieces : 0;
}

}  // namespace karv

#endif  // KARV_COMBINE_SET_VIEW_H_
