#include "pieceset/recovery_record.h"

#include <cstring>

#include "pieceset/crc32.h"
#include "pieceset/piece_header.h"

namespace karv {
namespace {

static_assert(kRecoveryTableMaxBytes == 3072, "the largest table is 3 KiB");
static_assert(kPieceHeaderSize + kRecoveryTableMaxBytes + kRecoveryShardMax <= 0xFFFFFFFFULL,
              "a recovery piece file must fit FAT32");
static_assert(kRecoveryShardMax % 1024 == 0, "the shard cap is whole kilobytes");
static_assert(kRecoveryPieceBase + kRecoveryCountMax <= 0xFFFF, "piece numbers are 16-bit");
static_assert(kRecoveryPieceBase > kLastPieceNumber, "no data piece uses a recovery number");

// Offsets inside the table.
constexpr size_t kSignatureAt = 0;
constexpr size_t kVersionAt = 4;
constexpr size_t kCountAt = 5;
constexpr size_t kDataPiecesAt = 6;
constexpr size_t kNumberAt = 7;
constexpr size_t kShardAt = 8;
constexpr size_t kParityCrcAt = 16;
constexpr size_t kEntriesAt = 20;
// Counts and number, enough to know the table's length.
constexpr size_t kHeadBytes = kNumberAt + 1;

uint64_t GetLe64(const uint8_t* p) {
  return GetLe32(p) | static_cast<uint64_t>(GetLe32(p + 4)) << 32;
}

void SetLe64(uint8_t* p, uint64_t value) {
  SetLe32(p, static_cast<uint32_t>(value));
  SetLe32(p + 4, static_cast<uint32_t>(value >> 32));
}

bool CountsFit(unsigned count, unsigned data_pieces, unsigned number) {
  return count >= 1 && count <= kRecoveryCountMax && data_pieces >= 1 &&
         data_pieces + count <= kRecoveryShardsMax && number >= 1 && number <= count;
}

}  // namespace

uint16_t RecoveryPieceNumber(uint8_t number) {
  return static_cast<uint16_t>(kRecoveryPieceBase + number);
}

uint8_t RecoveryNumberOf(uint16_t piece_number) {
  if (piece_number <= kRecoveryPieceBase || piece_number > kRecoveryPieceBase + kRecoveryCountMax) {
    return 0;
  }
  return static_cast<uint8_t>(piece_number - kRecoveryPieceBase);
}

void RecoveryPieceSuffix(uint8_t number, char out[4]) {
  out[0] = 'R';
  out[1] = static_cast<char>('0' + number / 10 % 10);
  out[2] = static_cast<char>('0' + number % 10);
  out[3] = '\0';
}

size_t RecoveryTableBytes(uint8_t data_pieces) {
  const size_t k = data_pieces > kRecoveryDataPiecesMax ? kRecoveryDataPiecesMax : data_pieces;
  return kRecoveryTableFixedBytes + k * kRecoveryEntryBytes;
}

uint64_t RecoveryParityOffset(const RecoveryTable& table) {
  return kPieceHeaderSize + RecoveryTableBytes(table.data_pieces);
}

uint64_t RecoveryPieceFileSize(const RecoveryTable& table) {
  return RecoveryParityOffset(table) + table.shard_length;
}

RecoveryStatus CheckRecoveryTable(const RecoveryTable& t) {
  if (!CountsFit(t.recovery_count, t.data_pieces, t.number)) return RecoveryStatus::kBadCounts;
  if (t.shard_length > kRecoveryShardMax) return RecoveryStatus::kBadLengths;
  bool longest = false;
  for (size_t i = 0; i < t.data_pieces; ++i) {
    if (t.lengths[i] > t.shard_length) return RecoveryStatus::kBadLengths;
    if (t.lengths[i] == t.shard_length) longest = true;
  }
  return longest ? RecoveryStatus::kOk : RecoveryStatus::kBadLengths;
}

size_t WriteRecoveryTable(const RecoveryTable& t, uint8_t* out) {
  if (CheckRecoveryTable(t) != RecoveryStatus::kOk) return 0;
  const size_t bytes = RecoveryTableBytes(t.data_pieces);
  std::memcpy(out + kSignatureAt, kRecoveryTableSignature, 4);
  out[kVersionAt] = kRecoveryTableVersion;
  out[kCountAt] = t.recovery_count;
  out[kDataPiecesAt] = t.data_pieces;
  out[kNumberAt] = t.number;
  SetLe64(out + kShardAt, t.shard_length);
  SetLe32(out + kParityCrcAt, t.parity_crc);
  for (size_t i = 0; i < t.data_pieces; ++i) {
    uint8_t* entry = out + kEntriesAt + i * kRecoveryEntryBytes;
    SetLe64(entry, t.lengths[i]);
    SetLe32(entry + 8, t.crcs[i]);
  }
  SetLe32(out + bytes - 4, Crc32Update(0, out, bytes - 4));
  return bytes;
}

RecoveryStatus ReadRecoveryTable(const uint8_t* bytes, size_t available, RecoveryTable* out) {
  if (available < kHeadBytes) return RecoveryStatus::kShort;
  if (std::memcmp(bytes + kSignatureAt, kRecoveryTableSignature, 4) != 0 ||
      bytes[kVersionAt] != kRecoveryTableVersion) {
    return RecoveryStatus::kNotTable;
  }
  // The counts bound the length before anything behind them is read.
  if (!CountsFit(bytes[kCountAt], bytes[kDataPiecesAt], bytes[kNumberAt])) {
    return RecoveryStatus::kBadCounts;
  }
  const size_t length = RecoveryTableBytes(bytes[kDataPiecesAt]);
  if (available < length) return RecoveryStatus::kShort;
  if (GetLe32(bytes + length - 4) != Crc32Update(0, bytes, length - 4)) {
    return RecoveryStatus::kBadChecksum;
  }
  std::memset(out, 0, sizeof *out);
  out->recovery_count = bytes[kCountAt];
  out->data_pieces = bytes[kDataPiecesAt];
  out->number = bytes[kNumberAt];
  out->shard_length = GetLe64(bytes + kShardAt);
  out->parity_crc = GetLe32(bytes + kParityCrcAt);
  for (size_t i = 0; i < out->data_pieces; ++i) {
    const uint8_t* entry = bytes + kEntriesAt + i * kRecoveryEntryBytes;
    out->lengths[i] = GetLe64(entry);
    out->crcs[i] = GetLe32(entry + 8);
  }
  return CheckRecoveryTable(*out);
}

uint64_t DataOffsetOf(const RecoveryTable& table, int place) {
  uint64_t at = 0;
  for (int i = 1; i < place && i <= static_cast<int>(kRecoveryDataPiecesMax); ++i)
    at += table.lengths[i - 1];
  return at;
}

void MakeRecoveryHeader(const uint8_t* set_block, const RecoveryTable& table, uint8_t* out) {
  if (out != set_block) std::memcpy(out, set_block, kPieceHeaderSize);
  SetHeaderPieceNumber(out, RecoveryPieceNumber(table.number));
  ExtensionRecord record;
  if (ReadExtensionRecord(out, &record)) {
    record.recovery_count = table.recovery_count;
    record.flags = static_cast<uint8_t>(record.flags & ~kExtensionHasDataCrc);
    record.data_crc = 0;
    WriteExtensionRecord(out, record);
  }
}

RecoveryStatus CheckRecoveryHeader(const uint8_t* block, const RecoveryTable& table) {
  if (GetHeaderPieceNumber(block) != RecoveryPieceNumber(table.number)) {
    return RecoveryStatus::kOtherHeader;
  }
  ExtensionRecord record;
  if (!ReadExtensionRecord(block, &record) || record.recovery_count != table.recovery_count) {
    return RecoveryStatus::kOtherHeader;
  }
  // At most 254 lengths of at most the shard cap each: no overflow.
  uint64_t total = 0;
  const size_t k =
      table.data_pieces > kRecoveryDataPiecesMax ? kRecoveryDataPiecesMax : table.data_pieces;
  for (size_t i = 0; i < k; ++i) total += table.lengths[i];
  return total == GetHeaderSize64(block) ? RecoveryStatus::kOk : RecoveryStatus::kOtherHeader;
}

}  // namespace karv
