/*
 * Converts recovery tables to and from bytes, and ties each table to the header block of its
 * piece. A set of one group uses the version 1 layout and a set of several the wider version 2,
 * but both share the entry format, the closing checksum and the same checks. Writing checks the
 * table before it touches the output; reading settles signature, version, counts and checksum
 * before it fills the result, then checks the lengths. The header functions derive the piece
 * number from the table's index and compare the set's size with the sum of the data lengths.
 */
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
// Lets a piece number alone tell a data piece from a recovery piece, which RecoveryNumberOf relies
// on.
static_assert(kRecoveryPieceBase > kLastPieceNumber, "no data piece uses a recovery number");

static_assert(kPieceHeaderSize + kRecoveryTableBufferBytes + kRecoveryGroupsShardMax <=
                  0xFFFFFFFFULL,
              "a recovery piece file of several groups must fit FAT32");
static_assert(kRecoveryPieceBase + kRecoveryIndexMax <= 0xFFFF, "piece numbers are 16-bit");

// Offsets inside the table of version 1.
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

// Version 2 (several groups): the same signature, version and N; then
// the groups, this piece's group (1 to G), its number, a zero byte and the
// 16-bit count of data pieces before the shard length.
constexpr size_t kGroupsAt = 6;
// Stored from 1 while RecoveryTable counts groups from 0, so writer and reader shift it by one.
constexpr size_t kGroupAt = 7;
constexpr size_t kGroupNumberAt = 8;
constexpr size_t kReservedAt = 9;
constexpr size_t kWideDataPiecesAt = 10;
constexpr size_t kWideShardAt = 12;
constexpr size_t kWideParityCrcAt = 20;
constexpr size_t kWideEntriesAt = 24;
constexpr size_t kWideHeadBytes = kWideShardAt;

uint64_t GetLe64(const uint8_t* p) {
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  return GetLe32(p) | static_cast<uint64_t>(GetLe32(p + 4)) << 32;
}

void SetLe64(uint8_t* p, uint64_t value) {
  SetLe32(p, static_cast<uint32_t>(value));
  SetLe32(p + 4, static_cast<uint32_t>(value >> 32));
}

// One rule for both versions: the groups are those K and N give.
bool CountsFit(unsigned count, unsigned data_pieces, unsigned groups, unsigned group,
               unsigned number) {
  if (count < 1 || count > kRecoveryCountMax || number < 1 || number > count) return false;
  const int want = RecoveryGroupsFor(static_cast<int>(data_pieces), static_cast<int>(count));
  // The stored group count is not taken on its word: 999 data pieces with 2 recovery pieces per
  // group need 4 groups, so a table that says 3 is refused. A want of 0 means the data piece count
  // is out of range.
  return want != 0 && groups == static_cast<unsigned>(want) && group < groups;
}

}  // namespace

uint16_t RecoveryPieceNumber(int index) {
  return static_cast<uint16_t>(kRecoveryPieceBase + index);
}

int RecoveryNumberOf(uint16_t piece_number) {
  // Indexes start at 1, so the base itself is no recovery number and 0 is free to mean "not a
  // recovery piece".
  if (piece_number <= kRecoveryPieceBase || piece_number > kRecoveryPieceBase + kRecoveryIndexMax) {
    return 0;
  }
  return piece_number - kRecoveryPieceBase;
}

void RecoveryPieceSuffix(int index, char out[4]) {
  // The hundreds move the letter on from R: index 7 gives R07, 105 gives S05 and 693 gives X93.
  // Limiting q to 0 to 999 keeps each part to one digit; a negative index gives R00.
  const int q = index < 0 ? 0 : index % 1000;
  out[0] = static_cast<char>('R' + q / 100);
  out[1] = static_cast<char>('0' + q / 10 % 10);
  out[2] = static_cast<char>('0' + q % 10);
  out[3] = '\0';
}

size_t RecoveryTableBytes(int data_pieces, int groups) {
  // Counts are clamped rather than refused, so the size stays bounded even for a table that was
  // not checked: a negative count gives the fixed part alone. A group count of 0 is sized as one
  // group.
  if (groups <= 1) {
    const size_t k = data_pieces > static_cast<int>(kRecoveryDataPiecesMax)
                         ? kRecoveryDataPiecesMax
                         : static_cast<size_t>(data_pieces < 0 ? 0 : data_pieces);
    return kRecoveryTableFixedBytes + k * kRecoveryEntryBytes;
  }
  const size_t k = data_pieces > kRecoverySetPiecesMax
                       ? kRecoverySetPiecesMax
                       : static_cast<size_t>(data_pieces < 0 ? 0 : data_pieces);
  return kRecoveryGroupsTableFixedBytes + k * kRecoveryEntryBytes;
}

