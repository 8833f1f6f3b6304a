#ifndef KARV_PIECESET_RECOVERY_CODE_H_
#define KARV_PIECESET_RECOVERY_CODE_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pieceset/recovery_record.h"

namespace karv {

/// The Reed-Solomon code of recovery pieces, over ISA-L's erasure code.
/// Data piece j (0 for the first) is shard j, recovery piece p + 1 is shard
/// K + p; a shard is a piece's data, zero past its end up to the shard
/// length. Byte x of parity p is the GF(2^8) sum over j of
/// RecoveryCoefficient(p, j) × byte x of shard j, a coefficient that does not
/// depend on K: divide adds each data piece as it writes it. The code works
/// byte by byte, so stripes are the caller's unit of work only; any stripe
/// size gives the same parity. These functions allocate their tables once
/// (without exceptions) and never touch a file: callers feed them stripes.

/// One set's code: the parity rows for the first `columns` data shards.
struct RecoveryCode {
  int columns = 0;                    ///< data shards covered: K, or 255 - N while K is unknown
  int recovery_pieces = 0;            ///< N
  std::unique_ptr<uint8_t[]> matrix;  ///< N × columns coefficients, row by row
  std::unique_ptr<uint8_t[]> tables;  ///< ISA-L's tables of matrix, 32 × columns × N
};

/// The coefficient of data shard column in parity row parity: the inverse
/// of (255 - parity) XOR column, as ISA-L's Cauchy matrix has it.
uint8_t RecoveryCoefficient(int parity, int column);

/// Sets out up for columns data shards (1 to 254) and recovery_pieces parity
/// shards (1 to 99), columns + recovery_pieces <= 255. False when the counts
/// are out of range or memory cannot be had (out then holds no tables).
bool InitRecoveryCode(int columns, int recovery_pieces, RecoveryCode* out);

/// Computes one stripe's parity at once: data holds code.columns buffers of
/// length bytes each (a piece shorter than the stripe zero-filled up to
/// length by the caller); parity holds code.recovery_pieces buffers of
/// length bytes, overwritten.
void EncodeStripe(const RecoveryCode& code, const uint8_t* const* data, size_t length,
                  uint8_t* const* parity);

/// Adds length bytes of data shard column (below code.columns) to the
/// running parity: parity[p][i] ^= c(p, column) × data[i] for i < length.
/// Bytes of the parity beyond length stay as they are, which is the same as
/// zeros in the data there. Parity that starts as zeros and gets every data
/// shard's bytes, at the same offsets, in any order and any stripes, equals
/// EncodeStripe's.
void UpdateStripe(const RecoveryCode& code, int column, const uint8_t* data, size_t length,
                  uint8_t* const* parity);

/// How to rebuild the lost data shards of a set from the shards left.
struct RecoveryDecoder {
  int columns = 0;                           ///< K
  int lost_count = 0;                        ///< data shards to rebuild, 0 to N
  int lost[kRecoveryCountMax] = {};          ///< their numbers, ascending
  int sources[kRecoveryDataPiecesMax] = {};  ///< the K shards read, 0 to K + N - 1
  std::unique_ptr<uint8_t[]> tables;         ///< 32 × K × lost_count
};

/// Sets out up for code (with code.columns = K) when missing[s] says for
/// each of the K + N shards whether it is lost or damaged. The sources are
/// the first K shards left, data shards before parity. False when more than
/// N shards are missing, the matrix cannot be inverted (not with this code)
/// or memory cannot be had. Lost recovery shards only need no rebuilding:
/// lost_count is then 0.
bool InitRecoveryDecoder(const RecoveryCode& code, const bool* missing, RecoveryDecoder* out);

/// Rebuilds one stripe: sources[i] holds length bytes of shard
/// decoder.sources[i] (data shards zero-filled past their end), lost[m]
/// receives length bytes of data shard decoder.lost[m]. Bytes past a lost
/// piece's own length come out as zeros.
void DecodeStripe(const RecoveryDecoder& decoder, const uint8_t* const* sources, size_t length,
                  uint8_t* const* lost);

/// Adds length bytes of source number `source` (an index into
/// decoder.sources, below K) into the lost stripes: lost[m] gets that
/// source's part of data shard decoder.lost[m]. Lost stripes that start as
/// zeros and get all K sources, in any order, equal DecodeStripe's; so
/// sources that are not at hand together (media read one after another)
/// can be added in turns.
void DecodeUpdateStripe(const RecoveryDecoder& decoder, int source, const uint8_t* data,
                        size_t length, uint8_t* const* lost);

/// Memory for the stripe buffers of one pass, all of them together.
constexpr size_t kRecoveryStripeBudget = 24u << 20;
constexpr size_t kRecoveryStripeMax = 1u << 20;
constexpr size_t kRecoveryStripeMin = 4096;

/// The stripe for a pass that holds `buffers` stripe buffers at once (divide:
/// N parity and one data; combine: K sources and the lost ones): 1 MiB, or
/// less so that all of them stay within kRecoveryStripeBudget; a multiple of
/// 4 KiB, at least 4 KiB.
size_t RecoveryStripeBytes(int buffers);

/// The bytes of a piece of length bytes that a stripe of n bytes at offset
/// at holds: n, fewer at the piece's end, 0 past it (a shorter piece is
/// zeros there).
inline uint64_t StripePart(uint64_t length, uint64_t at, uint64_t n) {
  if (at >= length) return 0;
  return length - at < n ? length - at : n;
}

}  // namespace karv

#endif  // KARV_PIECESET_RECOVERY_CODE_H_
