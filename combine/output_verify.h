#ifndef KARV_COMBINE_OUTPUT_VERIFY_H_
#define KARV_COMBINE_OUTPUT_VERIFY_H_

#include <cstdint>

#include "pieceset/piece_header.h"
#include "services/vodarn.h"

namespace karv {

/// The read-back check of a combine's --verify. The output is cut into the
/// regions its pieces' data filled, one after another from its first byte,
/// each with the CRC-32 its bytes must have: as each piece's data was copied
/// or read, and for a piece rebuilt from the recovery pieces as the set's
/// table records it. Once the output is written and closed it is
/// opened again, its pages dropped from the cache so that the reads come
/// from the medium, and read whole against them.
struct OutputCheck {
  bool on;      ///< --verify: the regions are kept and the output read back
  int regions;  ///< regions kept so far
  uint64_t lengths[kMaxPieces];
  uint32_t crcs[kMaxPieces];
};

/// Adds the next region (when on): length bytes with the CRC-32 crc. One past
/// kMaxPieces makes the check fail, never pass unread.
void AddOutputRegion(OutputCheck* check, uint64_t length, uint32_t crc);

/// True when the file at path, read back past the page cache, holds exactly
/// the regions, each with its CRC-32, and nothing after them; false when it
/// cannot be opened, read or its pages dropped, or when a region differs.
bool OutputReadsBack(const Vodarn& files, const char* path, const OutputCheck& check);

}  // namespace karv

#endif  // KARV_COMBINE_OUTPUT_VERIFY_H_