uint64_t RecoveryParityOffset(const RecoveryTable& table) {
  return kPieceHeaderSize + RecoveryTableBytes(table.data_pieces, table.groups);
}

uint64_t RecoveryPieceFileSize(const RecoveryTable& table) {
  return RecoveryParityOffset(table) + table.shard_length;
}

RecoveryStatus CheckRecoveryTable(const RecoveryTable& t) {
  // Must come first: it limits data_pieces to 999 before the loop below uses it as an index bound.
  if (!CountsFit(t.recovery_count, t.data_pieces, t.groups, t.group, t.number)) {
    return RecoveryStatus::kBadCounts;
  }
  if (t.shard_length > RecoveryShardMaxOf(t.groups)) return RecoveryStatus::kBadLengths;
  // The shard must be exactly as long as the longest piece. Lengths 100, 100 and 40 fit a shard of
  // 100; a shard of 120 fails because no piece reaches it, and one of 90 because two exceed it.
  bool longest = false;
  for (size_t i = 0; i < t.data_pieces; ++i) {
    if (t.lengths[i] > t.shard_length) return RecoveryStatus::kBadLengths;
    if (t.lengths[i] == t.shard_length) longest = true;
  }
  return longest ? RecoveryStatus::kOk : RecoveryStatus::kBadLengths;
}

size_t WriteRecoveryTable(const RecoveryTable& t, uint8_t* out) {
  // A refused table returns 0 with out untouched. Otherwise out must have room for
  // RecoveryTableBytes of this table.
  if (CheckRecoveryTable(t) != RecoveryStatus::kOk) return 0;
  const size_t bytes = RecoveryTableBytes(t.data_pieces, t.groups);
  std::memcpy(out + kSignatureAt, kRecoveryTableSignature, 4);
  out[kCountAt] = t.recovery_count;
  size_t entries = kEntriesAt;
  if (t.groups == 1) {
    out[kVersionAt] = kRecoveryTableVersion;
    out[kDataPiecesAt] = static_cast<uint8_t>(t.data_pieces);
    out[kNumberAt] = t.number;
    SetLe64(out + kShardAt, t.shard_length);
    SetLe32(out + kParityCrcAt, t.parity_crc);
  } else {
    out[kVersionAt] = kRecoveryTableVersionGroups;
    out[kGroupsAt] = t.groups;
    out[kGroupAt] = static_cast<uint8_t>(t.group + 1);
    out[kGroupNumberAt] = t.number;
    out[kReservedAt] = 0;
    // The count needs two bytes here, low one first: 999 is stored as E7 03.
    out[kWideDataPiecesAt] = static_cast<uint8_t>(t.data_pieces);
    out[kWideDataPiecesAt + 1] = static_cast<uint8_t>(t.data_pieces >> 8);
    SetLe64(out + kWideShardAt, t.shard_length);
    SetLe32(out + kWideParityCrcAt, t.parity_crc);
    entries = kWideEntriesAt;
  }
  for (size_t i = 0; i < t.data_pieces; ++i) {
    uint8_t* entry = out + entries + i * kRecoveryEntryBytes;
    SetLe64(entry, t.lengths[i]);
    SetLe32(entry + 8, t.crcs[i]);
  }
  // Written last because it covers everything before it, entries included.
  SetLe32(out + bytes - 4, Crc32Update(0, out, bytes - 4));
  return bytes;
}

