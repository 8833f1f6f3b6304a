#include "combine/set_header_choice.h"

#include <cstring>

#include "app/command_line.h"
#include "app/recovery_piece_name.h"
#include "combine/piece_reader.h"
#include "combine/recovery_set.h"
#include "pieceset/piece_header.h"

namespace karv {
namespace {

// The pieces looked at, in turn: the first piece and the first recovery
// piece, then the next data pieces and recovery pieces. Negative numbers
// are recovery pieces.
constexpr int kCandidates[] = {1, -1, 2, 3, 4, -2, -3};
constexpr int kCandidateCount = static_cast<int>(sizeof kCandidates / sizeof kCandidates[0]);

bool ReadCandidate(const Job& job, int which, uint8_t* block, const char* skip = nullptr) {
  char name[3 * (kTextMax + 1)];
  const int n =
      which > 0 ? PieceNameOf(job.paths, PieceSide::CombineSide, which, name, sizeof name)
                : RecoveryPieceNameOf(job.paths, PieceSide::CombineSide, -which, name, sizeof name);
  if (n > kTextMax) return false;
  if (skip != nullptr && std::strcmp(name, skip) == 0) return false;
  uint32_t bytes = 0;
  return ReadHeaderOfFile(name, block, &bytes) && bytes == kPieceHeaderSize;
}

}  // namespace

void ChooseSetHeader(const Job& job, uint8_t* block, const char* opened) {
  uint8_t seen[kCandidateCount][kPieceHeaderSize];
  int seen_count = 0;
  for (int c = 0; c < kCandidateCount; ++c) {
    uint8_t* other = seen[seen_count];
    if (!ReadCandidate(job, kCandidates[c], other, opened)) continue;
    // The reference piece itself (or a copy of it) is no second opinion.
    if (std::memcmp(other, block, kPieceHeaderSize) == 0) continue;
    if (SameSetBlock(other, block)) return;
    for (int s = 0; s < seen_count; ++s) {
      if (SetRecoveryCount(other) != 0 && SameSetBlock(other, seen[s])) {
        std::memcpy(block, other, kPieceHeaderSize);
        return;
      }
    }
    ++seen_count;
  }
}

int RecoveryCountOfSecondPiece(const Job& job) {
  uint8_t block[kPieceHeaderSize];
  return ReadCandidate(job, 2, block) ? SetRecoveryCount(block) : 0;
}

}  // namespace karv
