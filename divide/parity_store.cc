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

void Unstage(ParityStore* s) {
  s->column = -1;
  s->from = 0;
  s->to = 0;
}

}  // namespace

bool OpenParityStore(int rows, ParityStore* store) {
  CloseParityStore(store);
  if (rows < 1 || rows > kRecoveryCountMax) return false;
  // The data piece count is not known while dividing: the coefficients
  // need none, so the code is made for as many as can be.
  if (!InitRecoveryCode(static_cast<int>(kRecoveryShardsMax) - rows, rows, &store->code)) {
    return false;
  }
  store->rows = rows;
  store->stripe = RecoveryStripeBytes(rows + 1);
  store->data = Allocate(store->stripe);
  store->parity = Allocate(BlockBytes(*store));
  if (!store->data || !store->parity) return false;
  store->file = VodarnOpenScratch();
  store->stored = 0;
  Unstage(store);
  return store->file != 0;
}

bool FlushParityData(ParityStore* s) {
  if (s->column < 0 || s->to == s->from) {
    Unstage(s);
    return true;
  }
  const size_t bytes = BlockBytes(*s);
  const uint64_t block = s->index * bytes;
  uint8_t* parity = s->parity.get();
  if (block < s->stored) {
    // Stored blocks are always whole.
    if (VodarnReadAt(parity, static_cast<uint32_t>(bytes), block, s->file) != bytes) return false;
  } else {
    std::memset(parity, 0, bytes);
  }
  uint8_t* rows[kRecoveryCountMax];
  for (int p = 0; p < s->rows; ++p) rows[p] = parity + static_cast<size_t>(p) * s->stripe + s->from;
  UpdateStripe(s->code, s->column, s->data.get() + s->from, s->to - s->from, rows);
  if (VodarnWriteAt(parity, static_cast<uint32_t>(bytes), block, s->file) != bytes) return false;
  if (block + bytes > s->stored) s->stored = block + bytes;
  Unstage(s);
  return true;
}

bool AddParityData(ParityStore* s, int column, uint64_t offset, const uint8_t* data, size_t n) {
  while (n > 0) {
    const uint64_t index = offset / s->stripe;
    const size_t at = static_cast<size_t>(offset % s->stripe);
    if (column != s->column || index != s->index || at != s->to) {
      if (!FlushParityData(s)) return false;
      s->column = column;
      s->index = index;
      s->from = at;
      s->to = at;
    }
    const size_t take = n < s->stripe - at ? n : s->stripe - at;
    std::memcpy(s->data.get() + at, data, take);
    s->to += take;
    offset += take;
    data += take;
    n -= take;
    if (s->to == s->stripe && !FlushParityData(s)) return false;
  }
  return true;
}

bool ReadParity(const ParityStore& s, int row, uint64_t offset, uint8_t* out, size_t n) {
  const uint64_t index = offset / s.stripe;
  const uint64_t at =
      index * BlockBytes(s) + static_cast<uint64_t>(row) * s.stripe + offset % s.stripe;
  if (at >= s.stored) {
    std::memset(out, 0, n);
    return true;
  }
  return VodarnReadAt(out, static_cast<uint32_t>(n), at, s.file) == n;
}

void CloseParityStore(ParityStore* store) {
  if (store->file != 0) VodarnClose(store->file);
  store->file = 0;
  store->data.reset();
  store->parity.reset();
  store->rows = 0;
  store->stored = 0;
  Unstage(store);
}

}  // namespace karv
