#include "combine/set_header_choice.h"

#include <cstring>
#include <memory>
#include <new>

#include "app/command_line.h"
#include "app/piece_names.h"
#include "app/recovery_piece_name.h"
#include "combine/piece_reader.h"
#include "combine/recovery_set.h"
#include "combine/uncounted_piece.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_record.h"

namespace karv {
namespace {

constexpr int kDataVoters = static_cast<int>(kRecoveryDataPiecesMax);
constexpr int kVoters = kDataVoters + kRecoveryCountMax;

// The name of voter i, in the order ties go by: data pieces 1 to 254, then
// R01 to R99. False when it is too long to be a name.
bool VoterName(const Job& job, int i, char* name, size_t size) {
  const int n = i <= kDataVoters ? PieceNameOf(job.paths, PieceFolder::kSource, i, name, size)
                                 : RecoveryPieceNameOf(job.paths, PieceFolder::kSource,
                                                       i - kDataVoters, name, size);
  return n <= kTextMax;
}

// The pieces that carry one block.
struct Group {
  uint8_t block[kPieceHeaderSize];  // as its lowest piece carries it
  int votes;
  bool has_first;  // piece 1 is one of them (then it is the first group)
};

// Whether voter is of group's set. An addition of recovery pieces stopped
// part way leaves data pieces of one set that differ only in the count:
// they are one group, which carries the block counting them once a data
// piece does, so that the half-added set is one set and not two.
bool JoinsGroup(const uint8_t* voter, bool data_piece, Group* group) {
  if (SameSetBlock(voter, group->block)) return true;
  if (!data_piece) return false;
  uint8_t counted[kPieceHeaderSize];
  if (CountLikeSet(voter, group->block, counted)) return SameSetBlock(counted, group->block);
  if (!CountLikeSet(group->block, voter, counted) || !SameSetBlock(counted, voter)) return false;
  std::memcpy(group->block, counted, kPieceHeaderSize);
  return true;
}

}  // namespace

bool ChooseSetHeader(const Job& job, const StartPiece& start, uint8_t* block) {
  const bool own_whole = start.block_bytes == kPieceHeaderSize;
  std::memcpy(block, start.block, kPieceHeaderSize);
  // Without room for the count the start piece's block stands, as for a
  // set of one piece.
  std::unique_ptr<Group[]> groups(new (std::nothrow) Group[kVoters]);
  if (!groups) return own_whole;
  int count = 0;
  uint8_t read[kPieceHeaderSize];
  char why[96];
  for (int i = 1; i <= kVoters; ++i) {
    char name[3 * (kTextMax + 1)];
    if (!VoterName(job, i, name, sizeof name)) continue;
    const uint8_t* voter = read;
    uint32_t bytes = 0;
    if (std::strcmp(name, start.name) == 0) {
      voter = start.block;
      bytes = start.block_bytes;
    } else if (!ReadHeaderOfFile(job.files, name, read, &bytes)) {
      continue;
    }
    if (bytes != kPieceHeaderSize) continue;
    if (i != 1 && !IsPieceHeader(voter, bytes, why, sizeof why)) continue;
    int g = 0;
    while (g < count && !JoinsGroup(voter, i <= kDataVoters, &groups[g])) ++g;
    if (g == count) {
      std::memcpy(groups[g].block, voter, kPieceHeaderSize);
      groups[g].votes = 0;
      groups[g].has_first = i == 1;
      ++count;
    }
    ++groups[g].votes;
  }
  // The most carried block that gives recovery pieces; on a tie the group
  // found first (piece 1's, then the lowest piece's) stays.
  const Group* best = nullptr;
  for (int g = 0; g < count; ++g) {
    if (SetRecoveryCount(groups[g].block) == 0) continue;
    if (best == nullptr || groups[g].votes > best->votes) best = &groups[g];
  }
  if (count > 0 && groups[0].has_first) {
    const Group& first = groups[0];
    const Group& chosen = best != nullptr && best->votes > first.votes ? *best : first;
    std::memcpy(block, chosen.block, kPieceHeaderSize);
    return true;
  }
  if (best == nullptr) return own_whole;
  std::memcpy(block, best->block, kPieceHeaderSize);
  return true;
}

int RecoveryCountOfSecondPiece(const Job& job) {
  char name[3 * (kTextMax + 1)];
  if (PieceNameOf(job.paths, PieceFolder::kSource, 2, name, sizeof name) > kTextMax) return 0;
  uint8_t block[kPieceHeaderSize];
  uint32_t bytes = 0;
  if (!ReadHeaderOfFile(job.files, name, block, &bytes) || bytes != kPieceHeaderSize) return 0;
  return SetRecoveryCount(block);
}

}  // namespace karv
