/*
 * Splits a fuzz input into its choice byte and file, repairing checksums on request so that
 * mutated fields can still reach the code behind them. Each repair takes its extent from a length
 * or count in the file itself, and leaves the file alone if that extent does not fit.
 */
#include "tests/fuzz/recovery_piece_input.h"

#include "pieceset/crc32.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_record.h"

namespace karv {
namespace {

void PutLe32(std::string* s, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>(value >> (8 * i));
}

void FixRecord(std::string* file) {
  const size_t at = kExtensionOffset + 15;  // the name length
  if (file->size() < kPieceHeaderSize) return;
  // The cast keeps bytes above 127 from turning negative. A name length of 5 puts the checksum 21
  // bytes into the record, covering those 21.
  const size_t sum_at = at + 1 + static_cast<uint8_t>((*file)[at]);
  if (sum_at + 4 > kPieceHeaderSize) return;
  PutLe32(file, sum_at, Crc32Update(0, file->data() + kExtensionOffset, sum_at - kExtensionOffset));
}

void FixTable(std::string* file) {
  const size_t data_pieces_at = kPieceHeaderSize + 6;
  if (file->size() <= data_pieces_at) return;
  const size_t bytes = RecoveryTableBytes(static_cast<uint8_t>((*file)[data_pieces_at]));
  if (file->size() < kPieceHeaderSize + bytes) return;
  // The checksum fills the table's last four bytes and covers all before them.
  PutLe32(file, kPieceHeaderSize + bytes - 4,
          Crc32Update(0, file->data() + kPieceHeaderSize, bytes - 4));
}

}  // namespace

RecoveryPieceInput SplitRecoveryPieceInput(const uint8_t* data, size_t size) {
  RecoveryPieceInput in;
  if (size == 0) return in;
  in.choices = data[0];
  in.file.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (in.choices & kFuzzFixRecord) FixRecord(&in.file);
  if (in.choices & kFuzzFixTable) FixTable(&in.file);
  return in;
}

std::string JoinRecoveryPieceInput(uint8_t choices, const std::string& file) {
  return std::string(1, static_cast<char>(choices)) + file;
}

}  // namespace karv
