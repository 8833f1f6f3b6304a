#ifndef KARV_DIVIDE_PARITY_STORE_H_
#define KARV_DIVIDE_PARITY_STORE_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "divide/parity_store_workers.h"
#include "pieceset/recovery_code.h"
#include "services/vodarn.h"

namespace karv {

/// The running parity of a divide with recovery pieces onto removable
/// media (the data leaves with each medium), kept in a nameless work file
/// of the host's temporary folder (never on the target medium, never whole
/// in memory): block s, stripe s of all N parity rows, lies at s × N ×
/// stripe, so the file grows block by block as the longest piece does, and
/// nothing needs moving when a later piece is longer. Data comes in as the
/// divide copies it, piece by piece, front to back; a stripe of it is
/// staged, and the workers read its block, add the stripe and write the
/// block back, with one read and one write per block, while the divide
/// goes on; the first piece sets the parity without reading it. A block's
/// room in the file is allocated on the caller's thread before its first
/// job. Memory: kParitySlots staging stripes and their blocks, within 24
/// MiB. The file goes with the process however it ends.
struct ParityStore {
  const Vodarn* files = nullptr;  ///< the files the work file is opened through
  Handle file = 0;
  int rows = 0;                     ///< N
  size_t stripe = 0;                ///< bytes of one row's stripe
  uint64_t stored = 0;              ///< bytes of the file given blocks so far
  RecoveryCode code;                ///< for 255 - N data pieces: the count is not known yet
  RecoveryCode first;               ///< the first data piece alone
  std::unique_ptr<uint8_t[]> data;  ///< one stripe, for the caller to read parity through
  std::unique_ptr<ParityWorkers> workers;
  uint8_t* staged = nullptr;  ///< the stripe being staged (a workers' slot)
  int column = -1;            ///< data piece being staged (0 for the first)
  uint64_t index = 0;         ///< its stripe being staged
  size_t from = 0;            ///< staged bytes [from, to) of that stripe
  size_t to = 0;
};

/// Staging stripes (jobs in flight) of a parity store.
constexpr int kParitySlots = 8;

/// Sets store up, through files, for rows (1 to 99) parity rows, with its work file and
/// `workers` threads (-1: ParityWorkerCount(); 0: all on this thread). False
/// when the file or the memory cannot be had.
bool OpenParityStore(const Vodarn& files, int rows, ParityStore* store, int workers = -1);

/// Adds n bytes of data piece column (0 for the first), starting offset
/// bytes into its data. False when the work file fails (no room for a
/// block, or a read or write of it failed).
bool AddParityData(ParityStore* store, int column, uint64_t offset, const uint8_t* data, size_t n);

/// Adds what is staged (at the end of a piece) and waits until all data
/// added so far is in the file. False when the work file fails.
bool FlushParityData(ParityStore* store);

/// Reads n bytes (at most one stripe, not crossing one) of parity row at
/// offset into out, after FlushParityData; parity never stored reads as
/// zeros. False on a failed read.
bool ReadParity(const ParityStore& store, int row, uint64_t offset, uint8_t* out, size_t n);

/// Closes the work file (it is gone then) and lets the memory go.
void CloseParityStore(ParityStore* store);

}  // namespace karv

#endif  // KARV_DIVIDE_PARITY_STORE_H_
