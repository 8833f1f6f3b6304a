#ifndef KARV_PIECESET_PLACE_RECORD_H_
#define KARV_PIECESET_PLACE_RECORD_H_

#include <cstddef>
#include <cstdint>

#include "pieceset/extension_record.h"

namespace karv {

/// The place record: where a piece's data begins in the divided file, so
/// that one piece alone (the last written on a removable medium) says where
/// the set goes on. It follows the stamp record directly, in the same zero
/// filler, and only there: a long name of more than kPlaceNameMax bytes
/// leaves no room, and such a set has none. Readers that came before it never
/// look past the stamp record. A block with a wrong signature or checksum,
/// nonzero reserved bytes, or no valid stamp record before it has none.
/// Byte layout: docs/piece-extension-record.md. This file is its only
/// definition.

constexpr uint8_t kPlaceSignature[4] = {'K', 'V', 'P', '1'};
/// Signature, data offset, flags, three reserved bytes, checksum.
constexpr size_t kPlaceBytes = 4 + 8 + 1 + 3 + 4;  // 20
/// Longest long name that leaves room for the place record.
constexpr size_t kPlaceNameMax = kStampNameMax - kPlaceBytes;  // 136
/// Flag bit reserved for sets divided from a stream; 0 in every other set.
constexpr uint8_t kPlaceFromStream = 0x01;

struct PlaceRecord {
  uint64_t data_offset;  ///< file offset of the piece's first data byte
  uint8_t flags;         ///< kPlaceFromStream or 0
};

/// The record of a piece whose data begins at data_offset, flags 0.
PlaceRecord BuildPlaceRecord(uint64_t data_offset);

/// Writes record after the valid stamp record of block. False (block
/// unchanged) when the block has no stamp record or no room after it.
bool WritePlaceRecord(uint8_t* block, const PlaceRecord& record);

/// Reads the place record of block into out. False (out untouched) when it
/// has none.
bool ReadPlaceRecord(const uint8_t* block, PlaceRecord* out);

/// Sets the data offset of the place record already in block, its flags
/// kept. False (block unchanged) when the block has none.
bool SetPlaceDataOffset(uint8_t* block, uint64_t data_offset);

/// Zeroes the place record's bytes: the block then has none.
void ClearPlaceRecord(uint8_t* block);

}  // namespace karv

#endif  // KARV_PIECESET_PLACE_RECORD_H_
