// The decode of a combine with recovery pieces: the lost data pieces are
// rebuilt stripe by stripe. Each source (a data piece read back from the
// output, or a recovery piece's parity) is added into the lost stripes in
// turn, so the recovery pieces need not be at hand together: those on the
// medium in the drive make one pass, the next medium the next.

#include <cstring>
#include <new>

#include "app/piece_names.h"
#include "app/recovery_piece_name.h"
#include "combine/piece_reader.h"
#include "combine/piece_set_recovery.h"
#include "combine/rebuild_state.h"
#include "combine/recovery_set.h"
#include "pieceset/recovery_code.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "services/medium_watch.h"
#include "services/vodarn.h"

namespace karv {
namespace {

// One plan of one group: which shards are read and the stripe buffers for
// them. Shards are the group's: column c is data piece PieceAt(G, group, c),
// shard k + r - 1 its recovery piece r.
struct Decode {
  RebuildState* st;
  int group = 0;
  int groups = 1;
  int k = 0;  // the group's data pieces
  RecoveryCode code;
  RecoveryDecoder decoder;
  bool applied[kRecoveryDataPiecesMax] = {};  // by source index
  size_t stripe = 0;
  std::unique_ptr<uint8_t[]> lost;    // decoder.lost_count stripes
  std::unique_ptr<uint8_t[]> source;  // one stripe
};

// A recovery piece open for a pass.
struct Opened {
  int source;  // index into the decoder's sources
  int number;  // its index q, 1 to G × N
  Handle handle;
  RecoveryTable table;
  uint32_t crc;
};

// The data piece of column c of the plan's group.
int PieceOf(const Decode& d, int column) { return PieceAt(d.groups, d.group, column); }
// The recovery index of shard k + r - 1 of the plan's group.
int IndexOf(const Decode& d, int shard) {
  return RecoveryIndex(d.st->set.recovery_count, d.group, shard - d.k + 1);
}

// "R01" ... "X93" of index q, for the lines that name a recovery piece.
const char* SuffixOf(int q, char out[4]) {
  RecoveryPieceSuffix(q, out);
  return out;
}

bool Plan(Decode* d) {
  RebuildState* st = d->st;
  const int k = d->k;
  bool missing[kRecoveryShardsMax] = {};
  for (int i = 0; i < k; ++i) missing[i] = st->lost[PieceOf(*d, i) - 1];
  for (int r = 1; r <= st->set.recovery_count; ++r)
    missing[k + r - 1] = st->recovery_lost[IndexOf(*d, k + r - 1)];
  if (!InitRecoveryDecoder(d->code, missing, &d->decoder)) return false;
  std::memset(d->applied, 0, sizeof d->applied);
  return true;
}

// Adds sources to the lost stripes over the whole shard: every data source
// not yet added and the recovery pieces in `opened`; the first pass starts
// from zeros, later ones from what the output holds.
bool Pass(Decode* d, Opened* opened, int opened_count, bool first, bool* recovery_failed) {
  RebuildState* st = d->st;
  const RecoveryDecoder& dec = d->decoder;
  const int k = d->k;
  const uint64_t shard = st->set.table.shard_length;
  const size_t s = d->stripe;
  uint8_t* lost[kRecoveryCountMax];
  for (int m = 0; m < dec.lost_count; ++m) lost[m] = d->lost.get() + static_cast<size_t>(m) * s;
  for (uint64_t at = 0; at < shard; at += s) {
    const size_t n = static_cast<size_t>(StripePart(shard, at, s));
    for (int m = 0; m < dec.lost_count; ++m) {
      std::memset(lost[m], 0, n);
      const int piece = PieceOf(*d, dec.lost[m]);
      const uint32_t own =
          static_cast<uint32_t>(StripePart(st->set.table.lengths[piece - 1], at, n));
      if (!first && own != 0 &&
          d->st->job->files.ReadAt(lost[m], own, PieceOffset(*st, piece) + at, st->output) != own) {
        return false;
      }
    }
    for (int i = 0; i < k && first; ++i) {
      const int shard_number = dec.sources[i];
      if (shard_number >= k) continue;
      const int piece = PieceOf(*d, shard_number);
      const uint32_t own =
          static_cast<uint32_t>(StripePart(st->set.table.lengths[piece - 1], at, n));
      std::memset(d->source.get() + own, 0, n - own);
      if (own != 0 && d->st->job->files.ReadAt(d->source.get(), own, PieceOffset(*st, piece) + at,
                                               st->output) != own) {
        return false;
      }
      DecodeUpdateStripe(dec, i, d->source.get(), n, lost);
    }
    for (int o = 0; o < opened_count; ++o) {
      Opened& r = opened[o];
      const uint32_t got = d->st->job->files.ReadAt(d->source.get(), static_cast<uint32_t>(n),
                                                    RecoveryParityOffset(r.table) + at, r.handle);
      if (got != n) {
        // Cut short: its parity cannot match the table's CRC.
        char suffix[4];
        ConsolePrint("Recovery piece's data is damaged (CRC-32 differs). Recovery piece %s\n",
                     SuffixOf(r.number, suffix));
        *recovery_failed = true;
        st->recovery_lost[r.number] = true;
        st->recovery_damaged = true;
        return true;
      }
      r.crc = Crc32Update(r.crc, d->source.get(), n);
      DecodeUpdateStripe(dec, r.source, d->source.get(), n, lost);
    }
    for (int m = 0; m < dec.lost_count; ++m) {
      const int piece = PieceOf(*d, dec.lost[m]);
      const uint32_t own =
          static_cast<uint32_t>(StripePart(st->set.table.lengths[piece - 1], at, n));
      if (own != 0 && d->st->job->files.WriteAt(lost[m], own, PieceOffset(*st, piece) + at,
                                                st->output) != own) {
        return false;
      }
    }
  }
  if (first) {
    for (int i = 0; i < k; ++i) d->applied[i] = d->applied[i] || dec.sources[i] < k;
  }
  for (int o = 0; o < opened_count; ++o) {
    if (st->check && opened[o].crc != opened[o].table.parity_crc) {
      char suffix[4];
      ConsolePrint("Recovery piece's data is damaged (CRC-32 differs). Recovery piece %s\n",
                   SuffixOf(opened[o].number, suffix));
      st->recovery_lost[opened[o].number] = true;
      st->recovery_damaged = true;
      *recovery_failed = true;
    }
    d->applied[opened[o].source] = true;
  }
  return true;
}

enum class Step { kDone, kReplan, kFail, kAbort };

// Opens what recovery pieces of the plan the drive has now; asks for the
// medium of the first missing one when none is there.
Step OpenRecoveryPieces(Decode* d, Opened* opened, int* opened_count) {
  RebuildState* st = d->st;
  const int k = d->k;
  char name[3 * (kTextMax + 1)];
  for (;;) {
    *opened_count = 0;
    int first_wanted = 0;
    for (int i = 0; i < k; ++i) {
      const int shard = d->decoder.sources[i];
      if (shard < k || d->applied[i]) continue;
      const int number = IndexOf(*d, shard);
      RecoveryPieceNameOf(st->job->paths, PieceFolder::kSource, number, name, sizeof name);
      Handle h = d->st->job->files.Open(name, "rb");
      if (h == 0) {
        if (first_wanted == 0) first_wanted = number;
        continue;
      }
      Opened& o = opened[(*opened_count)++];
      o = Opened{i, number, h, RecoveryTable(), 0};
      if (!ReadRecoveryPiece(d->st->job->files, h, st->set.block, number, &st->set.table,
                             &o.table)) {
        ConsolePrint("Recovery piece does not belong to the set. '%s'\n", name);
        st->recovery_lost[number] = true;
        st->recovery_damaged = true;
        for (int c = 0; c < *opened_count; ++c) d->st->job->files.Close(opened[c].handle);
        *opened_count = 0;
        return Step::kReplan;
      }
    }
    if (*opened_count > 0 || first_wanted == 0) return Step::kDone;
    RecoveryPieceNameOf(st->job->paths, PieceFolder::kSource, first_wanted, name, sizeof name);
    ConsolePrint("There is no combining source file. '%s'\t\t\t\n", name);
    MediaAnswer answer = st->set.removable ? AskForMedium(*st) : MediaAnswer::kSkip;
    if (answer == MediaAnswer::kAbort) return Step::kAbort;
    if (answer == MediaAnswer::kSkip) {
      st->recovery_lost[first_wanted] = true;
      return Step::kReplan;
    }
    BlankMediaPrompt();
  }
}

}  // namespace

int LostTotal(const RebuildState& st) {
  int lost = st.lost_count;
  const int indexes = st.set.have_table ? RecoveryIndexes(st) : st.set.recovery_count;
  for (int r = 1; r <= indexes; ++r) lost += st.recovery_lost[r] ? 1 : 0;
  return lost;
}

int RecoveryIndexes(const RebuildState& st) {
  const int n = st.set.recovery_count;
  if (n < 1 || n > kRecoveryCountMax) return 0;
  return st.set.have_table ? st.set.table.groups * n : RecoveryIndexLimit(n);
}

void MarkPieceLost(RebuildState* st, int number, bool damaged) {
  if (!st->lost[number - 1]) ++st->lost_count;
  st->lost[number - 1] = true;
  if (damaged) st->damaged[number - 1] = true;
}

int WorstGroupLoss(const RebuildState& st) {
  if (!st.set.have_table || st.set.table.groups <= 1) return LostTotal(st);
  return WorstGroupLoss(st.set.table.data_pieces, st.set.recovery_count, st.set.table.groups,
                        st.lost, st.recovery_lost);
}

MediaAnswer AskForMedium(const RebuildState& st) {
  return AskForMedium(st.pieces_medium, st.output_medium);
}

MediaAnswer AskForMedium(const MediumWatch* pieces, const MediumWatch* output) {
  for (;;) {
    ConsolePrint("Change media .            \n");
    ConsolePrint("Restart[Return]  Skip, rebuild it[Space]  Abort[Esc]\n");
    const int key = WaitKey();
    if (key == ' ') return MediaAnswer::kSkip;
    if (key == 0x1B) return MediaAnswer::kAbort;
    // Nothing is read or written in a bare mount folder on the host's disk.
    if (MediumBack(pieces) && MediumBack(output)) return MediaAnswer::kRetry;
  }
}

void SayTooManyLostInAGroup(int lost, int count) {
  char words[32];
  RecoveryPiecesWords(count, words);
  ConsolePrint(
      "Too many pieces lost: %d pieces of one group are lost or damaged, and each group has "
      "%s.\n",
      lost, words);
}

void SayTooManyLost(int lost, int count) {
  char words[32];
  RecoveryPiecesWords(count, words);
  ConsolePrint("Too many pieces lost: %d of the set's pieces are lost or damaged, and it has %s.\n",
               lost, words);
}

Outcome TooManyLost(const RebuildState& st) {
  bool damaged = st.recovery_damaged;
  for (int i = 0; i < kRecoverySetPiecesMax; ++i)
    damaged = damaged || (st.lost[i] && st.damaged[i]);
  if (st.set.have_table && st.set.table.groups > 1) {
    SayTooManyLostInAGroup(WorstGroupLoss(st), st.set.recovery_count);
  } else {
    SayTooManyLost(LostTotal(st), st.set.recovery_count);
  }
  ConsolePrint(damaged ? "Failure on combinig!\n" : "Abort combining.    \n");
  return Failed(damaged ? 3 : 1, true);
}

void SayRebuildingLost(int count) {
  ConsolePrint("Rebuilding %d lost piece%s from the recovery pieces.\t\t\t\n", count,
               count == 1 ? "" : "s");
}

void SayPieceRebuilt(const char* name) {
  ConsolePrint("Piece rebuilt from the recovery pieces. '%s'\t\t\t\n", name);
}

namespace {

// Rebuilds the lost data pieces of group `group` (d set up with the
// buffers); code 0 when done.
Outcome RebuildGroup(Decode* d, Opened* opened_pieces, int group) {
  RebuildState* st = d->st;
  d->group = group;
  d->groups = st->set.table.groups;
  d->k = PiecesInGroup(st->set.table.data_pieces, d->groups, group);
  if (!InitRecoveryCode(d->k, st->set.recovery_count, &d->code)) {
    ConsolePrint("Not enough memory to combine with the recovery pieces.\n");
    return Failed(1, true);
  }
  for (;;) {
    if (WorstGroupLoss(*st) > st->set.recovery_count || !Plan(d)) return TooManyLost(*st);
    bool first = true;
    bool replan = false;
    for (;;) {
      int opened_count = 0;
      const Step step = OpenRecoveryPieces(d, opened_pieces, &opened_count);
      if (step == Step::kAbort) return Failed(1);
      if (step == Step::kReplan) {
        replan = true;
        break;
      }
      if (opened_count == 0 && !first) break;  // every source is in
      bool recovery_failed = false;
      const bool ok = Pass(d, opened_pieces, opened_count, first, &recovery_failed);
      for (int c = 0; c < opened_count; ++c) st->job->files.Close(opened_pieces[c].handle);
      if (!ok) {
        SayOutputFailed(*st, false);
        return Failed(1);
      }
      first = false;
      if (recovery_failed) {
        replan = true;
        break;
      }
    }
    if (!replan) return Done();
  }
}

}  // namespace

Outcome RebuildLostPieces(RebuildState* st) {
  std::unique_ptr<Decode> d(new (std::nothrow) Decode);
  if (!d) {
    ConsolePrint("Not enough memory to combine with the recovery pieces.\n");
    return Failed(1, true);
  }
  d->st = st;
  d->stripe = RecoveryStripeBytes(st->lost_count + 1);
  d->lost.reset(new (std::nothrow) uint8_t[d->stripe * static_cast<size_t>(st->lost_count)]);
  d->source.reset(new (std::nothrow) uint8_t[d->stripe]);
  if (!d->lost || !d->source) {
    ConsolePrint("Not enough memory to combine with the recovery pieces.\n");
    return Failed(1, true);
  }
  std::unique_ptr<Opened[]> opened(new (std::nothrow) Opened[kRecoveryCountMax]);
  if (!opened) return Failed(1, true);
  SayRebuildingLost(st->lost_count);
  const int groups = st->set.table.groups;
  const int k = st->set.table.data_pieces;
  // Each group is a code of its own: only those with a data piece lost.
  for (int g = 0; g < groups; ++g) {
    bool any = false;
    for (int p = g + 1; p <= k && !any; p += groups) any = st->lost[p - 1];
    if (!any) continue;
    const Outcome rebuilt = RebuildGroup(d.get(), opened.get(), g);
    if (!rebuilt.ok()) return rebuilt;
  }
  for (int p = 1; p <= k; ++p) {
    if (!st->lost[p - 1]) continue;
    if (const int code = NamePiece(st, p)) return Failed(code, true);
    SayPieceRebuilt(st->job->paths.piece_name);
  }
  return Done();
}

}  // namespace karv
