#include "combine/stream_recovery.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "app/piece_names.h"
#include "app/recovery_piece_name.h"
#include "base/path_text.h"
#include "combine/combine_reference.h"
#include "combine/dos_first_piece.h"
#include "combine/judge_before_sending.h"
#include "combine/piece_judge.h"
#include "combine/piece_reader.h"
#include "combine/rebuild_state.h"
#include "combine/recovery_set.h"
#include "combine/repair_state.h"
#include "combine/stream_set.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_record.h"
#include "platform/console.h"
#include "platform/dos_codes.h"
#include "services/piece_copy.h"
#include "services/piece_data.h"
#include "services/vodarn.h"
#include "ui/counter_bar.h"

namespace karv {
namespace {

constexpr size_t kNameBytes = 3 * (kTextMax + 1);
constexpr int kDataMax = static_cast<int>(kRecoveryDataPiecesMax);

enum class Judged { kGood, kLost, kFailed };

// One streamed set: what is lost so far (the rebuild's own record, so that
// its count and its ending are the rebuild's), where the rebuilt pieces
// wait, and the stream.
struct StreamRun {
  RebuildState st;
  StreamOutput* stream = nullptr;
  uint8_t* buffer = nullptr;
  uint32_t block = 0;
  uint32_t step = 0;  // the bar's, within a block
  bool bar = false;
  Handle work = 0;                        // the rebuilt pieces; 0 until a piece is lost
  int slot[kRecoveryDataPiecesMax] = {};  // a rebuilt piece's place in the work file
  uint64_t slot_length = 0;               // the work file's room per piece
  Outcome failure = Done();               // why a step gave kFailed
  std::unique_ptr<char[]> names;          // the pieces' names for the decode
  ~StreamRun() {
    if (work != 0) st.job->files.Close(work);
  }
};

// Finds the table in the first recovery piece that is the set's, saying
// nothing; those before it that open but are not the set's go in foreign.
bool FindTable(const Job& job, SetView* set, bool* foreign) {
  char name[kNameBytes];
  for (int r = 1; r <= set->recovery_count; ++r) {
    RecoveryPieceNameOf(job.paths, PieceFolder::kSource, r, name, sizeof name);
    const Handle h = job.files.Open(name, "rb");
    if (h == 0) continue;
    const bool ok = ReadRecoveryPiece(job.files, h, set->block, r, nullptr, &set->table);
    job.files.Close(h);
    if (ok) {
      set->have_table = true;
      // A stream set whose size is still open learns it from the table.
      TakeTableSize(set);
      return true;
    }
    foreign[r] = true;
  }
  return false;
}

Judged Lose(StreamRun* run, int number, bool damaged) {
  MarkPieceLost(&run->st, number, damaged);
  return Judged::kLost;
}

// A line after a piece's own line stands under it: without the bar that
// line ended in a carriage return.
void UnderPieceLine(const StreamRun& run, bool say) {
  if (say && !run.bar) ConsolePrint("\n");
}

Judged Fail(StreamRun* run, const Outcome& outcome) {
  run->failure = outcome;
  return Judged::kFailed;
}

// Opens data piece number and reads its data to its end, judged as the
// rebuild judges it; kGood leaves it open at the start of its data in
// *opened. say: its line is shown (it is about to be sent).
Judged JudgePiece(StreamRun* run, int number, bool say, Handle* opened) {
  RebuildState& st = run->st;
  const Job& job = *st.job;
  *opened = 0;
  if (const int code = NamePiece(&st, number)) return Fail(run, Failed(code));
  ProbeDosFirstPiece(job.files, job.paths, st.set.block);  // piece 1 may be BASE.EXE
  const char* name = job.paths.piece_name;
  const Handle h = job.files.Open(name, "rb");
  if (h == 0) {
    // The piece is there: no loss to rebuild, a run out of descriptors.
    if (job.files.OpenReadError() == dos_error::kTooManyOpenFiles) {
      ConsolePrint("Cannot open '%s': too many open files.\n", name);
      return Fail(run, Failed(1));
    }
    ConsolePrint("There is no combining source file. '%s'\t\t\t\n", name);
    return Lose(run, number, false);
  }
  if (say) {
    ConsolePrint("Cmb_source file=%s  ->  Target file   =%s%s", name, job.paths.output_path,
                 run->bar ? "\n" : "\r");
  }
  uint8_t block[kPieceHeaderSize];
  uint32_t got = 0;
  ReadPieceHeader(job.files, block, h, &got);
  // The table says where each piece's data begins.
  const PieceVerdict header =
      JudgePieceHeader(st.set, job.file_info, number, PieceOffset(st, number), block, got).verdict;
  if (header == PieceVerdict::kShortHeader || (st.check && header != PieceVerdict::kOk)) {
    job.files.Close(h);
    UnderPieceLine(*run, say);
    ConsolePrint("Combining source file does not belong to the set. '%s'\n", name);
    return Lose(run, number, true);
  }
  PieceData data = PieceData();
  const bool begun = BeginPieceData(job.files, name, h, block, got, st.check, &data) == 0;
  data.sum_crc = true;
  const PieceVerdict read =
      begun ? JudgeBeforeSending(st.set, number, data, st.check, run->buffer, run->block)
            : PieceVerdict::kCutShort;
  if (read == PieceVerdict::kCutShort) {
    job.files.Close(h);
    UnderPieceLine(*run, say);
    ConsolePrint("Failure on reading combining source file. '%s'\n", name);
    return Fail(run, Failed(1));
  }
  if (read != PieceVerdict::kOk) {
    job.files.Close(h);
    UnderPieceLine(*run, say);
    if (read == PieceVerdict::kLengthDiffers) {
      ConsolePrint("Combining source file's data is damaged (its length differs). '%s'\n", name);
    } else {
      ConsolePrint("Combining source file's data is damaged (CRC-32 differs). '%s'\n", name);
    }
    return Lose(run, number, true);
  }
  *opened = h;
  return Judged::kGood;
}

// What a write to standard output came to: kGood, or the failure said,
// under the piece's line and bar when they are shown (in_piece).
Judged Sent(StreamRun* run, const CopyEnd end, uint64_t sent, uint64_t length, bool in_piece) {
  const Job& job = *run->st.job;
  if (end != CopyEnd::kSinkBroken && end != CopyEnd::kWriteFailed && sent == length) {
    return Judged::kGood;
  }
  if (in_piece) ConsolePrint(run->bar ? "\n\n" : "\n");
  if (end == CopyEnd::kSinkBroken) {
    SayStandardOutputClosed();
    return Fail(run, Failed(1));
  }
  if (end == CopyEnd::kWriteFailed) {
    ConsolePrint("Failure on writing combined file. '%s'\n", job.paths.output_path);
    return Fail(run, Failed(1));
  }
  ConsolePrint("Failure on reading combining source file. '%s'\n", job.paths.piece_name);
  return Fail(run, Failed(1));
}

// Sends a judged piece, open at its data, and closes it.
Judged SendPiece(StreamRun* run, int number, Handle h) {
  const RebuildState& st = run->st;
  const Job& job = *st.job;
  const uint64_t length = st.set.table.lengths[number - 1];
  if (run->bar) ConsolePrint("%s", CounterScaleLine(CounterEngine::Combine));
  PieceData data = PieceData();
  data.files = &job.files;
  data.piece = h;
  data.entry_size = length;
  CopyPlan plan = CopyPlan();
  plan.block = run->block;
  plan.step = run->step;
  plan.bar = run->bar ? BarCadence::kAfterRead : BarCadence::kNone;
  plan.room = length;
  plan.piece_all = length;
  plan.file_all = st.set.reference.size;
  plan.to_measure = true;
  plan.left = length;
  uint64_t sent = 0;
  const CopyEnd end = CopyPieceData(&data, plan, SinkToStandardOutput(run->stream),
                                    PieceOffset(st, number), run->buffer, &sent);
  job.files.Close(h);
  if (Sent(run, end, sent, length, true) == Judged::kFailed) return Judged::kFailed;
  if (run->bar) ClearCounterBar(CounterEngine::Combine);
  return Judged::kGood;
}

// Sends a rebuilt piece from the work file.
Judged SendRebuilt(StreamRun* run, int number) {
  const RebuildState& st = run->st;
  const Job& job = *st.job;
  const uint64_t length = st.set.table.lengths[number - 1];
  const uint64_t from = static_cast<uint64_t>(run->slot[number - 1]) * run->slot_length;
  const OutputSink sink = SinkToStandardOutput(run->stream);
  uint64_t done = 0;
  while (done < length) {
    const uint64_t left = length - done;
    const uint32_t n = static_cast<uint32_t>(left < run->block ? left : run->block);
    if (job.files.ReadAt(run->buffer, n, from + done, run->work) != n) {
      ConsolePrint("Failure on reading the work file in the temporary folder.\n");
      return Fail(run, Failed(1));
    }
    const uint32_t put = sink.write(sink.self, run->buffer, n, 0);
    if (*sink.broken) return Sent(run, CopyEnd::kSinkBroken, done, length, false);
    if (put != n) return Sent(run, CopyEnd::kWriteFailed, done, length, false);
    done += n;
  }
  return Judged::kGood;
}

Judged TooMany(StreamRun* run) { return Fail(run, TooManyLost(run->st)); }

// Judges the recovery pieces the decode is to use, in order, until there is
// one for each lost data piece; used[r]: recovery piece r is one of them.
Judged JudgeRecoveryPieces(StreamRun* run, bool* used) {
  RebuildState& st = run->st;
  const Job& job = *st.job;
  char name[kNameBytes];
  int found = 0;
  for (int r = 1; r <= st.set.recovery_count && found < st.lost_count; ++r) {
    if (st.recovery_lost[r]) continue;
    RecoveryPieceNameOf(job.paths, PieceFolder::kSource, r, name, sizeof name);
    const Handle h = job.files.Open(name, "rb");
    if (h == 0) {
      ConsolePrint("There is no combining source file. '%s'\t\t\t\n", name);
      st.recovery_lost[r] = true;
    } else {
      RecoveryTable table;
      bool ok = ReadRecoveryPiece(job.files, h, st.set.block, r, &st.set.table, &table);
      if (!ok) ConsolePrint("Recovery piece does not belong to the set. '%s'\n", name);
      if (ok && st.check &&
          CheckRecoveryParity(job.files, h, table, run->buffer, run->block) != ParityCheck::kOk) {
        char suffix[4];
        RecoveryPieceSuffix(r, suffix);
        ConsolePrint("Recovery piece's data is damaged (CRC-32 differs). Recovery piece %s\n",
                     suffix);
        ok = false;
      }
      job.files.Close(h);
      if (ok) {
        used[r] = true;
        ++found;
      } else {
        st.recovery_lost[r] = true;
        st.recovery_damaged = true;
      }
    }
    if (LostTotal(st) > st.set.recovery_count) return TooMany(run);
  }
  return found < st.lost_count ? TooMany(run) : Judged::kGood;
}

// The first lost piece, first, is met: the pieces after it are judged, the
// recovery pieces the decode needs too, and the lost pieces are rebuilt into
// the work file from the pieces on disk.
Judged RebuildFrom(StreamRun* run, int first) {
  RebuildState& st = run->st;
  const Job& job = *st.job;
  const int k = st.set.table.data_pieces;
  for (int number = first + 1; number <= k; ++number) {
    Handle h = 0;
    const Judged judged = JudgePiece(run, number, false, &h);
    if (judged == Judged::kFailed) return judged;
    if (h != 0) job.files.Close(h);
    if (LostTotal(st) > st.set.recovery_count) return TooMany(run);
  }
  bool used[kRecoveryCountMax + 1] = {};
  if (JudgeRecoveryPieces(run, used) == Judged::kFailed) return Judged::kFailed;

  std::unique_ptr<RepairRun> repair(new (std::nothrow) RepairRun);
  run->names.reset(
      new (std::nothrow) char[kNameBytes * static_cast<size_t>(kDataMax + kRecoveryCountMax + 1)]);
  if (!repair || !run->names) {
    ConsolePrint("Not enough memory to combine with the recovery pieces.\n");
    return Fail(run, Failed(1));
  }
  repair->files = &job.files;
  repair->set = st.set;
  repair->data_pieces = k;
  for (int i = 0; i < k; ++i) {
    char* name = run->names.get() + kNameBytes * static_cast<size_t>(i);
    if (const int code = NamePiece(&st, i + 1)) return Fail(run, Failed(code));
    ProbeDosFirstPiece(job.files, job.paths, st.set.block);
    std::snprintf(name, kNameBytes, "%s", job.paths.piece_name);
    repair->data_names[i] = name;
    repair->data_lost[i] = st.lost[i];
    if (st.lost[i]) {
      run->slot[i] = repair->lost_data_count;
      repair->lost_data[repair->lost_data_count++] = i;
    }
  }
  for (int r = 1; r <= st.set.recovery_count; ++r) {
    char* name = run->names.get() + kNameBytes * static_cast<size_t>(kDataMax + r);
    RecoveryPieceNameOf(job.paths, PieceFolder::kSource, r, name, kNameBytes);
    repair->recovery_names[r] = name;
    // Only the pieces judged are the decode's.
    repair->recovery_lost[r] = !used[r];
  }
  // The work file's room is had before the decode, so that a full temporary
  // folder ends the run here and never inside a write.
  run->slot_length = st.set.table.shard_length;
  run->work = job.files.OpenScratch();
  if (run->work == 0 ||
      !job.files.ReserveScratch(run->work, 0,
                                run->slot_length * static_cast<uint64_t>(st.lost_count))) {
    ConsolePrint("Cannot create a work file in the temporary folder.\n");
    return Fail(run, Failed(1));
  }
  repair->work = run->work;
  SayRebuildingLost(st.lost_count);
  if (!RebuildIntoWork(repair.get())) return Fail(run, Failed(1));
  for (int m = 0; m < repair->lost_data_count; ++m) {
    SayPieceRebuilt(repair->data_names[repair->lost_data[m]]);
  }
  return Judged::kGood;
}

Outcome StreamInOrder(StreamRun* run) {
  RebuildState& st = run->st;
  const int k = st.set.table.data_pieces;
  uint64_t sent = 0;
  for (int number = 1; number <= k; ++number) {
    Judged step = Judged::kGood;
    if (st.lost[number - 1]) {
      step = SendRebuilt(run, number);
    } else {
      const bool rebuilt = run->work != 0;
      Handle h = 0;
      step = JudgePiece(run, number, true, &h);
      if (step == Judged::kGood) {
        step = SendPiece(run, number, h);
      } else if (step == Judged::kLost && rebuilt) {
        // Judged whole before the rebuild, and not now: nothing is left to
        // rebuild it from that was not read already.
        ConsolePrint("Failure on combinig!\n");
        return Failed(3, true);
      } else if (step == Judged::kLost) {
        if (LostTotal(st) > st.set.recovery_count) return TooManyLost(st);
        step = RebuildFrom(run, number);
        if (step == Judged::kGood) step = SendRebuilt(run, number);
      }
    }
    if (step == Judged::kFailed) return run->failure;
    sent += st.set.table.lengths[number - 1];
  }
  if (sent != st.set.reference.size) {
    SayPiecesShort(sent, st.set.reference.size, st.job->paths.output_path);
    return Failed(1);
  }
  return Done();
}

}  // namespace

StreamedSet StreamRecoverySet(const Job& job, SetView& set, StreamOutput* stream, uint8_t* buffer,
                              uint32_t block, uint32_t step) {
  StreamedSet result{false, Done()};
  // The decode reads every piece it needs at once, which media asked for in
  // turn cannot give; without the table the order of the pieces is unknown.
  if (set.removable || set.recovery_count == 0) return result;
  std::unique_ptr<StreamRun> run(new (std::nothrow) StreamRun);
  if (!run) return result;
  bool foreign[kRecoveryCountMax + 1] = {};
  run->st.set = set;
  if (!FindTable(job, &run->st.set, foreign)) return result;
  // A set of several groups is rebuilt group by group, which the in-order
  // decode here does not do: the whole spool serves it.
  if (run->st.set.table.groups > 1) return result;
  result.streamed = true;
  RebuildState& st = run->st;
  st.job = &job;
  st.check = job.settings.file_info_check != 0;
  run->stream = stream;
  run->buffer = buffer;
  run->block = block;
  run->step = step;
  run->bar = job.settings.counter_bar != 0;
  char name[kNameBytes];
  for (int r = 1; r <= set.recovery_count; ++r) {
    if (!foreign[r]) continue;
    RecoveryPieceNameOf(job.paths, PieceFolder::kSource, r, name, sizeof name);
    ConsolePrint("Recovery piece does not belong to the set. '%s'\n", name);
    st.recovery_lost[r] = true;
    st.recovery_damaged = true;
  }
  result.outcome = StreamInOrder(run.get());
  // A stream set's size learnt from the table goes back to the caller.
  set.reference.size = st.set.reference.size;
  set.size_open = st.set.size_open;
  return result;
}

}  // namespace karv
