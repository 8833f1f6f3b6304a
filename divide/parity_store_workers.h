#ifndef KARV_DIVIDE_PARITY_STORE_WORKERS_H_
#define KARV_DIVIDE_PARITY_STORE_WORKERS_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pieceset/recovery_code.h"
#include "services/vodarn.h"

namespace karv {

/// The arithmetic of the parity store, off the divide's thread: one job
/// reads a block of parity rows from the work file, adds a staged stripe of
/// data to it and writes it back, with large reads and writes (no mapping,
/// no page faults). Jobs of one block always go to the same worker, in the
/// order given, so no two ever touch the same bytes at once; the parity is
/// the same whatever the workers' timing. The workers call nothing of the
/// platform but its any-thread reads and writes (which keep no state);
/// every call that can be made to fail stays on the caller's thread, in its
/// order, and a failed read or write of a worker fails the next Drain. With
/// 0 workers each job runs at once, on the caller's thread. Memory: `slots`
/// of a staging stripe and a block (rows stripes) each.
struct ParityJob {
  int column = 0;      ///< data piece (0: the first, which sets the parity)
  uint64_t at = 0;     ///< the block's offset in the work file
  bool fresh = false;  ///< the block was never written: its rows start as zeros
  size_t from = 0;     ///< bytes [from, to) of the stripe
  size_t to = 0;
  uint64_t index = 0;       ///< the block's number: which worker
  uint8_t* data = nullptr;  ///< the staged stripe (from a slot), its block behind it
};

class ParityWorkers {
 public:
  /// code and first must outlive the workers, file must stay open while
  /// they run. False when memory or threads cannot be had (then nothing
  /// runs).
  bool Start(int workers, int slots, int rows, size_t stripe, const RecoveryCode* code,
             const RecoveryCode* first, const Vodarn& files, Handle file);
  /// A free staging stripe, waiting for one when all are in jobs.
  uint8_t* Slot();
  /// Hands a job over (its data in a stripe from Slot); the job frees its
  /// slot when done.
  void Submit(const ParityJob& job);
  /// Returns once every job handed over is done: false when a read or
  /// write of the work file failed in one since the last Drain.
  bool Drain();
  /// Drains, ends the threads and lets the memory go.
  void Stop();
  ~ParityWorkers() { Stop(); }

 private:
  void Run(int lane);
  bool Apply(const ParityJob& job) const;

  int rows_ = 0;
  size_t stripe_ = 0;
  const Vodarn* files_ = nullptr;
  Handle file_ = 0;
  bool failed_ = false;  ///< a job's read or write failed since the last Drain
  const RecoveryCode* code_ = nullptr;
  const RecoveryCode* first_ = nullptr;
  uint8_t* memory_ = nullptr;  ///< from the platform's AllocWorkBlock
  size_t memory_bytes_ = 0;
  std::vector<uint8_t*> free_;
  std::vector<std::deque<ParityJob>> lanes_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::unique_ptr<std::condition_variable[]> work_;  ///< each lane's: a job, or stop
  std::condition_variable done_;                     ///< a slot came free
  int busy_ = 0;                                     ///< jobs handed over and not done
  bool stop_ = false;
};

/// The parity workers worth starting: the processors but the divide's own,
/// at most `most` (3 for the running parity, 4 for the read-back pass); 0 on
/// a single processor.
int ParityWorkerCount(int most = 3);

}  // namespace karv

#endif  // KARV_DIVIDE_PARITY_STORE_WORKERS_H_
