#ifndef KARV_TESTS_FUZZ_RECOVERY_PIECE_INPUT_H_
#define KARV_TESTS_FUZZ_RECOVERY_PIECE_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace karv {

/// One input of the recovery-piece fuzz target: a choice byte, then one
/// recovery piece file (header block, table, parity). Choice bits:
/// kFuzzFixTable gives the table its right checksum and kFuzzFixRecord the
/// header's extension record, so that the readers get past them to the
/// fields behind; kFuzzParityFromInput takes the piece's own parity row from
/// the file instead of an honest encode (the rebuild is then only checked
/// for staying inside its buffers); kFuzzOneLossTooMany loses N + 1 shards,
/// which the decoder must refuse.

constexpr uint8_t kFuzzFixTable = 0x01;
constexpr uint8_t kFuzzFixRecord = 0x02;
constexpr uint8_t kFuzzParityFromInput = 0x04;
constexpr uint8_t kFuzzOneLossTooMany = 0x08;

struct RecoveryPieceInput {
  uint8_t choices = 0;
  std::string file;
};

/// Splits data, applying the checksum fixes.
RecoveryPieceInput SplitRecoveryPieceInput(const uint8_t* data, size_t size);

/// The input of these choices and this file (the seed maker's side).
std::string JoinRecoveryPieceInput(uint8_t choices, const std::string& file);

}  // namespace karv

#endif  // KARV_TESTS_FUZZ_RECOVERY_PIECE_INPUT_H_
