#ifndef KARV_DIVIDE_PARITY_STORE_H_
#define KARV_DIVIDE_PARITY_STORE_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pieceset/recovery_code.h"
#include "services/vodarn.h"

namespace karv {

/// The running parity of a divide with recovery pieces, kept in a nameless
/// work file of the host's temporary folder (never on the target medium,
/// never whole in memory): stripe s of all N parity rows lies together at
/// s × N × stripe, so the file grows stripe by stripe as the longest piece
/// does, and nothing needs moving when a later piece is longer. Data comes
/// in as the divide copies it, piece by piece, front to back; a stripe of it
/// is staged in memory and added to the parity stripe read from the file.
/// Memory: one data stripe and one parity stripe of each row. The file goes
/// with the process however it ends.
struct ParityStore {
  Handle file = 0;
  int rows = 0;          ///< N
  size_t stripe = 0;     ///< bytes of one row's stripe
  uint64_t stored = 0;   ///< bytes of the file written so far
  RecoveryCode code;     ///< for 255 - N data pieces: the count is not known yet
  std::unique_ptr<uint8_t[]> data;    ///< the staged data stripe
  std::unique_ptr<uint8_t[]> parity;  ///< N row stripes, one after another
  int column = -1;       ///< data piece being staged (0 for the first)
  uint64_t index = 0;    ///< its stripe being staged
  size_t from = 0;       ///< staged bytes [from, to) of that stripe
  size_t to = 0;
};

/// Sets store up for rows (1 to 99) parity rows, with its work file. False
/// when the file or the memory cannot be had.
bool OpenParityStore(int rows, ParityStore* store);

/// Adds n bytes of data piece column (0 for the first), starting offset
/// bytes into its data. False when the work file fails.
bool AddParityData(ParityStore* store, int column, uint64_t offset, const uint8_t* data,
                   size_t n);

/// Adds what is staged into the file (at the end of a piece). False when the
/// work file fails.
bool FlushParityData(ParityStore* store);

/// Reads n bytes (at most one stripe, not crossing one) of parity row at
/// offset into out; parity never stored reads as zeros. False on a failed read.
bool ReadParity(const ParityStore& store, int row, uint64_t offset, uint8_t* out, size_t n);

/// Closes the work file (it is gone then) and lets the memory go.
void CloseParityStore(ParityStore* store);

}  // namespace karv

#endif  // KARV_DIVIDE_PARITY_STORE_H_
