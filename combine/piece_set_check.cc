#include "combine/piece_set_check.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/command_line.h"
#include "combine/combine_reference.h"
#include "combine/piece_reader.h"
#include "pieceset/piece_header.h"
#include "platform/console.h"
#include "platform/dos_codes.h"
#include "services/find_entry.h"
#include "services/transfer_buffer.h"

namespace karv {

namespace {

// Data is read in combine's large chunks.
constexpr uint32_t kChunk = 0x8000;
constexpr int kConditions = static_cast<int>(PieceCondition::Damaged) + 1;

const char* FieldWords(HeaderField field) {
  switch (field) {
    case HeaderField::Attributes: return "attributes differ";
    case HeaderField::Time: return "time differs";
    case HeaderField::Date: return "date differs";
    case HeaderField::Size: return "size differs";
    case HeaderField::DivideTime: return "time of dividing differs";
    case HeaderField::Name: return "file name differs";
    case HeaderField::None: break;
  }
  return "header differs";
}

// What a test run keeps between pieces.
struct TestRun {
  const Job& job;
  CombineReference reference;
  uint8_t* buffer;
  int counts[kConditions];
  int exit_code;       // of the first fault met; 0 while none
  uint64_t total;      // data bytes of every piece read
  int highest_name;    // highest place with a file; -1 until looked up
};

// Reads the data of the open piece to its end and judges what combine
// would find in it after its number: its entry, its reads, its CRC, and
// its header against the first piece's.
void CheckPieceData(TestRun& run, Handle piece, uint32_t header_bytes, PieceState* state) {
  const Job& job = run.job;
  PieceData data;
  if (BeginPieceData(state->name, piece, job.header, header_bytes, true, &data) != 0) {
    if (state->condition == PieceCondition::Ok) {
      state->condition = PieceCondition::Unreadable;
      state->why = "its directory entry is not found";
    }
    return;
  }
  while (ReadPieceData(&data, run.buffer, kChunk) != 0) {
  }
  state->data_bytes = data.bytes;
  run.total += data.bytes;
  if (state->condition != PieceCondition::Ok) return;
  if (PieceDataCutShort(data)) {
    state->condition = PieceCondition::Unreadable;
    state->why = "a read failed before its end";
  } else if (PieceDataDamaged(data)) {
    state->condition = PieceCondition::Damaged;
    state->why = "its data CRC-32 differs";
  } else if (!state->has_header) {
    state->condition = PieceCondition::Damaged;
    state->why = "it is shorter than a header block";
  } else {
    state->field = FirstDifferentField(job.header, job.file_info, run.reference);
    if (state->field != HeaderField::None) state->condition = PieceCondition::OtherSet;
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
  const PieceOpen open = OpenPieceAskingForMedia(state.name, &piece);
  if (open != PieceOpen::Opened) {
    FindData entry;
    if (open == PieceOpen::Missing &&
        FindExactEntry(state.name, dos_attr::kAnyFile, &entry) == 0) {
      state.condition = PieceCondition::Unreadable;
      state.why = "it cannot be opened";
    } else {
      state.condition = PieceCondition::Missing;
    }
    if (open == PieceOpen::GivenUp) {
      go_on = false;
    } else {
      if (run.highest_name < 0) run.highest_name = HighestPieceName(job.paths);
      state.last_name = state.place >= run.highest_name;
      go_on = !state.last_name;
    }
  } else {
    uint32_t header_bytes = 0;
    const bool last = ReadPieceHeader(job.header, piece, &header_bytes) == kLastPieceNumber;
    state.has_header = header_bytes == kPieceHeaderSize;
    if (state.has_header) state.number = GetHeaderPieceNumber(job.header);
    if (PieceOutOfPlace(job.header, header_bytes, state.place)) {
      state.condition = PieceCondition::OutOfPlace;
    }
    CheckPieceData(run, piece, header_bytes, &state);
    VodarnClose(piece);
    go_on = !(state.has_header && last) && run.total < run.reference.size;
  }

  PrintPieceState(state);
  ++run.counts[static_cast<int>(state.condition)];
  if (run.exit_code == 0) run.exit_code = ConditionExitCode(state.condition);
  if (open == PieceOpen::GivenUp) {
    ConsolePrint("Test given up at '%s'.\n", state.name);
  }
  return go_on;
}

void PrintVerdict(const TestRun& run) {
  if (run.exit_code == 0) {
    ConsolePrint("Set intact: combine rebuilds '%s', %llu bytes.\n", run.reference.name,
                 static_cast<unsigned long long>(run.reference.size));
    return;
  }
  static const char* const kWords[kConditions] = {
      nullptr, "missing", "unreadable", "of another set", "out of place", "damaged"};
  std::string parts;
  for (int c = 1; c < kConditions; ++c) {
    if (run.counts[c] == 0) continue;
    char part[48];
    std::snprintf(part, sizeof part, "%s%d %s", parts.empty() ? "" : ", ", run.counts[c],
                  kWords[c]);
    parts += part;
  }
  // With every piece there, the bytes tell what is wrong.
  if (run.counts[static_cast<int>(PieceCondition::Missing)] == 0 &&
      run.counts[static_cast<int>(PieceCondition::Unreadable)] == 0 &&
      run.total != run.reference.size) {
    char part[128];
    std::snprintf(part, sizeof part, "%sthe pieces hold %llu of the file's %llu bytes",
                  parts.empty() ? "" : ", ", static_cast<unsigned long long>(run.total),
                  static_cast<unsigned long long>(run.reference.size));
    parts += part;
  }
  ConsolePrint("Set not intact: %s.\n", parts.c_str());
}

}  // namespace

int ConditionExitCode(PieceCondition condition) {
  switch (condition) {
    case PieceCondition::Ok: return 0;
    case PieceCondition::Missing:
    case PieceCondition::Unreadable: return 1;
    case PieceCondition::OtherSet:
    case PieceCondition::OutOfPlace:
    case PieceCondition::Damaged: return 3;
  }
  return 1;
}

void PrintPieceState(const PieceState& state) {
  if (state.condition == PieceCondition::Missing) {
    ConsolePrint("%s  missing%s\n", state.name,
                 state.last_name ? "; no later piece of the set is found" : "");
    return;
  }
  char number[8] = "?";
  if (state.has_header) std::snprintf(number, sizeof number, "%u", state.number);
  const unsigned long long bytes = state.data_bytes;
  switch (state.condition) {
    case PieceCondition::Ok:
      ConsolePrint("%s  piece %s  %llu bytes  ok\n", state.name, number, bytes);
      break;
    case PieceCondition::OtherSet:
      ConsolePrint("%s  piece %s  %llu bytes  of another set: its %s\n", state.name, number,
                   bytes, FieldWords(state.field));
      break;
    case PieceCondition::OutOfPlace:
      ConsolePrint("%s  piece %s  %llu bytes  out of place: named as piece %d\n", state.name,
                   number, bytes, state.place);
      break;
    case PieceCondition::Unreadable:
      ConsolePrint("%s  piece %s  %llu bytes  unreadable: %s\n", state.name, number, bytes,
                   state.why);
      break;
    case PieceCondition::Damaged:
      ConsolePrint("%s  piece %s  %llu bytes  damaged: %s\n", state.name, number, bytes,
                   state.why);
      break;
    case PieceCondition::Missing:
      break;
  }
}

int TestPieceSet(const Job& job, const char* first_piece) {
  PrepareSetPaths(job.paths, first_piece);
  uint32_t header_bytes = 0;
  if (!ReadHeaderOfFile(job.paths.piece_name, job.header, &header_bytes)) {
    ConsolePrint("No set: '%s' cannot be opened.\n", job.paths.piece_name);
    return 1;
  }
  char why[96];
  if (!IsPieceHeader(job.header, header_bytes, why, sizeof why)) {
    ConsolePrint("No set: '%s' is no piece: it %s.\n", job.paths.piece_name, why);
    return 1;
  }
  TestRun run{job, CombineReference(), nullptr, {}, 0, 0, -1};
  FillReferenceValues(job.header, &job.file_info, &run.reference);
  run.buffer = AcquireTransferBuffer(BufferUser::Combine);
  // Names go up to .999, the last a set can have.
  while (CheckPiece(run) && job.paths.piece_counter < static_cast<int>(kMaxPieces)) {
    NextPieceName(job.paths, PieceSide::CombineSide);
  }
  ReleaseTransferBuffer(run.buffer);
  if (run.exit_code == 0 && run.total != run.reference.size) {
    // Short: combine ends with 1; longer: its output would not be the file.
    run.exit_code = run.total < run.reference.size ? 1 : 3;
  }
  PrintVerdict(run);
  return run.exit_code;
}

}  // namespace karv
