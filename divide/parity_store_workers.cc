/*
 * Spreads parity arithmetic over worker threads, each fed by its own queue. A caller takes a
 * staging stripe with Slot, fills it and passes it to Submit, which picks the queue from the
 * block's number; Run takes jobs off that queue, and Apply changes the parity rows before the
 * stripe returns to the free list. One mutex guards the queues, the free list and the busy count.
 * Start must come before Slot or Submit.
 */
#include "divide/parity_store_workers.h"

#include <new>

#include "pieceset/recovery_record.h"
#include "services/vodarn.h"

namespace karv {

bool ParityWorkers::Start(int workers, int slots, int rows, size_t stripe, const RecoveryCode* code,
                          const RecoveryCode* first) {
  Stop();
  rows_ = rows;
  stripe_ = stripe;
  code_ = code;
  first_ = first;
  const size_t n = static_cast<size_t>(slots < 1 ? 1 : slots);
  memory_.reset(new (std::nothrow) uint8_t[n * stripe]);
  if (!memory_) return false;
  free_.clear();
  for (size_t i = 0; i < n; ++i) free_.push_back(memory_.get() + i * stripe);
  stop_ = false;
  busy_ = 0;
  // Sized before any thread starts, because Run keeps a reference to its own queue.
  lanes_.assign(static_cast<size_t>(workers < 0 ? 0 : workers), std::deque<ParityJob>());
  work_.reset(new (std::nothrow) std::condition_variable[lanes_.size() + 1]);
  if (!work_) lanes_.clear();
  for (int lane = 0; lane < static_cast<int>(lanes_.size()); ++lane) {
    // No exceptions across the core: a thread that cannot start means
    // fewer workers, down to none (the jobs then run on this thread).
    try {
      threads_.emplace_back(&ParityWorkers::Run, this, lane);
    } catch (...) {
      // Submit picks a lane modulo this size, so a lane without a thread would hold its jobs
      // forever.
      lanes_.resize(threads_.size());
      break;
    }
  }
  return true;
}

uint8_t* ParityWorkers::Slot() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return !free_.empty(); });
  uint8_t* slot = free_.back();
  free_.pop_back();
  return slot;
}

void ParityWorkers::Apply(const ParityJob& job) const {
  uint8_t* rows[kRecoveryCountMax];
  // With a stripe of 4096 and from at 100, row 2 begins at 2 * 4096 + 100 = 8292.
  for (int p = 0; p < rows_; ++p) rows[p] = job.block + static_cast<size_t>(p) * stripe_ + job.from;
  const uint8_t* data = job.data + job.from;
  if (job.column == 0) {
    // Nothing was added here before the first piece: its share is the parity.
    EncodeStripe(*first_, &data, job.to - job.from, rows);
  } else {
    UpdateStripe(*code_, job.column, data, job.to - job.from, rows);
  }
  VodarnUnmapScratch(job.block, static_cast<size_t>(rows_) * stripe_);
}

void ParityWorkers::Submit(const ParityJob& job) {
  if (threads_.empty()) {
    Apply(job);
    std::lock_guard<std::mutex> lock(mutex_);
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
    // Testing the queue rather than stop_ lets queued jobs finish first.
    if (jobs.empty()) return;  // stopping, nothing left
    const ParityJob job = jobs.front();
    lock.unlock();
    Apply(job);
    lock.lock();
    // The job stayed at the front while it ran unlocked; only this worker pops the lane, so this
    // removes that same job.
    jobs.pop_front();
    free_.push_back(job.data);
    --busy_;
    // Slot and Drain wait here for different conditions, so waking just one could wake the wrong
    // one.
    done_.notify_all();
  }
}

void ParityWorkers::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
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
  lanes_.clear();
  free_.clear();
  memory_.reset();
}

int ParityWorkerCount() {
  const unsigned cpus = std::thread::hardware_concurrency();
  // Also covers 0, which the library returns when the count is unknown.
  if (cpus < 2) return 0;
  return cpus - 1 < 3 ? static_cast<int>(cpus - 1) : 3;
}

}  // namespace karv
