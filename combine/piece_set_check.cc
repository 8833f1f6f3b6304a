#include "combine/piece_set_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "app/command_line.h"
#include "app/piece_names.h"
#include "app/recovery_piece_name.h"
#include "combine/combine_reference.h"
#include "combine/piece_judge.h"
#include "combine/piece_reader.h"
#include "combine/piece_set_recovery.h"
#include "combine/recovery_set.h"
#include "combine/set_margin.h"
#include "combine/set_report.h"
#include "combine/set_start.h"
#include "combine/set_view.h"
#include "combine/stream_set.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_record.h"
#include "platform/console.h"
#include "platform/dos_codes.h"
#include "services/drive_services.h"
#include "services/find_entry.h"
#include "services/output_sink.h"
#include "services/piece_copy.h"
#include "services/transfer_buffer.h"

namespace karv {

namespace {

// Data is read in combine's large chunks.
constexpr uint32_t kChunk = 0x8000;
constexpr int kConditions = static_cast<int>(PieceCondition::Damaged) + 1;

const char* FieldWords(HeaderField field) {
  switch (field) {
    case HeaderField::Attributes:
      return "attributes differ";
    case HeaderField::Time:
      return "time differs";
    case HeaderField::Date:
      return "date differs";
    case HeaderField::Size:
      return "size differs";
    case HeaderField::DivideTime:
      return "time of dividing differs";
    case HeaderField::Name:
      return "file name differs";
    case HeaderField::None:
      break;
  }
  return "header differs";
}

// What a test run keeps between pieces.
struct TestRun {
  const Job& job;
  SetReport* report;  // what --json renders; filled as the lines are printed
  SetView set = {};   // the set start's view; the table found as the test goes
  uint8_t* buffer = nullptr;
  int counts[kConditions] = {};
  int exit_code = 0;   // of the first fault met; 0 while none
  uint64_t total = 0;  // data bytes of every piece read
  // The data bytes before the next piece while every piece so far was
  // whole and in its place; kOffsetUnknown after one that was not.
  uint64_t next_offset = 0;
  int highest_name = -1;  // highest place with a file; -1 until looked up
  bool given_up = false;  // Esc or Space at a media prompt
  // A set with recovery pieces: JudgePieceHeader against the set's block for this place.
  int lost_data = 0;               // data pieces not ok
  int lost_recovery = 0;           // recovery pieces not ok
  MediumWatch pieces_medium = {};  // the pieces' mount point, checked after each prompt
  bool lost_damaged = false;       // a lost piece is damaged, another set's or out of place
  bool data_lost[kRecoverySetPiecesMax] = {};      // by place: the groups' tally
  bool recovery_lost[kRecoveryIndexMax + 1] = {};  // by index q
  int data_places = 0;                             // the last data piece's place tested
};

// The data pieces of the set: the table's, else those tested.
int DataPiecesOf(const TestRun& run) {
  return run.set.have_table ? run.set.table.data_pieces : run.data_places;
}

// The groups of the set: the table's; without one (no recovery piece left,
// or none yet) the divide's for the data pieces tested, so that a long set
// counts every group's recovery pieces.
int GroupsOf(const TestRun& run) {
  if (run.set.have_table) return run.set.table.groups;
  return GroupsWithoutTable(run.data_places, run.set.recovery_count);
}

// The most pieces, data and recovery, not ok in one group: a set of one
// group has all of them in it.
int WorstGroupLost(const TestRun& run) {
  const int groups = GroupsOf(run);
  if (groups <= 1) return run.lost_data + run.lost_recovery;
  return WorstGroupLoss(DataPiecesOf(run), run.set.recovery_count, groups, run.data_lost,
                        run.recovery_lost);
}

// Prints the piece's line and counts it, a lost one into *lost; a prompt
// given up ends the test at it.
void TallyPiece(TestRun& run, const PieceState& state, PieceOpen open, int* lost) {
  PrintPieceState(state);
  ReportPiece(run.report, state);
  ++run.counts[static_cast<int>(state.condition)];
  if (state.condition != PieceCondition::Ok) {
    ++*lost;
    run.lost_damaged = run.lost_damaged || ConditionExitCode(state.condition) == 3;
  }
  if (open == PieceOpen::GivenUp) {
    run.given_up = true;
    run.report->given_up_at = state.name;
    ConsolePrint("Test given up at '%s'.\n", state.name);
  }
}

// Reads the data of the open piece to its end and judges what combine
// would find in it after its header: its entry, its reads, its CRC, and a
// header cut short.
void CheckPieceData(TestRun& run, Handle piece, uint32_t header_bytes, const HeaderVerdict& header,
                    PieceState* state) {
  const Job& job = run.job;
  PieceData data;
  if (BeginPieceData(job.files, state->name, piece, job.header, header_bytes, true, &data) != 0) {
    if (state->condition == PieceCondition::Ok) {
      state->condition = PieceCondition::Unreadable;
      state->why = "its directory entry is not found";
    }
    return;
  }
  // The copy loop into a sink that keeps nothing: the same reads and CRC, nothing written.
  CopyPlan plan = CopyPlan();
  plan.block = kChunk;
  plan.bar = BarCadence::kNone;
  plan.room = UINT64_MAX;
  uint64_t written = 0;
  CopyPieceData(&data, plan, SinkToNothing(), 0, run.buffer, &written);
  state->data_bytes = data.bytes;
  run.total += data.bytes;
  if (state->condition != PieceCondition::Ok) return;
  switch (JudgePieceData(run.set, state->place, data, true)) {
    case PieceVerdict::kCutShort:
      state->condition = PieceCondition::Unreadable;
      state->why = "a read failed before its end";
      return;
    case PieceVerdict::kCrcDiffers:
    case PieceVerdict::kTableCrc:
      state->condition = PieceCondition::Damaged;
      state->why = "its data CRC-32 differs";
      return;
    case PieceVerdict::kLengthDiffers:
      state->condition = PieceCondition::Damaged;
      state->why = "its length differs from the recovery table";
      return;
    default:
      break;
  }
  if (header.verdict == PieceVerdict::kShortHeader) {
    state->condition = PieceCondition::Damaged;
    state->why = "it is shorter than a header block";
  }
}

// Tests the piece under the job's piece name. False when the test ends
// after it: the set's end, a given-up prompt or no later piece.
bool CheckPiece(TestRun& run) {
  const Job& job = run.job;
  PieceState state = PieceState();
  state.place = job.paths.piece_counter;
  std::memcpy(state.name, job.paths.piece_name, sizeof state.name);
  bool go_on = true;

  Handle piece = 0;
  PieceOpen open = PieceOpen::Opened;
  // Piece 1 may be BASE.EXE on a medium still to come.
  const FirstPieceProbe probe{&job.paths, run.set.block, state.name, sizeof state.name};
  if (run.set.recovery_count == 0) {
    // The piece's line is shorter than the prompt's first line it lands on.
    open = OpenPieceAskingForMedia(run.job.files, state.name, &piece, &run.pieces_medium, nullptr,
                                   &probe, true);
  } else {
    ProbeDosFirstPiece(run.job.files, &probe);
    piece = run.job.files.Open(state.name, "rb");
    if (piece == 0 && !run.set.have_table) {
      // On removable media the table may be on the medium in the drive.
      run.set.have_table = FindSetTable(run.job.files, job.paths, run.set.block,
                                        run.set.recovery_count, &run.set.table);
      TakeTableSize(&run.set);
      if (run.set.have_table && state.place > run.set.table.data_pieces) return false;
    }
    if (piece == 0) {
      open = OpenRecoverySetPiece(run.job.files, state.name, run.set.removable, &piece,
                                  &run.pieces_medium, &probe);
    }
  }
  if (open != PieceOpen::Opened) {
    FindData entry;
    if ((open == PieceOpen::Missing || open == PieceOpen::TooManyOpen) &&
        FindExactEntry(state.name, dos_attr::kAnyFile, &entry) == 0) {
      state.condition = PieceCondition::Unreadable;
      state.why = "it cannot be opened";
    } else {
      state.condition = PieceCondition::Missing;
    }
    if (open == PieceOpen::GivenUp) {
      go_on = false;
    } else if (run.set.have_table) {
      go_on = state.place < run.set.table.data_pieces;
    } else if (run.set.recovery_count != 0 && run.set.removable) {
      go_on = true;  // skipped: the set goes on to its marked last piece
    } else {
      if (run.highest_name < 0) run.highest_name = HighestPieceName(job.paths);
      state.last_name = state.place >= run.highest_name;
      go_on = !state.last_name;
    }
  } else {
    uint32_t header_bytes = 0;
    const bool last =
        ReadPieceHeader(run.job.files, job.header, piece, &header_bytes) == kLastPieceNumber;
    state.has_header = header_bytes == kPieceHeaderSize;
    if (state.has_header) state.number = GetHeaderPieceNumber(job.header);
    state.stub_damaged = FirstPieceStubDamaged(state.place, job.header, header_bytes);
    if (state.has_header) TakePieceEnd(&run.set, job.header);
    // Numbered for another place or another set's: known before the data,
    // where combine stops at it.
    const HeaderVerdict header =
        JudgePieceHeader(run.set, job.file_info, state.place,
                         run.set.have_table ? TableOffset(run.set, state.place) : run.next_offset,
                         job.header, header_bytes);
    if (header.verdict == PieceVerdict::kOutOfPlace) {
      state.condition = PieceCondition::OutOfPlace;
    } else if (header.verdict == PieceVerdict::kOtherSet) {
      state.condition = PieceCondition::OtherSet;
      state.field = header.field;
    }
    CheckPieceData(run, piece, header_bytes, header, &state);
    run.job.files.Close(piece);
    if (run.set.have_table) {
      go_on = state.place < run.set.table.data_pieces;
    } else {
      // A stream set whose size is still open ends only at its last piece; a
      // last piece out of place ends nothing: its place is further on.
      const bool ends = state.has_header && last && state.condition != PieceCondition::OutOfPlace;
      go_on = !ends && (run.set.size_open || run.total < run.set.reference.size);
    }
  }

  if (run.exit_code == 0) run.exit_code = ConditionExitCode(state.condition);
  // After a piece that is not whole and in its place, where the next one
  // begins is not known.
  run.next_offset = state.condition == PieceCondition::Ok && run.next_offset != kOffsetUnknown
                        ? run.next_offset + state.data_bytes
                        : kOffsetUnknown;
  TallyPiece(run, state, open, &run.lost_data);
  run.data_places = state.place;
  if (state.condition != PieceCondition::Ok && state.place >= 1 &&
      state.place <= kRecoverySetPiecesMax) {
    run.data_lost[state.place - 1] = true;
  }
  return go_on;
}

// Judges recovery piece number as combine would take it; the first one
// accepted gives the table.
void CheckRecoveryPiece(TestRun& run, int number) {
  PieceState state = PieceState();
  const PieceOpen open = JudgeRecoveryPiece(
      run.job, run.set.block, run.set.reference, run.set.removable, number, &run.set.table,
      &run.set.have_table, run.buffer, kChunk, &state, &run.pieces_medium);
  TallyPiece(run, state, open, &run.lost_recovery);
  if (state.condition != PieceCondition::Ok) run.recovery_lost[number] = true;
}

// Prints the verdict's line (line feed added) and keeps it in the report.
void SayVerdict(const TestRun& run, const char* verdict, const std::string& line) {
  ConsolePrint("%s\n", line.c_str());
  run.report->verdict = verdict;
  run.report->verdict_line = line;
  run.report->data_bytes = run.total;
}

std::string Printed(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n <= 0) return std::string();
  std::string text(static_cast<size_t>(n) + 1, '\0');
  va_start(ap, fmt);
  std::vsnprintf(&text[0], text.size(), fmt, ap);
  va_end(ap);
  text.resize(static_cast<size_t>(n));
  return text;
}

// A set the recovery pieces can rebuild: the line after its verdict says how
// many more pieces it may lose.
void SayMargin(const TestRun& run) {
  run.report->survives = SurvivableLosses(run.set.recovery_count, WorstGroupLost(run));
  ConsolePrint("%s\n", SurvivableLossesLine(run.report->survives).c_str());
}

std::string ConditionCounts(const TestRun& run) {
  std::string parts;
  for (int c = 1; c < kConditions; ++c) {
    if (run.counts[c] == 0) continue;
    char part[48];
    std::snprintf(part, sizeof part, "%s%d %s", parts.empty() ? "" : ", ", run.counts[c],
                  ConditionWords(static_cast<PieceCondition>(c)));
    parts += part;
  }
  return parts;
}

void PrintVerdict(const TestRun& run) {
  if (run.exit_code == 0) {
    SayVerdict(run, "intact",
               Printed("Set intact: combine rebuilds '%s', %llu bytes.", run.set.reference.name,
                       static_cast<unsigned long long>(run.set.reference.size)));
    return;
  }
  std::string parts = ConditionCounts(run);
  // With every piece there, the bytes tell what is wrong.
  if (run.counts[static_cast<int>(PieceCondition::Missing)] == 0 &&
      run.counts[static_cast<int>(PieceCondition::Unreadable)] == 0 &&
      run.total != run.set.reference.size) {
    char part[128];
    std::snprintf(part, sizeof part, "%sthe pieces hold %llu of the file's %llu bytes",
                  parts.empty() ? "" : ", ", static_cast<unsigned long long>(run.total),
                  static_cast<unsigned long long>(run.set.reference.size));
    parts += part;
  }
  SayVerdict(run, "not intact", "Set not intact: " + parts + ".");
}

// A set with recovery pieces: its verdict and exit code, as combine would end.
int RecoveryVerdict(TestRun& run) {
  const int lost = run.lost_data + run.lost_recovery;
  // Without a table the data pieces were read as any set's: their bytes
  // must make up the size.
  const bool short_of_size = !run.set.have_table && run.total != run.set.reference.size;
  if (run.given_up || (lost == 0 && short_of_size)) {
    if (run.exit_code == 0) run.exit_code = run.total < run.set.reference.size ? 1 : 3;
    PrintVerdict(run);
    return run.given_up ? 1 : run.exit_code;
  }
  char pieces[96];
  RecoveryPiecesWords(run.set.recovery_count, pieces);
  if (GroupsOf(run) > 1) {
    // Several groups: the count of all, and each group's.
    char all[32];
    RecoveryPiecesWords(run.set.recovery_count * GroupsOf(run), all);
    std::snprintf(pieces, sizeof pieces, "%s, %d for each of its %d groups", all,
                  run.set.recovery_count, GroupsOf(run));
  }
  char lost_words[48];
  if (lost == 0) {
    std::snprintf(lost_words, sizeof lost_words, "none of its pieces is");
  } else {
    std::snprintf(lost_words, sizeof lost_words, "%d of its pieces %s", lost,
                  lost == 1 ? "is" : "are");
  }
  const unsigned long long size = run.set.reference.size;
  if (lost == 0) {
    SayVerdict(run, "intact",
               Printed("Set intact: combine rebuilds '%s', %llu bytes; %s lost or damaged, and it "
                       "has %s.",
                       run.set.reference.name, size, lost_words, pieces));
    SayMargin(run);
    return 0;
  }
  if (WorstGroupLost(run) <= run.set.recovery_count && !short_of_size) {
    SayVerdict(run, "repairable",
               Printed("Set repairable: combine rebuilds '%s', %llu bytes; %s lost or damaged, "
                       "and it has %s.",
                       run.set.reference.name, size, lost_words, pieces));
    SayMargin(run);
    return 2;
  }
  SayVerdict(run, "not intact",
             Printed("Set not intact: %s; %s lost or damaged, and it has %s.",
                     ConditionCounts(run).c_str(), lost_words, pieces));
  return run.lost_damaged ? 3 : 1;
}

}  // namespace

