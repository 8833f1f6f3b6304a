#ifndef KARV_PIECESET_RECOVERY_RECORD_H_
#define KARV_PIECESET_RECOVERY_RECORD_H_

#include <cstddef>
#include <cstdint>

#include "pieceset/extension_record.h"
#include "pieceset/recovery_groups.h"

namespace karv {

/// A recovery piece (BASE.R01 to BASE.R99, on past R99 for a set of several
/// groups, written after a set's data pieces): the set's header block with
/// piece number kRecoveryPieceBase + its index q (no data piece uses those;
/// the stub and combine stop at 999 and never open one), the recovery table
/// right after
/// the header block, then the parity: shard_length bytes. The table says
/// what a rebuild needs: the counts, every data piece's length and data CRC,
/// and a CRC of the parity; it has its own checksum. A table read from a
/// file is outside input: the reader accepts only one whose every count and
/// length lies inside the limits below, so that no caller can be led to read
/// or write past a buffer. Byte layout: docs/piece-extension-record.md. This
/// file is its only definition.

/// Piece number of recovery piece q (1 to 693): 1000 + q.
constexpr uint16_t kRecoveryPieceBase = 1000;
/// Data pieces plus recovery pieces: the code works over GF(2^8).
constexpr size_t kRecoveryShardsMax = 255;
constexpr size_t kRecoveryDataPiecesMax = kRecoveryShardsMax - 1;  // 254
constexpr uint8_t kRecoveryTableSignature[4] = {'K', 'V', 'R', '1'};
constexpr uint8_t kRecoveryTableVersion = 1;
/// The table of a set of several groups: the same entries for every data
/// piece of the set, and the groups, this piece's group and a 16-bit count.
constexpr uint8_t kRecoveryTableVersionGroups = 2;
/// Signature, version, counts, number, shard length, parity CRC, checksum.
constexpr size_t kRecoveryTableFixedBytes = 4 + 1 + 1 + 1 + 1 + 8 + 4 + 4;  // 24
/// One entry per data piece: its data length and data CRC.
constexpr size_t kRecoveryEntryBytes = 8 + 4;
constexpr size_t kRecoveryTableMaxBytes =
    kRecoveryTableFixedBytes + kRecoveryDataPiecesMax * kRecoveryEntryBytes;  // 3072
/// The same of version 2: a 16-bit count and the group's two bytes more.
constexpr size_t kRecoveryGroupsTableFixedBytes = kRecoveryTableFixedBytes + 4;  // 28
/// Room for any table, of one group or several.
constexpr size_t kRecoveryTableBufferBytes =
    kRecoveryGroupsTableFixedBytes + kRecoverySetPiecesMax * kRecoveryEntryBytes;  // 12016
/// Longest shard (the longest data piece's data, and each recovery piece's
/// parity): whole kilobytes such that a recovery piece file, header and
/// largest table included, still fits FAT32 (2^32 - 1 bytes).
constexpr uint64_t kRecoveryShardMax = 0x100000000ULL - 5 * 1024;
/// The same for a set of several groups, whose table takes up to 12 KiB.
constexpr uint64_t kRecoveryGroupsShardMax = 0x100000000ULL - 14 * 1024;
inline uint64_t RecoveryShardMaxOf(int groups) {
  return groups > 1 ? kRecoveryGroupsShardMax : kRecoveryShardMax;
}

/// A recovery table as the program sees it: every data piece of the set,
/// whatever its group. Entries past data_pieces are not used.
struct RecoveryTable {
  uint8_t recovery_count;  ///< N, recovery pieces of each group: 1 to 99
  uint16_t data_pieces;    ///< K, data pieces of the set: 1 to 999
  uint8_t groups = 1;      ///< G, RecoveryGroupsFor(K, N); 1: table version 1
  uint8_t group = 0;       ///< this piece's group, 0 to G - 1
  uint8_t number;          ///< this piece's number in its group, 1 to N (BASE.R01 is 1)
  uint64_t shard_length;   ///< the longest data piece's data bytes, = parity bytes
  uint32_t parity_crc;     ///< CRC-32 of this piece's parity
  uint64_t lengths[kRecoverySetPiecesMax];  ///< data bytes of data piece i + 1
  uint32_t crcs[kRecoverySetPiecesMax];     ///< data CRC of data piece i + 1
};

/// This piece's index q across the groups (the name's and header's number).
inline int RecoveryIndexOf(const RecoveryTable& table) {
  return RecoveryIndex(table.recovery_count, table.group, table.number);
}

/// Where data piece place (1 for the first) begins in the divided file: the
/// lengths of the pieces before it added up.
uint64_t DataOffsetOf(const RecoveryTable& table, int place);

/// Why a table or a recovery piece's header block was not accepted.
enum class RecoveryStatus : uint8_t {
  kOk,
  kShort,        ///< fewer bytes than the table needs
  kNotTable,     ///< wrong signature or version
  kBadCounts,    ///< N, K, G, the group or the number out of range, or G not K's
  kBadLengths,   ///< shard length above the cap, a piece longer, or none that long
  kBadChecksum,  ///< the table's checksum differs
  kOtherHeader,  ///< the header block's piece number, count or size does not fit the table
};

/// Piece number of recovery piece index q (1 to 693).
uint16_t RecoveryPieceNumber(int index);
/// The recovery piece index (1 to 693) that piece_number stands for, or 0
/// when it is not a recovery piece's.
int RecoveryNumberOf(uint16_t piece_number);

/// The name suffix of recovery piece index q: "R01" to "R99" for 1 to 99,
/// then the letter after R for each hundred and q mod 100 ("S00" is 100,
/// "X93" is 693).
void RecoveryPieceSuffix(int index, char out[4]);

/// Bytes of the table of a set of data_pieces data pieces in groups
/// groups: 24 + 12 per piece for one group, 28 + 12 per piece for more.
size_t RecoveryTableBytes(int data_pieces, int groups = 1);
/// Where the parity begins in the piece file, and the whole file's size.
uint64_t RecoveryParityOffset(const RecoveryTable& table);
uint64_t RecoveryPieceFileSize(const RecoveryTable& table);

/// kOk when table holds counts and lengths the reader would accept.
RecoveryStatus CheckRecoveryTable(const RecoveryTable& table);

/// Writes table into out (room for kRecoveryTableBufferBytes) with its
/// checksum. Returns the bytes written, or 0 (nothing written) when the
/// table does not pass CheckRecoveryTable.
size_t WriteRecoveryTable(const RecoveryTable& table, uint8_t* out);

/// Reads the table at bytes, of which available can be read (the bytes
/// after the header block; more than the table is fine). kOk fills out;
/// anything else leaves out with no meaning. Never reads past
/// bytes + available.
RecoveryStatus ReadRecoveryTable(const uint8_t* bytes, size_t available, RecoveryTable* out);

/// The header block of recovery piece RecoveryIndexOf(table): a copy of the set's
/// block set_block with that piece number, its extension record (when it
/// has a valid one) giving the set's recovery count and no data CRC (the
/// table covers itself and the parity).
void MakeRecoveryHeader(const uint8_t* set_block, const RecoveryTable& table, uint8_t* out);

/// kOk when block fits table as MakeRecoveryHeader made it: the piece
/// number of its index, a valid extension record with table's recovery
/// count, and a divided file's size equal to the data pieces' lengths
/// added up. kOtherHeader otherwise. That the block belongs to the set (its
/// identity fields) the caller compares as for a data piece.
RecoveryStatus CheckRecoveryHeader(const uint8_t* block, const RecoveryTable& table);

}  // namespace karv

#endif  // KARV_PIECESET_RECOVERY_RECORD_H_
