/*
 * Makes the parity rows of a set of data columns stripe by stripe, reading the columns as it goes.
 * Start sizes a ring of slots and starts the threads; Run then has Fill read, encode and spill one
 * stripe after another, and Next hands the stripes out in index order. While threads run, a slot's
 * ready value, changed under mutex_, tells whose turn it is: 0 the worker's, index + 1 the
 * caller's. Call Start, then Next until it gives something other than kStripe, then Stop.
 */
#include "divide/parity_pass.h"

#include <cstring>
#include <new>

#include "pieceset/crc32.h"
#include "pieceset/crc32_combine.h"
#include "platform/platform.h"

namespace karv {

bool ParityPass::Start(const Vodarn& files, const ParityColumn* columns, int k, int rows,
                       Handle spill, int workers, uint64_t shard, bool crcs) {
  Stop();
  files_ = &files;
  spill_ = spill;
  if (k < 1 || !InitRecoveryCode(k, rows, &code_)) return false;
  // The columns are copied, so the caller's array may go once Start returns; files is kept by
  // address and must live until Stop.
  columns_.assign(columns, columns + k);
  crcs_ = crcs;
  column_crcs_.assign(crcs ? static_cast<size_t>(k) : 0, 0);
  rows_ = rows;
  shard_ = shard;
  for (int j = 0; j < k; ++j) {
    if (columns[j].length > shard_) shard_ = columns[j].length;
  }
  // Stripe i belongs to worker i % workers and slot i % count, so a slot is filled by one worker
  // only. With 3 workers there are 6 slots, and worker 1 puts stripes 1, 4 and 7 into slots 1, 4
  // and 1.
  const size_t count = workers > 0 ? 2 * static_cast<size_t>(workers) : 1;
  const size_t buffers = static_cast<size_t>(k + rows);
  stripe_ = RecoveryStripeBytes(static_cast<int>(count * buffers));
  stripes_ = (shard_ + stripe_ - 1) / stripe_;
  // Every stripe but a column's last is joined by this one operator.
  if (crcs) stripe_zeros_ = Crc32ZerosOperator(stripe_);
  next_ = 0;
  holding_ = false;
  stop_ = false;
  memory_bytes_ = count * buffers * stripe_;
  memory_ = static_cast<uint8_t*>(Plat().AllocWorkBlock(memory_bytes_));
  if (memory_ == nullptr) return false;
  slots_.assign(count, Slot());
  uint8_t* at = memory_;
  for (Slot& slot : slots_) {
    for (int j = 0; j < k; ++j, at += stripe_) slot.data.push_back(at);
    for (int p = 0; p < rows; ++p, at += stripe_) slot.rows.push_back(at);
    slot.crcs.assign(column_crcs_.size(), 0);
  }
  // The threads start last because Run reads slots_, stripes_ and workers_ without the lock.
  workers_ = workers > 0 ? workers : 0;
  for (int w = 0; w < workers_; ++w) {
    // No exceptions across the core: a thread that cannot start means the
    // stripes are made on the caller's thread (the slots belong to the
    // workers by number, so fewer would not do).
    try {
      threads_.emplace_back(&ParityPass::Run, this, w);
    } catch (...) {
      Stop();
      return Start(files, columns, k, rows, spill, 0, shard, crcs);
    }
  }
  return true;
}

void ParityPass::Fill(Slot* slot, uint64_t index) const {
  const uint64_t at = index * stripe_;
  const size_t length =
      static_cast<size_t>(shard_ - at < stripe_ ? shard_ - at : static_cast<uint64_t>(stripe_));
  slot->unread = -1;
  slot->spill_failed = false;
  for (size_t j = 0; j < columns_.size(); ++j) {
    uint8_t* buffer = slot->data[j];
    const ParityColumn& column = columns_[j];
    // A column shorter than the longest is zeros past its end.
    size_t have = 0;
    if (column.length > at) {
      const uint64_t left = column.length - at;
      const size_t want = left < length ? static_cast<size_t>(left) : length;
      // A short read is continued where it ended; a read of 0 bytes before the wanted length marks
      // the column unread.
      while (have < want) {
        const uint32_t got =
            files_->ReadAtAnyThread(buffer + have, static_cast<uint32_t>(want - have),
                                    column.offset + at + have, column.file);
        if (got == 0) break;
        have += got;
      }
      if (have < want) {
        slot->unread = static_cast<int>(j);
        return;
      }
    }
    // On the worker, in parallel: the caller only joins the stripes' CRCs.
    if (crcs_) slot->crcs[j] = Crc32Update(0, buffer, have);
    // Slot buffers are reused, so an earlier stripe's bytes must be cleared or they would be
    // encoded as data.
    if (have < length) std::memset(buffer + have, 0, length - have);
  }
  EncodeStripe(code_, slot->data.data(), length, slot->rows.data());
  for (int r = 1; r < rows_; ++r) {
    const uint8_t* row = slot->rows[static_cast<size_t>(r)];
    // Row 0 reaches the caller through the slot alone. With a shard of 10 and stripes of 4, row 2
    // of stripe 1 goes to 1 * 10 + 4 = 14.
    const uint64_t to = static_cast<uint64_t>(r - 1) * shard_ + at;
    for (size_t put = 0; put < length;) {
      const uint32_t n = files_->WriteAtAnyThread(row + put, static_cast<uint32_t>(length - put),
                                                  to + put, spill_);
      if (n == 0) {
        slot->spill_failed = true;
        return;
      }
      put += n;
    }
  }
}

void ParityPass::Run(int worker) {
  const uint64_t step = static_cast<uint64_t>(workers_);
  for (uint64_t index = static_cast<uint64_t>(worker); index < stripes_; index += step) {
    Slot& slot = slots_[index % slots_.size()];
    {
      std::unique_lock<std::mutex> lock(mutex_);
      freed_.wait(lock, [&] { return stop_ || slot.ready == 0; });
      if (stop_) return;
    }
    Fill(&slot, index);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot.ready = index + 1;
    }
    ready_.notify_all();
    // No lock is needed for this look: the slot is refilled by this same worker and nobody else.
    if (slot.unread >= 0 || slot.spill_failed) return;  // the caller stops at this stripe
  }
}

