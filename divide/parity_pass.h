#ifndef KARV_DIVIDE_PARITY_PASS_H_
#define KARV_DIVIDE_PARITY_PASS_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pieceset/recovery_code.h"
#include "services/vodarn.h"

namespace karv {

/// The parity of a set computed after its data, from the data pieces read
/// back (on a fixed drive they stay where they were written, most likely
/// still in the page cache): stripe s of every data piece is read at once
/// and encoded into all N parity rows in one call, by worker threads, a
/// stripe each in turn, which also write rows 2 to N into a spill file (row
/// r at (r - 2) × the shard length); the caller takes the stripes front to
/// back, in order, whatever the workers' timing. The workers call nothing
/// of the platform but its any-thread reads and writes, into room the
/// caller has allocated. Memory: two slots per worker (one with 0 workers)
/// of K + N stripes each, within 24 MiB.
class ParityPass {
 public:
  /// pieces[j], read through files, is data piece j + 1, open for reading, its data
  /// lengths[j] bytes after the header block; they must stay open until
  /// Stop. rows 1 to 99, k + rows <= 255; spill takes rows 2 to N (its
  /// room allocated); `workers` threads (0: every stripe on the caller's
  /// thread). shard, when not 0, is the rows' length (at least the longest
  /// piece: a group of a longer set); else the longest piece's. False when
  /// memory or the code cannot be had.
  bool Start(const Vodarn& files, const Handle* pieces, const uint64_t* lengths, int k, int rows,
             Handle spill, int workers, uint64_t shard = 0);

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
  };
  void Run(int worker);
  void Fill(Slot* slot, uint64_t index) const;

  RecoveryCode code_;
  std::vector<Handle> pieces_;
  std::vector<uint64_t> lengths_;
  const Vodarn* files_ = nullptr;  ///< the pieces and spill are read and written through
  Handle spill_ = 0;
  int rows_ = 0;
  int workers_ = 0;
  size_t stripe_ = 0;
  uint64_t shard_ = 0;         ///< the longest piece's data bytes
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
