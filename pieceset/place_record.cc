/*
 * Stores and reads a small checksummed record whose position is not fixed but worked out from the
 * records before it. Reading, writing and clearing all go through PlaceOffset, so the extension
 * and stamp records must be in the block first, and a change of the long name's length moves the
 * place. Offset 0 serves as "no place", which cannot clash with a real one since the record lies
 * behind the others.
 */
#include "pieceset/place_record.h"

#include <cstring>

#include "pieceset/crc32.h"
#include "pieceset/piece_header.h"

namespace karv {
namespace {

static_assert(kExtensionOffset + kExtensionFixedBytes + kPlaceNameMax + kStampBytes + kPlaceBytes ==
                  kPieceHeaderSize,
              "the longest name with both records fills the area");

constexpr size_t kOffsetAt = 4;
constexpr size_t kFlagsAt = 12;
constexpr size_t kReservedAt = 13;
constexpr size_t kChecksumAt = 16;

// Where the place record starts: right after a valid stamp record (0 when
// the block has none, or no room is left after it).
size_t PlaceOffset(const uint8_t* block) {
  ExtensionRecord record;
  StampRecord stamp;
  if (!ReadExtensionRecord(block, &record) || !ReadStampRecord(block, &stamp)) return 0;
  const size_t at = kExtensionOffset + kExtensionFixedBytes + record.name_length + kStampBytes;
  // A name of kPlaceNameMax (136) bytes makes the record end exactly at the block's end; one of
  // 137 would pass it by a byte and gives 0.
  return at + kPlaceBytes <= kPieceHeaderSize ? at : 0;
}

}  // namespace

PlaceRecord BuildPlaceRecord(uint64_t data_offset) {
  PlaceRecord record;
  record.data_offset = data_offset;
  record.flags = 0;
  return record;
}

bool WritePlaceRecord(uint8_t* block, const PlaceRecord& record) {
  const size_t at = PlaceOffset(block);
  if (at == 0) return false;
  uint8_t* r = block + at;
  // Zeroing first sets the reserved bytes, which the reader requires to be 0 and the checksum
  // covers.
  std::memset(r, 0, kPlaceBytes);
  std::memcpy(r, kPlaceSignature, 4);
  SetLe32(r + kOffsetAt, static_cast<uint32_t>(record.data_offset));
  SetLe32(r + kOffsetAt + 4, static_cast<uint32_t>(record.data_offset >> 32));
  r[kFlagsAt] = record.flags;
  // Comes last, since it covers the 16 bytes before it: signature, offset, flags and reserved
  // bytes.
  SetLe32(r + kChecksumAt, Crc32Update(0, r, kChecksumAt));
  return true;
}

bool ReadPlaceRecord(const uint8_t* block, PlaceRecord* out) {
  const size_t at = PlaceOffset(block);
  if (at == 0) return false;
  const uint8_t* r = block + at;
  if (std::memcmp(r, kPlaceSignature, 4) != 0) return false;
  if (r[kReservedAt] != 0 || r[kReservedAt + 1] != 0 || r[kReservedAt + 2] != 0) return false;
  if (GetLe32(r + kChecksumAt) != Crc32Update(0, r, kChecksumAt)) return false;
  out->data_offset = static_cast<uint64_t>(GetLe32(r + kOffsetAt)) |
                     (static_cast<uint64_t>(GetLe32(r + kOffsetAt + 4)) << 32);
  out->flags = r[kFlagsAt];
  return true;
}

bool SetPlaceDataOffset(uint8_t* block, uint64_t data_offset) {
  PlaceRecord record;
  if (!ReadPlaceRecord(block, &record)) return false;
  record.data_offset = data_offset;
  // Writing the whole record again renews the checksum, which a change of the offset alone would
  // leave stale.
  return WritePlaceRecord(block, record);
}

void ClearPlaceRecord(uint8_t* block) {
  const size_t at = PlaceOffset(block);
  if (at != 0) std::memset(block + at, 0, kPlaceBytes);
}

}  // namespace karv
