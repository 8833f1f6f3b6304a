#ifndef KARV_DIVIDE_PARITY_PASS_H_
#define KARV_DIVIDE_PARITY_PASS_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pieceset/crc32_combine.h"
#include "pieceset/recovery_code.h"
#include "services/vodarn.h"

namespace karv {

/// The parity of a set computed after its data, read back column by column:
/// from the data pieces (on a fixed drive they stay where they were written,
/// most likely still in the page cache), or from the source's byte ranges
/// the pieces were cut from. Stripe s of every column is read at once
/// and encoded into all N parity rows in one call, by worker threads, a
/// stripe each in turn, which also write rows 2 to N into a spill file (row
/// r at (r - 2) × the shard length); the caller takes the stripes front to
/// back, in order, whatever the workers' timing. The workers call nothing
/// of the platform but its any-thread reads and writes, into room the
/// caller has allocated. Memory: two slots per worker (one with 0 workers)
/// of K + N stripes each, within 24 MiB.
/// Column j of the code: `length` data bytes at `offset` of `file` (a data
/// piece after its header block, or the source where the piece's data came
/// from). Several columns may read one handle.
struct ParityColumn {
  Handle file = 0;
  uint64_t offset = 0;
  uint64_t length = 0;
};

class ParityPass {
 public:
  /// columns[j], read through files, open for reading until Stop. rows 1 to
  /// 99, k + rows <= 255; spill takes rows 2 to N (its room allocated);
  /// `workers` threads (0: every stripe on the caller's thread). shard, when
  /// not 0, is the rows' length (at least the longest column: a group of a
  /// longer set); else the longest column's. crcs: the CRC-32 of each
  /// column's bytes is taken as they are read (ColumnCrc). False when memory
  /// or the code cannot be had.
  bool Start(const Vodarn& files, const ParityColumn* columns, int k, int rows, Handle spill,
             int workers, uint64_t shard = 0, bool crcs = false);

  /// One stripe of all the parity rows: length bytes at offset `at` of
  /// each row.
  struct Stripe {
    uint64_t at = 0;
    size_t length = 0;
    uint8_t* const* rows = nullptr;
  };
  enum class Step { kStripe, kEnd, kUnread, kSpillFailed };
  /// The next stripe (the first after Start), waiting for it; the one given
  /// before is let go. kEnd after the last; kUnread when a piece could not
  /// be read to its length (*unread its index); kSpillFailed when a write
  /// into the spill file failed.
  Step Next(Stripe* out, int* unread);

  /// After kEnd, with crcs asked at Start: the CRC-32 of column j's bytes.
  uint32_t ColumnCrc(int j) const { return column_crcs_[static_cast<size_t>(j)]; }

  /// Ends the threads and lets the memory go.
  void Stop();
  ~ParityPass() { Stop(); }

 private:
  struct Slot {
    uint64_t ready = 0;  ///< stripe index + 1 it holds, 0 while it is free
    int unread = -1;     ///< the piece that could not be read for it
    bool spill_failed = false;
    std::vector<uint8_t*> data;
    std::vector<uint8_t*> rows;
    std::vector<uint32_t> crcs;  ///< of each column's bytes in this stripe, when asked
  };
  void Run(int worker);
  void Fill(Slot* slot, uint64_t index) const;

  RecoveryCode code_;
  std::vector<ParityColumn> columns_;
  std::vector<uint32_t> column_crcs_;  ///< of the stripes given so far, when asked
  bool crcs_ = false;
  Crc32Zeros stripe_zeros_ = {};   ///< joins a whole stripe's CRC, when asked
  const Vodarn* files_ = nullptr;  ///< the columns and spill are read and written through
  Handle spill_ = 0;
  int rows_ = 0;
  int workers_ = 0;
  size_t stripe_ = 0;
  uint64_t shard_ = 0;         ///< the rows' length
  uint64_t stripes_ = 0;       ///< stripes in a row
  uint64_t next_ = 0;          ///< the stripe Next gives
  bool holding_ = false;       ///< the caller holds stripe next_ - 1
  uint8_t* memory_ = nullptr;  ///< from the platform's AllocWorkBlock
  size_t memory_bytes_ = 0;
  std::vector<Slot> slots_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_;  ///< a slot was filled
  std::condition_variable freed_;  ///< a slot was let go, or stop
  bool stop_ = false;
};

/// At most as many workers for a pass (ParityWorkerCount).
constexpr int kParityPassWorkersMax = 4;

}  // namespace karv

#endif  // KARV_DIVIDE_PARITY_PASS_H_
