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

// One plan: which shards are read and the stripe buffers for them.
struct Decode {
  RebuildState* st;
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
  int number;  // 1 to N
  Handle handle;
  RecoveryTable table;
  uint32_t crc;
};

bool Plan(Decode* d) {
  RebuildState* st = d->st;
  const int k = st->set.table.data_pieces;
  bool missing[kRecoveryShardsMax] = {};
  for (int i = 0; i < k; ++i) missing[i] = st->lost[i];
  for (int r = 1; r <= st->set.recovery_count; ++r) missing[k + r - 1] = st->recovery_lost[r];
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
  const int k = st->set.table.data_pieces;
  const uint64_t shard = st->set.table.shard_length;
  const size_t s = d->stripe;
  uint8_t* lost[kRecoveryCountMax];
  for (int m = 0; m < dec.lost_count; ++m) lost[m] = d->lost.get() + static_cast<size_t>(m) * s;
  for (uint64_t at = 0; at < shard; at += s) {
    const size_t n = static_cast<size_t>(StripePart(shard, at, s));
    for (int m = 0; m < dec.lost_count; ++m) {
      std::memset(lost[m], 0, n);
      const int piece = dec.lost[m] + 1;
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
      const uint32_t own =
          static_cast<uint32_t>(StripePart(st->set.table.lengths[shard_number], at, n));
      std::memset(d->source.get() + own, 0, n - own);
      if (own != 0 &&
          d->st->job->files.ReadAt(d->source.get(), own, PieceOffset(*st, shard_number + 1) + at,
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
        ConsolePrint("Recovery piece's data is damaged (CRC-32 differs). Recovery piece R%02d\n",
                     r.number);
        *recovery_failed = true;
        st->recovery_lost[r.number] = true;
        st->recovery_damaged = true;
        return true;
      }
      r.crc = Crc32Update(r.crc, d->source.get(), n);
      DecodeUpdateStripe(dec, r.source, d->source.get(), n, lost);
    }
    for (int m = 0; m < dec.lost_count; ++m) {
      const int piece = dec.lost[m] + 1;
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
      ConsolePrint("Recovery piece's data is damaged (CRC-32 differs). Recovery piece R%02d\n",
                   opened[o].number);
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
  const int k = st->set.table.data_pieces;
  char name[3 * (kTextMax + 1)];
  for (;;) {
    *opened_count = 0;
    int first_wanted = 0;
    for (int i = 0; i < k; ++i) {
      const int shard = d->decoder.sources[i];
      if (shard < k || d->applied[i]) continue;
      const int number = shard - k + 1;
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
  for (int r = 1; r <= st.set.recovery_count; ++r) lost += st.recovery_lost[r] ? 1 : 0;
  return lost;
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

void SayTooManyLost(int lost, int count) {
  char words[32];
  RecoveryPiecesWords(count, words);
  ConsolePrint("Too many pieces lost: %d of the set's pieces are lost or damaged, and it has %s.\n",
               lost, words);
}

Outcome TooManyLost(const RebuildState& st) {
  bool damaged = st.recovery_damaged;
  for (size_t i = 0; i < kRecoveryDataPiecesMax; ++i)
    damaged = damaged || (st.lost[i] && st.damaged[i]);
  SayTooManyLost(LostTotal(st), st.set.recovery_count);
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

Outcome RebuildLostPieces(RebuildState* st) {
  std::unique_ptr<Decode> d(new (std::nothrow) Decode);
  if (!d || !InitRecoveryCode(st->set.table.data_pieces, st->set.recovery_count, &d->code)) {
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
  for (;;) {
    if (LostTotal(*st) > st->set.recovery_count || !Plan(d.get())) return TooManyLost(*st);
    bool first = true;
    bool replan = false;
    for (;;) {
      int opened_count = 0;
      const Step step = OpenRecoveryPieces(d.get(), opened.get(), &opened_count);
      if (step == Step::kAbort) return Failed(1);
      if (step == Step::kReplan) {
        replan = true;
        break;
      }
      if (opened_count == 0 && !first) break;  // every source is in
      bool recovery_failed = false;
      const bool ok = Pass(d.get(), opened.get(), opened_count, first, &recovery_failed);
      for (int c = 0; c < opened_count; ++c) st->job->files.Close(opened[c].handle);
      if (!ok) {
        ConsolePrint("Failure on writing combined file. '%s'\n", st->job->paths.output_path);
        return Failed(1);
      }
      first = false;
      if (recovery_failed) {
        replan = true;
        break;
      }
    }
    if (!replan) break;
  }
  for (int m = 0; m < d->decoder.lost_count; ++m) {
    if (const int code = NamePiece(st, d->decoder.lost[m] + 1)) return Failed(code, true);
    SayPieceRebuilt(st->job->paths.piece_name);
  }
  return Done();
}

}  // namespace karv
