#include "combine/stream_set.h"

#include "app/command_line.h"
#include "app/piece_names.h"
#include "app/recovery_piece_name.h"
#include "combine/piece_reader.h"
#include "combine/recovery_set.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_record.h"
#include "pieceset/stream_size.h"

namespace karv {
namespace {

// The header of the piece at name, when it is a whole one of the set.
bool ReadSetHeader(const Job& job, const char* name, const uint8_t* set_block, uint8_t* block) {
  uint32_t bytes = 0;
  char why[96];
  return ReadHeaderOfFile(job.files, name, block, &bytes) && bytes == kPieceHeaderSize &&
         IsPieceHeader(block, bytes, why, sizeof why) && SameSetBlock(block, set_block);
}

}  // namespace

bool FindStreamSetSize(const Job& job, const uint8_t* set_block, uint64_t* size) {
  char name[3 * (kTextMax + 1)];
  uint8_t block[kPieceHeaderSize];
  // A recovery piece is written after the last data piece, with the whole size.
  for (int n = 1; n <= SetRecoveryCount(set_block); ++n) {
    if (RecoveryPieceNameOf(job.paths, PieceFolder::kSource, n, name, sizeof name) > kTextMax)
      break;
    if (ReadSetHeader(job, name, set_block, block) &&
        RecoveryNumberOf(GetHeaderPieceNumber(block)) != 0) {
      *size = GetHeaderSize64(block);
      return true;
    }
  }
  // A lost piece leaves a gap: the names go on to the last a set can have.
  for (int n = 1; n <= static_cast<int>(kLastPieceNumber); ++n) {
    if (PieceNameOf(job.paths, PieceFolder::kSource, n, name, sizeof name) > kTextMax) break;
    if (ReadSetHeader(job, name, set_block, block) &&
        GetHeaderPieceNumber(block) == kLastPieceNumber) {
      *size = GetHeaderSize64(block);
      return true;
    }
  }
  return false;
}

void SettleStreamSize(const Job& job, SetView* view) {
  view->size_open = false;
  if (!IsStreamPiece(view->block) || GetHeaderPieceNumber(view->block) == kLastPieceNumber) return;
  uint64_t size = 0;
  if (FindStreamSetSize(job, view->block, &size) && size >= GetHeaderSize64(view->block)) {
    SetHeaderSize64(view->block, size);
    return;
  }
  view->size_open = true;
}

void TakePieceEnd(SetView* view, const uint8_t* block) {
  if (!view->size_open || !IsStreamPiece(block)) return;
  const uint64_t end = GetHeaderSize64(block);
  if (end >= view->reference.size) view->reference.size = end;
  if (GetHeaderPieceNumber(block) == kLastPieceNumber) view->size_open = false;
}

void TakeTableSize(SetView* view) {
  if (!view->size_open || !view->have_table) return;
  uint64_t size = 0;
  for (int i = 0; i < view->table.data_pieces; ++i) size += view->table.lengths[i];
  view->reference.size = size;
  view->size_open = false;
}

}  // namespace karv
