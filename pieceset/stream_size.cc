/*
 * Handles the 64-bit size split between the header and its extension record, and judges whether a
 * piece's size suits its set; stream pieces may differ where file pieces must match.
 */
#include "pieceset/stream_size.h"

#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/place_record.h"

namespace karv {

bool IsStreamPiece(const uint8_t* block) {
  PlaceRecord place;
  return ReadPlaceRecord(block, &place) && (place.flags & kPlaceFromStream) != 0;
}

bool SetHeaderSize64(uint8_t* block, uint64_t size) {
  // The record goes first because it can fail; in the other order a failure would leave the low
  // field changed.
  if (!SetExtensionSizeHigh(block, static_cast<uint32_t>(size >> 32))) return false;
  SetHeaderSize(block, static_cast<uint32_t>(size));
  return true;
}

bool PieceSizeFitsSet(const uint8_t* block, uint64_t set_size) {
  const uint64_t size = GetHeaderSize64(block);
  PlaceRecord place;
  if (!ReadPlaceRecord(block, &place) || (place.flags & kPlaceFromStream) == 0 ||
      GetHeaderPieceNumber(block) == kLastPieceNumber) {
    return size == set_size;
  }
  return size <= set_size && size >= place.data_offset;
}

bool SameSetSize(const uint8_t* a, const uint8_t* b) {
  return GetHeaderSize64(a) == GetHeaderSize64(b) || IsStreamPiece(a) || IsStreamPiece(b);
}

}  // namespace karv
