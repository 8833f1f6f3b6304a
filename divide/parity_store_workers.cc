/*
 * Keeps parity blocks in a work file up to date from staged stripes of data, on worker threads or,
 * when there are none, on the caller's. A caller takes a buffer with Slot, fills its stripe and
 * passes it to Submit; the lane's Run then puts it through Apply and returns the buffer to the
 * free list. One mutex guards the queues, the free list, the busy count and the flags, while file
 * access and arithmetic run outside it. Drain waits for the queued jobs and reports failures.
 */
#include "divide/parity_store_workers.h"

#include <cstring>
#include <new>

#include "pieceset/recovery_record.h"
#include "platform/platform.h"
#include "services/vodarn.h"

namespace karv {

bool ParityWorkers::Start(int workers, int slots, int rows, size_t stripe, const RecoveryCode* code,
                          const RecoveryCode* first, const Vodarn& files, Handle file) {
  Stop();
  rows_ = rows;
  stripe_ = stripe;
  code_ = code;
  first_ = first;
  files_ = &files;
  file_ = file;
  const size_t n = static_cast<size_t>(slots < 1 ? 1 : slots);
  // A slot is one data stripe followed by its block, one stripe per parity row: 3 rows with a
  // stripe of 65536 bytes make 262144 bytes.
  const size_t slot = (static_cast<size_t>(rows) + 1) * stripe;
  memory_bytes_ = n * slot;
  memory_ = static_cast<uint8_t*>(Plat().AllocWorkBlock(memory_bytes_));
  if (memory_ == nullptr) return false;
  free_.clear();
  for (size_t i = 0; i < n; ++i) free_.push_back(memory_ + i * slot);
  stop_ = false;
  failed_ = false;
  busy_ = 0;
  lanes_.assign(static_cast<size_t>(workers < 0 ? 0 : workers), std::deque<ParityJob>());
  // One more than the lanes, so the array is never empty. If it cannot be had, no lanes remain and
  // Submit runs the jobs itself.
  work_.reset(new (std::nothrow) std::condition_variable[lanes_.size() + 1]);
  if (!work_) lanes_.clear();
  for (int lane = 0; lane < static_cast<int>(lanes_.size()); ++lane) {
    // No exceptions across the core: a thread that cannot start means
    // fewer workers, down to none (the jobs then run on this thread).
    try {
      threads_.emplace_back(&ParityWorkers::Run, this, lane);
    } catch (...) {
      // Submit picks among lanes_.size(), so a lane without a thread would keep its jobs forever.
      // Shrinking does not move the remaining deques, to which started workers hold references.
      lanes_.resize(threads_.size());
      break;
    }
  }
  return true;
}

uint8_t* ParityWorkers::Slot() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Without threads only Submit on this same thread frees a slot, so taking more than there are
  // before submitting would wait forever.
  done_.wait(lock, [this] { return !free_.empty(); });
  uint8_t* slot = free_.back();
  free_.pop_back();
  return slot;
}

namespace {

// Moves n bytes between buffer and the work file at offset, in as many
// calls as it takes.
bool ReadAll(const Vodarn& files, Handle file, uint8_t* buffer, size_t n, uint64_t offset) {
  while (n > 0) {
    const uint32_t want = static_cast<uint32_t>(n < (1u << 30) ? n : (1u << 30));
    const uint32_t got = files.ReadAtAnyThread(buffer, want, offset, file);
    if (got == 0) return false;
    buffer += got;
    offset += got;
    n -= got;
  }
  return true;
}

bool WriteAll(const Vodarn& files, Handle file, const uint8_t* buffer, size_t n, uint64_t offset) {
  while (n > 0) {
    const uint32_t want = static_cast<uint32_t>(n < (1u << 30) ? n : (1u << 30));
    const uint32_t put = files.WriteAtAnyThread(buffer, want, offset, file);
    if (put == 0) return false;
    buffer += put;
    offset += put;
    n -= put;
  }
  return true;
}

}  // namespace

