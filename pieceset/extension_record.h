#ifndef KARV_PIECESET_EXTENSION_RECORD_H_
#define KARV_PIECESET_EXTENSION_RECORD_H_

#include <cstddef>
#include <cstdint>

#include "pieceset/crc32.h"
#include "platform/platform.h"

namespace karv {

/// The extension record: what a piece set needs beyond the 16-byte name and
/// the 32-bit size of the header block, kept in the block's zero filler at
/// 0x338-0x3FF, which DOS never loads. It holds the high 32 bits of the
/// size, the CRC-32 of the piece's own data and the whole long name. A block
/// whose record has a wrong signature, version, length or checksum has no
/// record, and is read exactly as a block without one. The flags byte's high
/// seven bits carry the set's count of recovery pieces; older sets have 0
/// there, and older readers ignore them. Byte layout:
/// docs/piece-extension-record.md. This file is its only definition.

constexpr size_t kExtensionOffset = 0x338;
/// Room for the record: up to the end of the block.
constexpr size_t kExtensionArea = 0x400 - kExtensionOffset;  // 200
constexpr uint8_t kExtensionSignature[4] = {'K', 'V', 'X', '1'};
constexpr uint8_t kExtensionVersion = 1;
/// Signature, version, length, flags, size high, data CRC, name length, CRC.
constexpr size_t kExtensionFixedBytes = 4 + 1 + 1 + 1 + 4 + 4 + 1 + 4;  // 20
/// Longest long name in bytes that fits the record.
constexpr size_t kExtensionNameMax = kExtensionArea - kExtensionFixedBytes;  // 180

/// Flag bit: data_crc holds the CRC-32 of the piece's data.
constexpr uint8_t kExtensionHasDataCrc = 0x01;
/// Most recovery pieces a set can have.
constexpr uint8_t kRecoveryCountMax = 99;

/// A record as the program sees it; name is NUL-terminated.
struct ExtensionRecord {
  uint8_t flags;           ///< kExtensionHasDataCrc or 0
  uint8_t recovery_count;  ///< recovery pieces of the set, 0 to kRecoveryCountMax
  uint32_t size_high;      ///< bits 32-63 of the divided file's size
  uint32_t data_crc;       ///< CRC-32 of this piece's data (after its header)
  uint8_t name_length;     ///< 0: no long name, the header's name field is the name
  char name[kExtensionNameMax + 1];
};

/// Fills out for a file of size bytes whose pieces' data CRC is data_crc,
/// with long_name (nullptr or "" for none) and no recovery pieces (set
/// recovery_count afterwards for a set with them). Returns 0, or 1 when the name
/// needs more than kExtensionNameMax bytes (out then has no name).
int BuildExtensionRecord(uint64_t size, uint32_t data_crc, const char* long_name,
                         ExtensionRecord* out);

/// Writes record at block offset 0x338 and zeroes the rest of the area. A
/// recovery_count of 0 gives the bytes that sets without recovery pieces
/// have always had.
void WriteExtensionRecord(uint8_t* block, const ExtensionRecord& record);

/// Zeroes the record area: the block then has no record.
void ClearExtensionRecord(uint8_t* block);

/// Reads the record of block into out. False (out untouched) when the block
/// has none: wrong signature, version, length or checksum, or a name with a
/// NUL byte in it. A recovery count above kRecoveryCountMax reads as 0.
bool ReadExtensionRecord(const uint8_t* block, ExtensionRecord* out);

/// Sets only the data CRC of the record already in block and its checksum;
/// the records after it (stamp, place) stay. Returns false when the block has no valid
/// record.
bool SetExtensionDataCrc(uint8_t* block, uint32_t data_crc);

/// Sets only the size's high 32 bits in the record already in block and
/// its checksum; the stamp and place records after it stay. False when the
/// block has no valid record.
bool SetExtensionSizeHigh(uint8_t* block, uint32_t size_high);

/// Sets only the recovery count of the record already in block and its
/// checksum; the stamp and place records after it stay. False when the
/// block has no valid record or count is above kRecoveryCountMax.
bool SetExtensionRecoveryCount(uint8_t* block, uint8_t count);

/// The stamp record: the divided file's Unix permission bits and its
/// modification time to the nanosecond, which the DOS fields at 0x082 and
/// 0x084 cannot hold (2-second steps, 1980 to 2107). It follows the
/// extension record's checksum directly, in the same zero filler, when it
/// fits the area (a long name of at most kStampNameMax bytes); readers that
/// came before it never look past the extension record's length.
constexpr uint8_t kStampSignature[4] = {'K', 'V', 'S', '1'};
/// Signature, mode, seconds, nanoseconds, checksum.
constexpr size_t kStampBytes = 4 + 4 + 8 + 4 + 4;  // 24
/// Longest long name that leaves room for the stamp record.
constexpr size_t kStampNameMax = kExtensionNameMax - kStampBytes;  // 156

/// The stamp a record carries: the host's own (permission bits, seconds
/// since 1970 UTC, nanoseconds).
using StampRecord = FileStamp;

/// Writes stamp after the valid extension record of block. False (block
/// unchanged) when the block has no record or the stamp does not fit after it.
bool WriteStampRecord(uint8_t* block, const StampRecord& stamp);

/// Reads the stamp record of block into out. False (out untouched) when
/// there is none: no valid extension record before it, a wrong signature
/// or checksum, or nanoseconds of a second or more.
bool ReadStampRecord(const uint8_t* block, StampRecord* out);

/// The whole size of the divided file: the 32 bits at 0x086, plus the high
/// bits of a valid record.
uint64_t GetHeaderSize64(const uint8_t* block);

/// The divided file's name: the long name of a valid record, else the
/// header's name field. out holds kExtensionNameMax + 1 bytes; returns the
/// length.
size_t GetDividedFileName(const uint8_t* block, char* out);

/// True when name cannot stand in the header's name field as it is: longer
/// than 15 bytes, or a name DOS does not accept (a character outside the
/// DOS set, a byte of 0x80 or more, a leading or second dot, a device name
/// such as CON). Letters of either case are fine (DOS upper-cases them), and
/// so is a base or extension longer than 8.3 (DOS cuts it).
bool NameNeedsRecord(const char* name);

/// Whether all of [p, end) is well-formed UTF-8: a host name then (its
/// characters go to DOS in Shift JIS). Any other name is read as Shift JIS.
bool IsUtf8Name(const unsigned char* p, const unsigned char* end);

/// Whether a name holds a byte that acts on a terminal: a C0 control, DEL,
/// or a C1 control (an 8-bit terminal takes 0x9B for an escape sequence). A
/// name that is well-formed UTF-8 throughout holds C1 as U+0080-U+009F; any
/// other is read as Shift JIS, where a byte 0x80-0x9F stands alone unless it
/// begins a double-byte character. No piece set carries such a name: divide
/// refuses the source, combine refuses the header.
bool NameHoldsControl(const char* name);

/// A DOS-legal upper-case 8.3 name made from long_name, as FAT aliases are:
/// blanks and all dots but the last dropped, leading dots dropped, other
/// characters DOS does not allow become '_', the base cut to 6 bytes and
/// "~1" added, the extension the first 3 bytes of the part after the last
/// dot. "holiday video 2026.mp4" gives "HOLIDA~1.MP4". Japanese names go to
/// DOS in Shift JIS: a name that is UTF-8 throughout has its characters
/// converted, any other is read as Shift JIS; a double-byte character stays
/// whole (never cut, never upper-cased) and a half-width katakana byte
/// stays; what Shift JIS cannot hold becomes '_'. out holds at most 12
/// bytes and the NUL.
void MakeShortDosName(const char* long_name, char out[13]);

/// The name a divide stores in the header's name field for a file named
/// name: name itself, or MakeShortDosName of it when NameNeedsRecord.
/// out holds kHeaderNameSize bytes.
void HeaderFieldNameOf(const char* name, char out[16]);

}  // namespace karv

#endif  // KARV_PIECESET_EXTENSION_RECORD_H_