int ConditionExitCode(PieceCondition condition) {
  switch (condition) {
    case PieceCondition::Ok:
      return 0;
    case PieceCondition::Missing:
    case PieceCondition::Unreadable:
      return 1;
    case PieceCondition::OtherSet:
    case PieceCondition::OutOfPlace:
    case PieceCondition::Damaged:
      return 3;
  }
  return 1;
}

const char* ConditionWords(PieceCondition condition) {
  switch (condition) {
    case PieceCondition::Ok:
      return "ok";
    case PieceCondition::Missing:
      return "missing";
    case PieceCondition::Unreadable:
      return "unreadable";
    case PieceCondition::OtherSet:
      return "of another set";
    case PieceCondition::OutOfPlace:
      return "out of place";
    case PieceCondition::Damaged:
      return "damaged";
  }
  return "damaged";
}

std::string PieceStateReason(const PieceState& state) {
  switch (state.condition) {
    case PieceCondition::Ok:
      // Its data combines; only DOS would miss the stub.
      return state.stub_damaged ? "its DOS stub is damaged; the set does not rebuild under DOS"
                                : "";
    case PieceCondition::Missing:
      return state.last_name ? "no later piece of the set is found" : "";
    case PieceCondition::OtherSet:
      return std::string("its ") + (state.why != nullptr ? state.why : FieldWords(state.field));
    case PieceCondition::OutOfPlace:
      if (state.recovery) {
        char suffix[4];
        RecoveryPieceSuffix(state.place, suffix);
        return Printed("named as piece %s", suffix);
      }
      return Printed("named as piece %d", state.place);
    case PieceCondition::Unreadable:
    case PieceCondition::Damaged:
      return state.why != nullptr ? state.why : "";
  }
  return std::string();
}

