#include "combine/set_header_choice.h"

#include <algorithm>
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
#include "pieceset/piece_number.h"
#include "pieceset/recovery_groups.h"
#include "pieceset/recovery_record.h"
#include "pieceset/set_block.h"

namespace karv {
namespace {

// Pieces 1 to 254 and R01 to R99 vote for every set: all a set of one
// group can have. A long set's later pieces vote after them.
constexpr int kDataVoters = static_cast<int>(kRecoveryDataPiecesMax);
constexpr int kRecoveryVoters = kRecoveryCountMax;
constexpr int kVotersMax = kRecoverySetPiecesMax + kRecoveryIndexMax;

// The name of data piece or recovery piece number. False when it is too
// long to be a name.
bool VoterName(const Job& job, bool data, int number, char* name, size_t size) {
  const int n = data ? PieceNameOf(job.paths, PieceFolder::kSource, number, name, size)
                     : RecoveryPieceNameOf(job.paths, PieceFolder::kSource, number, name, size);
  return n <= kTextMax;
}

// The pieces that carry one block.
struct Group {
  uint8_t block[kPieceHeaderSize];  // as its lowest piece carries it
  int votes;
  bool has_first;   // piece 1 is one of them (then it is the first group)
  bool table_read;  // one of its recovery pieces gave its table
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

// The count so far, and how far a long set's pieces reach: the most data
// pieces and recovery pieces a table read for a group gives.
struct Votes {
  Group* groups;
  int count = 0;
  int data_end = kDataVoters;
  int recovery_end = kRecoveryVoters;
};

// A group's table says how many pieces its set has: one read, from the first
// of its recovery pieces that is one (header and table fitting).
void LearnExtent(const Job& job, const char* name, int number, const uint8_t* voter, Group* group,
                 Votes* votes) {
  if (group->table_read || SetRecoveryCount(voter) == 0) return;
  const Handle h = job.files.Open(name, "rb");
  if (h == 0) return;
  RecoveryTable table;
  const bool read = ReadRecoveryPiece(job.files, h, voter, number, nullptr, &table);
  job.files.Close(h);
  if (!read) return;
  group->table_read = true;
  const int data = table.data_pieces;
  const int recovery = table.groups * table.recovery_count;
  if (data > votes->data_end) votes->data_end = std::min(data, kRecoverySetPiecesMax);
  if (recovery > votes->recovery_end) votes->recovery_end = std::min(recovery, kRecoveryIndexMax);
}

// The header block of the piece at name: the start piece's as it was read,
// any other read into read (*bytes of it). Null when it cannot be read.
const uint8_t* HeaderBlockOf(const Job& job, const StartPiece& start, const char* name,
                             uint8_t* read, uint32_t* bytes) {
  if (std::strcmp(name, start.name) == 0) {
    *bytes = start.block_bytes;
    return start.block;
  }
  return ReadHeaderOfFile(job.files, name, read, bytes) ? read : nullptr;
}

// Data piece or recovery piece number casts its vote, when the drive holds
// it with a whole piece-header block. learn: a recovery piece's table may
// tell how long its set is.
void Vote(const Job& job, const StartPiece& start, bool data, int number, bool learn,
          Votes* votes) {
  char name[3 * (kTextMax + 1)];
  if (!VoterName(job, data, number, name, sizeof name)) return;
  uint8_t read[kPieceHeaderSize];
  uint32_t bytes = 0;
  const uint8_t* voter = HeaderBlockOf(job, start, name, read, &bytes);
  if (voter == nullptr || bytes != kPieceHeaderSize) return;
  const bool first = data && number == 1;
  char why[96];
  if (!first && !IsPieceHeader(voter, bytes, why, sizeof why)) return;
  Group* groups = votes->groups;
  int g = 0;
  while (g < votes->count && !JoinsGroup(voter, data, &groups[g])) ++g;
  if (g == votes->count) {
    std::memcpy(groups[g].block, voter, kPieceHeaderSize);
    groups[g].votes = 0;
    groups[g].has_first = first;
    groups[g].table_read = false;
    ++votes->count;
  }
  ++groups[g].votes;
  if (learn && !data) LearnExtent(job, name, number, voter, &groups[g], votes);
}

// Whether the pieces from piece 1 are a set its divide finished: each a
// piece's header, piece 1's block (SameSetBlock: its time of dividing
// included) and numbered for its place, up to one that carries the last
// piece's number. A divide writes that piece after every other, so older
// pieces beside such a set are another divide's, however many. Headers only:
// a piece damaged since is judged afterwards.
bool FinishedChain(const Job& job, const StartPiece& start, uint8_t* first, int* last) {
  char name[3 * (kTextMax + 1)];
  uint8_t read[kPieceHeaderSize];
  const bool finished = IsFinishedChain([&](int p) -> const uint8_t* {
    *last = p;
    if (!VoterName(job, true, p, name, sizeof name)) return nullptr;
    uint32_t bytes = 0;
    const uint8_t* block = HeaderBlockOf(job, start, name, read, &bytes);
    char why[96];
    if (block == nullptr || bytes != kPieceHeaderSize ||
        !IsPieceHeader(block, bytes, why, sizeof why))
      return nullptr;
    if (p == 1) std::memcpy(first, block, kPieceHeaderSize);
    return block;
  });
  return finished;
}

// Whether the piece after a finished run's last, or R01, is a piece of a
// later divide than piece 1's block: then piece 1 is an older set's, left
// beside a later one whose own piece 1 is gone, and the vote decides.
bool LaterBeside(const Job& job, const StartPiece& start, const uint8_t* first, int last) {
  char name[3 * (kTextMax + 1)];
  uint8_t read[kPieceHeaderSize];
  char why[96];
  for (int i = 0; i < 2; ++i) {
    if (!VoterName(job, i == 0, i == 0 ? last + 1 : 1, name, sizeof name)) continue;
    uint32_t bytes = 0;
    const uint8_t* block = HeaderBlockOf(job, start, name, read, &bytes);
    if (block != nullptr && bytes == kPieceHeaderSize &&
        IsPieceHeader(block, bytes, why, sizeof why) &&
        GetHeaderDivideTime(block) > GetHeaderDivideTime(first)) {
      return true;
    }
  }
  return false;
}

// Whether piece 1's block stands against another block of a different file
// carried by more pieces: a whole piece header of a later divide, written
// over an older set of the name (whose pieces left beside it may be more).
// The same file divided again is still the majority's: its bytes are the
// same.
bool PieceOneStands(const uint8_t* first, const uint8_t* other) {
  char why[96];
  if (!IsPieceHeader(first, kPieceHeaderSize, why, sizeof why)) return false;
  if (GetHeaderDivideTime(first) <= GetHeaderDivideTime(other)) return false;
  uint8_t same_time[kPieceHeaderSize];
  std::memcpy(same_time, other, kPieceHeaderSize);
  SetHeaderDivideTime(same_time, GetHeaderDivideTime(first));
  return !SameSetBlock(same_time, first);
}

}  // namespace

bool ChooseSetHeader(const Job& job, const StartPiece& start, uint8_t* block) {
  const bool own_whole = start.block_bytes == kPieceHeaderSize;
  // A finished set is its piece 1's, without a vote: the pieces of an older
  // divide left beside it may be more.
  uint8_t run[kPieceHeaderSize];
  int last = 0;
  if (FinishedChain(job, start, run, &last) && !LaterBeside(job, start, run, last)) {
    std::memcpy(block, run, kPieceHeaderSize);
    return true;
  }
  std::memcpy(block, start.block, kPieceHeaderSize);
  // Without room for the count the start piece's block stands, as for a
  // set of one piece.
  std::unique_ptr<Group[]> room(new (std::nothrow) Group[kVotersMax]);
  if (!room) return own_whole;
  Votes votes;
  votes.groups = room.get();
  for (int p = 1; p <= kDataVoters; ++p) Vote(job, start, true, p, false, &votes);
  for (int r = 1; r <= kRecoveryVoters; ++r) Vote(job, start, false, r, true, &votes);
  for (int p = kDataVoters + 1; p <= votes.data_end; ++p) Vote(job, start, true, p, false, &votes);
  for (int r = kRecoveryVoters + 1; r <= votes.recovery_end; ++r) {
    Vote(job, start, false, r, false, &votes);
  }
  const Group* groups = votes.groups;
  const int count = votes.count;
  // The most carried block that gives recovery pieces; on a tie the group
  // found first (piece 1's, then the lowest piece's) stays.
  const Group* best = nullptr;
  for (int g = 0; g < count; ++g) {
    if (SetRecoveryCount(groups[g].block) == 0) continue;
    if (best == nullptr || groups[g].votes > best->votes) best = &groups[g];
  }
  if (count > 0 && groups[0].has_first) {
    const Group& first = groups[0];
    const bool outvoted =
        best != nullptr && best->votes > first.votes && !PieceOneStands(first.block, best->block);
    const Group& chosen = outvoted ? *best : first;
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