RecoveryStatus ReadRecoveryTable(const uint8_t* bytes, size_t available, RecoveryTable* out) {
  // Eight bytes reach through the version 1 counts; version 2 needs twelve, which can be asked for
  // only once the version is known.
  if (available < kHeadBytes) return RecoveryStatus::kShort;
  if (std::memcmp(bytes + kSignatureAt, kRecoveryTableSignature, 4) != 0) {
    return RecoveryStatus::kNotTable;
  }
  const bool wide = bytes[kVersionAt] == kRecoveryTableVersionGroups;
  if (!wide && bytes[kVersionAt] != kRecoveryTableVersion) return RecoveryStatus::kNotTable;
  if (wide && available < kWideHeadBytes) return RecoveryStatus::kShort;
  // The counts bound the length before anything behind them is read.
  unsigned k, groups, group, number;
  if (wide) {
    k = GetLe16(bytes + kWideDataPiecesAt);
    groups = bytes[kGroupsAt];
    group = bytes[kGroupAt] - 1u;  // 0 wraps: out of range
    number = bytes[kGroupNumberAt];
    // A table of version 2 is of several groups only, and its spare byte is zero.
    if (groups < 2 || bytes[kReservedAt] != 0) return RecoveryStatus::kBadCounts;
  } else {
    k = bytes[kDataPiecesAt];
    groups = 1;
    group = 0;
    number = bytes[kNumberAt];
  }
  if (!CountsFit(bytes[kCountAt], k, groups, group, number)) return RecoveryStatus::kBadCounts;
  const size_t length = RecoveryTableBytes(static_cast<int>(k), static_cast<int>(groups));
  // The length follows from counts already found valid, so kShort here means that a plausible
  // table was cut off or that more of it must be read.
  if (available < length) return RecoveryStatus::kShort;
  if (GetLe32(bytes + length - 4) != Crc32Update(0, bytes, length - 4)) {
    return RecoveryStatus::kBadChecksum;
  }
  *out = RecoveryTable();
  // The table is filled only now, so the failures above leave out as it was.
  out->recovery_count = bytes[kCountAt];
  out->data_pieces = static_cast<uint16_t>(k);
  out->groups = static_cast<uint8_t>(groups);
  out->group = static_cast<uint8_t>(group);
  out->number = static_cast<uint8_t>(number);
  out->shard_length = GetLe64(bytes + (wide ? kWideShardAt : kShardAt));
  out->parity_crc = GetLe32(bytes + (wide ? kWideParityCrcAt : kParityCrcAt));
  const size_t entries = wide ? kWideEntriesAt : kEntriesAt;
  for (size_t i = 0; i < out->data_pieces; ++i) {
    const uint8_t* entry = bytes + entries + i * kRecoveryEntryBytes;
    out->lengths[i] = GetLe64(entry);
    out->crcs[i] = GetLe32(entry + 8);
  }
  // A matching checksum shows that the bytes are as written, not that the lengths agree with the
  // shard. If this check fails, out is already filled and must not be used.
  return CheckRecoveryTable(*out);
}

uint64_t DataOffsetOf(const RecoveryTable& table, int place) {
  uint64_t at = 0;
  // Adds up the pieces before place: with lengths 100, 100 and 40, place 3 begins at 200 and place
  // 1 at 0. The second condition stops a place beyond the table from reading past its 999 lengths.
  for (int i = 1; i < place && i <= kRecoverySetPiecesMax; ++i) at += table.lengths[i - 1];
  return at;
}

void MakeRecoveryHeader(const uint8_t* set_block, const RecoveryTable& table, uint8_t* out) {
  // The block may be changed in place; copying it onto itself with memcpy would be undefined.
  if (out != set_block) std::memcpy(out, set_block, kPieceHeaderSize);
  SetHeaderPieceNumber(out, RecoveryPieceNumber(RecoveryIndexOf(table)));
  ExtensionRecord record;
  // Without a valid extension record only the piece number changes, and CheckRecoveryHeader then
  // refuses the block.
  if (ReadExtensionRecord(out, &record)) {
    record.recovery_count = table.recovery_count;
    // Flag and value are cleared together, so that the data CRC copied from set_block is not taken
    // for this piece's.
    record.flags = static_cast<uint8_t>(record.flags & ~kExtensionHasDataCrc);
    record.data_crc = 0;
    WriteExtensionRecord(out, record);
  }
}

RecoveryStatus CheckRecoveryHeader(const uint8_t* block, const RecoveryTable& table) {
  if (GetHeaderPieceNumber(block) != RecoveryPieceNumber(RecoveryIndexOf(table))) {
    return RecoveryStatus::kOtherHeader;
  }
  ExtensionRecord record;
  if (!ReadExtensionRecord(block, &record) || record.recovery_count != table.recovery_count) {
    return RecoveryStatus::kOtherHeader;
  }
  // At most 999 lengths of at most the shard cap each: no overflow.
  uint64_t total = 0;
  // The table may come here unchecked, so the count is capped before it is used as an index bound.
  const size_t k =
      table.data_pieces > kRecoverySetPiecesMax ? kRecoverySetPiecesMax : table.data_pieces;
  for (size_t i = 0; i < k; ++i) total += table.lengths[i];
  return total == GetHeaderSize64(block) ? RecoveryStatus::kOk : RecoveryStatus::kOtherHeader;
}

}  // namespace karv