ParityPass::Step ParityPass::Next(Stripe* out, int* unread) {
  *unread = -1;
  if (slots_.empty()) return Step::kEnd;
  if (holding_) {
    {
      // next_ has already moved past the held stripe. Once ready is 0 the worker may overwrite the
      // rows handed out last time.
      std::lock_guard<std::mutex> lock(mutex_);
      slots_[(next_ - 1) % slots_.size()].ready = 0;
    }
    freed_.notify_all();
    holding_ = false;
  }
  if (next_ >= stripes_) return Step::kEnd;
  Slot& slot = slots_[next_ % slots_.size()];
  if (workers_ == 0) {
    Fill(&slot, next_);
    slot.ready = next_ + 1;
  } else {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return slot.ready == next_ + 1; });
  }
  if (slot.unread >= 0) {
    *unread = slot.unread;
    return Step::kUnread;
  }
  if (slot.spill_failed) return Step::kSpillFailed;
  if (crcs_) {
    const uint64_t at = next_ * stripe_;
    for (size_t j = 0; j < columns_.size(); ++j) {
      const uint64_t length = columns_[j].length;
      if (length <= at) continue;
      const uint64_t have = length - at < stripe_ ? length - at : uint64_t{stripe_};
      // Joining CRCs depends on order, so it is done here, where stripes come front to back. For a
      // column of 10 bytes and stripes of 4, stripes 0 and 1 use the prepared operator and stripe
      // 2 joins its 2 bytes by length.
      column_crcs_[j] = have == stripe_
                            ? Crc32CombineWith(stripe_zeros_, column_crcs_[j], slot.crcs[j])
                            : Crc32Combine(column_crcs_[j], slot.crcs[j], have);
    }
  }
  out->at = next_ * stripe_;
  out->length =
      static_cast<size_t>(shard_ - out->at < stripe_ ? shard_ - out->at : uint64_t{stripe_});
  out->rows = slot.rows.data();
  ++next_;
  holding_ = true;
  return Step::kStripe;
}

// stop_ is set under the lock so that a worker about to wait cannot miss it. A worker inside Fill
// finishes its stripe first, so the joins must come before the slots and their memory go.
// column_crcs_ is left as it is.
void ParityPass::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  freed_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  workers_ = 0;
  slots_.clear();
  Plat().FreeWorkBlock(memory_, memory_bytes_);
  memory_ = nullptr;
  memory_bytes_ = 0;
  columns_.clear();
  stripes_ = 0;
  next_ = 0;
  holding_ = false;
}

}  // namespace karv