void PieceNumberLabel(const PieceState& state, char out[8]) {
  std::snprintf(out, 8, "?");
  if (state.has_header) std::snprintf(out, 8, "%u", state.number);
  if (state.has_header && state.recovery && RecoveryNumberOf(state.number) != 0) {
    RecoveryPieceSuffix(RecoveryNumberOf(state.number), out);
  }
}

void PrintPieceState(const PieceState& state) {
  const std::string reason = PieceStateReason(state);
  if (state.condition == PieceCondition::Missing) {
    ConsolePrint("%s  missing%s%s\n", state.name, reason.empty() ? "" : "; ", reason.c_str());
    return;
  }
  char number[8];
  PieceNumberLabel(state, number);
  ConsolePrint("%s  piece %s  %llu bytes  %s%s%s\n", state.name, number,
               static_cast<unsigned long long>(state.data_bytes), ConditionWords(state.condition),
               reason.empty() ? "" : ": ", reason.c_str());
}

namespace {

int TestSetPieces(const Job& job, const char* first_piece, SetReport* report, SetView* view) {
  SetReport unused;
  if (report == nullptr) report = &unused;
  report->test = true;
  std::unique_ptr<TestRun> owned(new (std::nothrow) TestRun{job, report});
  if (!owned) {
    ConsolePrint("Not enough memory to test the set.\n");
    return 1;
  }
  TestRun& run = *owned;
  // The pieces' folder is watched from the start: a medium changed at a prompt is noticed.
  SetStart start;
  if (!StartPieceSet(job, first_piece, &start, &run.set, &run.pieces_medium, report)) return 1;
  report->has_file = true;
  report->info = job.file_info;
  report->reference = run.set.reference;
  report->recovery_count = run.set.recovery_count;
  if (run.set.recovery_count != 0) {
    run.set.have_table =
        FindSetTable(job.files, job.paths, run.set.block, run.set.recovery_count, &run.set.table);
    TakeTableSize(&run.set);
  }
  run.buffer = AcquireTransferBuffer(BufferUser::Combine);
  // Names go up to .999, the last a set can have.
  while (CheckPiece(run) && job.paths.piece_counter < static_cast<int>(kMaxPieces)) {
    if (const int code = NextPieceName(job.paths, PieceFolder::kSource)) {
      ReleaseTransferBuffer(run.buffer);
      return code;
    }
  }
  // Every group's recovery pieces, by their index.
  const int indexes = run.set.recovery_count * GroupsOf(run);
  if (run.set.recovery_count != 0) report->recovery_groups = GroupsOf(run);
  for (int r = 1; r <= indexes && !run.given_up; ++r) CheckRecoveryPiece(run, r);
  ReleaseTransferBuffer(run.buffer);
  if (view != nullptr) *view = run.set;
  if (run.set.recovery_count != 0) return RecoveryVerdict(run);
  if (run.exit_code == 0 && run.total != run.set.reference.size) {
    // Short: combine ends with 1; longer: its output would not be the file.
    run.exit_code = run.total < run.set.reference.size ? 1 : 3;
  }
  PrintVerdict(run);
  // Without recovery pieces an intact set can lose none; its lines say nothing more.
  if (run.exit_code == 0) report->survives = 0;
  return run.exit_code;
}

}  // namespace

int TestPieceSet(const Job& job, const char* first_piece, SetReport* report, SetView* view) {
  // The end of input at a media prompt gives the test up there, as Space
  // does: the verdict on what was seen still comes, with its exit code.
  AnswerEndOfInputWith(' ');
  const int code = TestSetPieces(job, first_piece, report, view);
  AnswerEndOfInputWith(0);
  return code;
}

}  // namespace karv
