/*
 * Computes parity stripes from data shards and rebuilds lost data shards from the survivors. The
 * Init functions check the counts and turn a coefficient matrix into ISA-L tables; the stripe
 * functions then only apply those tables, either to all inputs at once or adding one input at a
 * time. Encoding and decoding share the same two helpers, since decoding is the same matrix
 * product with rows taken from an inverse. When an Init function fails, its object holds no tables
 * and the stripe functions given it do nothing.
 */
#include "pieceset/recovery_code.h"

#include <isa-l/erasure_code.h>

#include <cstring>
#include <new>

namespace karv {
namespace {

// ISA-L's lengths are int; longer stripes go in parts of this size.
constexpr size_t kPart = size_t{1} << 30;
// The Cauchy matrix's rows: the parity rows are counted from its bottom.
constexpr int kCauchyRows = 256;

// Returns null instead of throwing when memory is short, so callers must test the result. The
// bytes are not initialised.
std::unique_ptr<uint8_t[]> Allocate(size_t n) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[n == 0 ? 1 : n]);
}

bool CountsFit(int columns, int recovery_pieces) {
  return columns >= 1 && recovery_pieces >= 1 && recovery_pieces <= kRecoveryCountMax &&
         static_cast<size_t>(columns + recovery_pieces) <= kRecoveryShardsMax;
}

// ec_encode_data over length bytes in parts that fit an int; ISA-L only
// reads the sources.
void Encode(int k, int rows, const uint8_t* tables, const uint8_t* const* sources, size_t length,
            uint8_t* const* outputs) {
  unsigned char* in[kRecoveryDataPiecesMax];
  unsigned char* out[kRecoveryShardsMax];
  for (size_t at = 0; at < length; at += kPart) {
    // For 2.5 GiB the parts are 1, 1 and 0.5 GiB. GF(2^8) coding treats each byte position
    // separately, so the cuts do not change the result.
    const size_t n = length - at < kPart ? length - at : kPart;
    for (int i = 0; i < k; ++i) in[i] = const_cast<unsigned char*>(sources[i]) + at;
    for (int i = 0; i < rows; ++i) out[i] = outputs[i] + at;
    ec_encode_data(static_cast<int>(n), k, rows, const_cast<unsigned char*>(tables), in, out);
  }
}

// ec_encode_data_update of one column's length bytes, in parts that fit an
// int: the column's share is added into each of the rows outputs.
void EncodeUpdate(int k, int rows, const uint8_t* tables, int column, const uint8_t* data,
                  size_t length, uint8_t* const* outputs) {
  unsigned char* out[kRecoveryCountMax];
  for (size_t at = 0; at < length; at += kPart) {
    const size_t n = length - at < kPart ? length - at : kPart;
    for (int i = 0; i < rows; ++i) out[i] = outputs[i] + at;
    // The column number selects that column's share of the tables, so k and rows must be those the
    // tables were built with.
    ec_encode_data_update(static_cast<int>(n), k, rows, column, const_cast<unsigned char*>(tables),
                          const_cast<unsigned char*>(data) + at, out);
  }
}

}  // namespace

uint8_t RecoveryCoefficient(int parity, int column) {
  // The XOR is never zero, which has no inverse, while K + N stays within 255. With N = 99 and K =
  // 156, the left side goes down to 157 and the column only up to 155.
  return gf_inv(static_cast<unsigned char>((kCauchyRows - 1 - parity) ^ column));
}

bool InitRecoveryCode(int columns, int recovery_pieces, RecoveryCode* out) {
  // Clearing first means a failed second setup cannot leave the previous code in use.
  out->columns = 0;
  out->recovery_pieces = 0;
  out->matrix.reset();
  out->tables.reset();
  if (!CountsFit(columns, recovery_pieces)) return false;
  const size_t k = static_cast<size_t>(columns);
  const size_t n = static_cast<size_t>(recovery_pieces);
  std::unique_ptr<uint8_t[]> cauchy = Allocate(kCauchyRows * k);
  std::unique_ptr<uint8_t[]> matrix = Allocate(n * k);
  // ISA-L expands each coefficient into 32 bytes of lookup tables.
  std::unique_ptr<uint8_t[]> tables = Allocate(32 * k * n);
  if (!cauchy || !matrix || !tables) return false;
  gf_gen_cauchy1_matrix(cauchy.get(), kCauchyRows, columns);
  for (size_t p = 0; p < n; ++p) {
    // Parity 0 takes row 255, parity 1 row 254, and so on. Counting from the bottom keeps a row's
    // coefficients the same whatever K is; rows counted from K would change with it. The count
    // check keeps these rows below the identity part that fills the first K.
    std::memcpy(matrix.get() + p * k, cauchy.get() + (kCauchyRows - 1 - p) * k, k);
  }
  ec_init_tables(columns, recovery_pieces, matrix.get(), tables.get());
  out->columns = columns;
  out->recovery_pieces = recovery_pieces;
  out->matrix = std::move(matrix);
  out->tables = std::move(tables);
  return true;
}

