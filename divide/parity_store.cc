/*
 * Builds up parity in a scratch file while data is still arriving, one block of all rows per
 * stripe index. AddParityData gathers a contiguous run of one column in a staged stripe, and
 * Submit passes it to the workers as a job. ReadParity looks at the file alone, so FlushParityData
 * must come before it.
 */
#include "divide/parity_store.h"

#include <cstring>
#include <new>

#include "pieceset/recovery_record.h"

namespace karv {
namespace {

std::unique_ptr<uint8_t[]> Allocate(size_t n) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[n]);
}

size_t BlockBytes(const ParityStore& s) { return static_cast<size_t>(s.rows) * s.stripe; }

// Column -1 matches no real column, so the next data starts a new run. The staged buffer itself is
// kept.
void Unstage(ParityStore* s) {
  s->column = -1;
  s->from = 0;
  s->to = 0;
}

// Hands the staged stripe to the workers, its block given blocks in the
// file first when it is new.
bool Submit(ParityStore* s) {
  if (s->column < 0 || s->to == s->from) {
    Unstage(s);
    return true;
  }
  const size_t bytes = BlockBytes(*s);
  const uint64_t at = s->index * bytes;
  // stored is the end of the reserved room. With blocks of 8 bytes and stored at 8, index 1 starts
  // at 8, is fresh and moves stored to 16.
  const bool fresh = at >= s->stored;
  if (at + bytes > s->stored) {
    if (!s->files->ReserveScratch(s->file, s->stored, at + bytes - s->stored)) return false;
    s->stored = at + bytes;
  }
  ParityJob job;
  job.column = s->column;
  job.at = at;
  job.fresh = fresh;
  job.from = s->from;
  job.to = s->to;
  job.index = s->index;
  job.data = s->staged;
  // The buffer goes with the job, so the store lets go of it and AddParityData asks for another
  // slot.
  s->staged = nullptr;
  s->workers->Submit(job);
  Unstage(s);
  return true;
}

}  // namespace

bool OpenParityStore(const Vodarn& files, int rows, ParityStore* store, int workers) {
  CloseParityStore(store);
  if (rows < 1 || rows > kRecoveryCountMax) return false;
  // The data piece count is not known while dividing: the coefficients
  // need none, so the code is made for as many as can be.
  if (!InitRecoveryCode(static_cast<int>(kRecoveryShardsMax) - rows, rows, &store->code) ||
      !InitRecoveryCode(1, rows, &store->first)) {
    return false;
  }
  store->rows = rows;
  // Every slot in flight holds a staged stripe and its block.
  store->stripe = RecoveryStripeBytes(kParitySlots * (rows + 1));
  store->data = Allocate(store->stripe);
  store->files = &files;
  store->file = files.OpenScratch();
  store->stored = 0;
  Unstage(store);
  if (store->file == 0) return false;
  store->workers.reset(new (std::nothrow) ParityWorkers());
  return store->data && store->workers &&
         store->workers->Start(workers < 0 ? ParityWorkerCount() : workers, kParitySlots, rows,
                               store->stripe, &store->code, &store->first, files, store->file);
}

bool FlushParityData(ParityStore* s) {
  const bool ok = Submit(s);
  // Drain comes first in the test so that queued jobs are waited for even when Submit failed.
  return s->workers->Drain() && ok;
}

bool AddParityData(ParityStore* s, int column, uint64_t offset, const uint8_t* data, size_t n) {
  while (n > 0) {
    const uint64_t index = offset / s->stripe;
    const size_t at = static_cast<size_t>(offset % s->stripe);
    // Anything that does not continue the staged run sends it off first. With stripes of 4, 5
    // bytes at offset 6 put 2 into stripe 1, which is full and submitted, and 3 into stripe 2,
    // which stay staged.
    if (column != s->column || index != s->index || at != s->to) {
      if (!Submit(s)) return false;
      if (s->staged == nullptr) s->staged = s->workers->Slot();
      s->column = column;
      s->index = index;
      s->from = at;
      s->to = at;
    }
    const size_t take = n < s->stripe - at ? n : s->stripe - at;
    std::memcpy(s->staged + at, data, take);
    s->to += take;
    offset += take;
    data += take;
    n -= take;
    if (s->to == s->stripe && !Submit(s)) return false;
  }
  return true;
}

bool ReadParity(const ParityStore& s, int row, uint64_t offset, uint8_t* out, size_t n) {
  const uint64_t index = offset / s.stripe;
  // With 2 rows and stripes of 4, row 1 at offset 6 is 1 * 8 + 4 + 2 = 14. The caller keeps n
  // within one stripe, since another row's bytes follow.
  const uint64_t at =
      index * BlockBytes(s) + static_cast<uint64_t>(row) * s.stripe + offset % s.stripe;
  if (at >= s.stored) {
    std::memset(out, 0, n);
    return true;
  }
  return s.files->ReadAt(out, static_cast<uint32_t>(n), at, s.file) == n;
}

void CloseParityStore(ParityStore* store) {
  // The workers first: their jobs write into the file.
  if (store->workers) store->workers->Stop();
  store->workers.reset();
  // The staged buffer came from the workers, so it is dropped with them, along with data not yet
  // flushed.
  store->staged = nullptr;
  if (store->file != 0) store->files->Close(store->file);
  store->file = 0;
  store->data.reset();
  store->rows = 0;
  store->stored = 0;
  Unstage(store);
}

}  // namespace karv