bool ParityWorkers::Apply(const ParityJob& job) const {
  uint8_t* block = job.data + stripe_;
  const size_t n = job.to - job.from;
  // A whole stripe moves the block in one read and one write; a part of
  // one moves that part of each row.
  const bool whole = n == stripe_;
  const size_t bytes = static_cast<size_t>(rows_) * stripe_;
  uint8_t* rows[kRecoveryCountMax];
  for (int p = 0; p < rows_; ++p) rows[p] = block + static_cast<size_t>(p) * stripe_ + job.from;
  if (job.column != 0) {
    if (job.fresh) {
      // The slot may still hold an earlier job's rows, and UpdateStripe adds to what is there.
      for (int p = 0; p < rows_; ++p) std::memset(rows[p], 0, n);
    } else if (whole) {
      if (!ReadAll(*files_, file_, block, bytes, job.at)) return false;
    } else {
      for (int p = 0; p < rows_; ++p) {
        // A row's distance from block is also its distance in the file: with a stripe of 65536,
        // row 2 and from 100 give at + 131172.
        if (!ReadAll(*files_, file_, rows[p], n, job.at + static_cast<uint64_t>(rows[p] - block))) {
          return false;
        }
      }
    }
  }
  const uint8_t* data = job.data + job.from;
  if (job.column == 0) {
    // Nothing was added here before the first piece: its share is the parity.
    EncodeStripe(*first_, &data, n, rows);
  } else {
    UpdateStripe(*code_, job.column, data, n, rows);
  }
  if (whole) return WriteAll(*files_, file_, block, bytes, job.at);
  for (int p = 0; p < rows_; ++p) {
    if (!WriteAll(*files_, file_, rows[p], n, job.at + static_cast<uint64_t>(rows[p] - block)))
      return false;
  }
  return true;
}

// Blocks are spread over the lanes by remainder: with 3 lanes, blocks 0, 3 and 6 go to lane 0,
// whose single worker keeps their order.
void ParityWorkers::Submit(const ParityJob& job) {
  if (threads_.empty()) {
    const bool ok = Apply(job);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ok) failed_ = true;
    free_.push_back(job.data);
    return;
  }
  // Only the lane's own worker wakes.
  const size_t lane = job.index % lanes_.size();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lanes_[lane].push_back(job);
    ++busy_;
  }
  work_[lane].notify_one();
}

void ParityWorkers::Run(int lane) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::deque<ParityJob>& jobs = lanes_[static_cast<size_t>(lane)];
  for (;;) {
    work_[static_cast<size_t>(lane)].wait(lock, [&] { return stop_ || !jobs.empty(); });
    if (jobs.empty()) return;  // stopping, nothing left
    const ParityJob job = jobs.front();
    lock.unlock();
    const bool ok = Apply(job);
    lock.lock();
    if (!ok) failed_ = true;
    jobs.pop_front();
    free_.push_back(job.data);
    --busy_;
    // Slot and Drain both wait on done_ for different conditions, so waking just one thread could
    // wake the wrong one.
    done_.notify_all();
  }
}

bool ParityWorkers::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
  const bool ok = !failed_;
  failed_ = false;
  return ok;
}

void ParityWorkers::Stop() {
  if (!threads_.empty()) {
    Drain();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    for (size_t lane = 0; lane < threads_.size(); ++lane) work_[lane].notify_one();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }
  // Only after the joins, since the workers use these deques and the slots until they return.
  lanes_.clear();
  free_.clear();
  Plat().FreeWorkBlock(memory_, memory_bytes_);
  memory_ = nullptr;
  memory_bytes_ = 0;
}

int ParityWorkerCount(int most) {
  const unsigned cpus = std::thread::hardware_concurrency();
  // Also covers 0, which hardware_concurrency returns when the number is unknown. With most at 3,
  // 2 processors give 1 worker and 8 give 3.
  if (cpus < 2) return 0;
  return cpus - 1 < static_cast<unsigned>(most) ? static_cast<int>(cpus - 1) : most;
}

}  // namespace karv