void EncodeStripe(const RecoveryCode& code, const uint8_t* const* data, size_t length,
                  uint8_t* const* parity) {
  if (!code.tables) return;
  Encode(code.columns, code.recovery_pieces, code.tables.get(), data, length, parity);
}

void UpdateStripe(const RecoveryCode& code, int column, const uint8_t* data, size_t length,
                  uint8_t* const* parity) {
  // An out-of-range column is ignored and the parity stays as it was.
  if (!code.tables || column < 0 || column >= code.columns) return;
  EncodeUpdate(code.columns, code.recovery_pieces, code.tables.get(), column, data, length, parity);
}

bool InitRecoveryDecoder(const RecoveryCode& code, const bool* missing, RecoveryDecoder* out) {
  out->columns = 0;
  out->lost_count = 0;
  out->tables.reset();
  if (!code.matrix || !CountsFit(code.columns, code.recovery_pieces)) return false;
  const int k = code.columns;
  const int shards = k + code.recovery_pieces;
  int missing_count = 0;
  for (int s = 0; s < shards; ++s) missing_count += missing[s] ? 1 : 0;
  // Lost parity shards count here too. At most N missing of K + N leaves at least K, so the loop
  // below always fills all K sources.
  if (missing_count > code.recovery_pieces) return false;
  int lost_count = 0;
  int sources = 0;
  // With K = 3, N = 2 and shard 1 missing, lost is {1} and sources is {0, 2, 3}; shard 4 is not
  // needed.
  for (int s = 0; s < shards; ++s) {
    if (missing[s]) {
      if (s < k) out->lost[lost_count++] = s;
    } else if (sources < k) {
      out->sources[sources++] = s;
    }
  }
  out->columns = k;
  // Success without tables: DecodeStripe sees lost_count 0 and returns at once.
  if (lost_count == 0) return true;

  // The sources are B × data, B the generator's rows of the sources; the
  // lost data shards are the rows of B's inverse for them.
  const size_t kk = static_cast<size_t>(k);
  std::unique_ptr<uint8_t[]> b = Allocate(kk * kk);
  std::unique_ptr<uint8_t[]> inverse = Allocate(kk * kk);
  std::unique_ptr<uint8_t[]> rows = Allocate(kk * static_cast<size_t>(lost_count));
  std::unique_ptr<uint8_t[]> tables = Allocate(32 * kk * static_cast<size_t>(lost_count));
  if (!b || !inverse || !rows || !tables) return false;
  for (size_t i = 0; i < kk; ++i) {
    const int s = out->sources[i];
    uint8_t* row = b.get() + i * kk;
    // A surviving data shard is its own value, so its row is a unit vector; a parity shard's row
    // is the one it was encoded with.
    if (s < k) {
      std::memset(row, 0, kk);
      row[s] = 1;
    } else {
      std::memcpy(row, code.matrix.get() + static_cast<size_t>(s - k) * kk, kk);
    }
  }
  if (gf_invert_matrix(b.get(), inverse.get(), k) != 0) {
    out->columns = 0;
    return false;
  }
  for (int m = 0; m < lost_count; ++m) {
    // Row d of the inverse expresses data shard d through the sources, in the order of
    // out->sources. In the example above, row 1 gives shard 1 from shards 0, 2 and 3.
    std::memcpy(rows.get() + static_cast<size_t>(m) * kk,
                inverse.get() + static_cast<size_t>(out->lost[m]) * kk, kk);
  }
  ec_init_tables(k, lost_count, rows.get(), tables.get());
  // Set only once everything has succeeded, so a failure on the way leaves a decoder that rebuilds
  // nothing.
  out->lost_count = lost_count;
  out->tables = std::move(tables);
  return true;
}

void DecodeStripe(const RecoveryDecoder& decoder, const uint8_t* const* sources, size_t length,
                  uint8_t* const* lost) {
  if (decoder.lost_count == 0 || !decoder.tables) return;
  Encode(decoder.columns, decoder.lost_count, decoder.tables.get(), sources, length, lost);
}

void DecodeUpdateStripe(const RecoveryDecoder& decoder, int source, const uint8_t* data,
                        size_t length, uint8_t* const* lost) {
  // The source is a position in decoder.sources, not a shard number: in the example above, shard 3
  // is source 2.
  if (decoder.lost_count == 0 || !decoder.tables || source < 0 || source >= decoder.columns) {
    return;
  }
  EncodeUpdate(decoder.columns, decoder.lost_count, decoder.tables.get(), source, data, length,
               lost);
}

size_t RecoveryStripeBytes(int buffers) {
  const size_t n = buffers < 1 ? 1 : static_cast<size_t>(buffers);
  // For 100 buffers, 25165824 / 100 is 251658, rounded down to 61 × 4096 = 249856. Up to 24
  // buffers get the full 1 MiB. Above 6144 buffers the division gives 0 and the minimum applies,
  // even though the total then exceeds the budget.
  size_t stripe = kRecoveryStripeBudget / n / kRecoveryStripeMin * kRecoveryStripeMin;
  if (stripe > kRecoveryStripeMax) stripe = kRecoveryStripeMax;
  if (stripe < kRecoveryStripeMin) stripe = kRecoveryStripeMin;
  return stripe;
}

}  // namespace karv
