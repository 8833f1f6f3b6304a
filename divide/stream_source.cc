#include "divide/stream_source.h"

#include <cstring>

#include "app/divided_name.h"
#include "app/piece_names.h"
#include "divide/divide.h"
#include "divide/divide_guards.h"
#include "divide/piece_command.h"
#include "divide/piece_plan.h"
#include "divide/piece_verify_ahead.h"
#include "pieceset/extension_record.h"
#include "pieceset/place_record.h"
#include "platform/console.h"
#include "platform/dos_codes.h"
#include "platform/platform.h"
#include "services/durable_close.h"

namespace karv {
namespace {

// Never reached by a stream: its pieces are known to be the last only at its
// end, and the offsets of the file stay exact below it.
constexpr uint64_t kStreamUnknown = uint64_t{1} << 62;

// The mode of a file that had none: the owner's alone.
constexpr uint32_t kStreamMode = 0600;

}  // namespace

bool SourceIsStream(const Job& job, const char* source) {
  return IsStandardInputPath(source) || job.platform.IsFifo(source);
}

Outcome PrepareStream(const Job& job, DivideRun& run) {
  const char* source = job.paths.source_path;
  const bool standard_input = IsStandardInputPath(source);
  if (standard_input && GivenFileName(job.extras) == nullptr) {
    ConsolePrint(
        "karv: dividing standard input needs --name=NAME, the file's name in the set "
        "(see karv --help)\n");
    return Failed(1);
  }
  if (standard_input && job.platform.InputIsTerminal()) {
    ConsolePrint(
        "karv: standard input is a terminal; pipe the data to divide into karv "
        "(see karv --help)\n");
    return Failed(1);
  }
  const char* name = DividedFileName(job.paths, job.extras);
  const Outcome unfit = RefuseUnfitName(name, source);
  if (!unfit.ok()) return unfit;
  // Its pieces say where they end in the place record, which a longer name
  // leaves no room for.
  if (NameNeedsRecord(name) && std::strlen(name) > kPlaceNameMax) {
    ConsolePrint("File name for a set from a stream is longer than %d bytes. '%s'\n",
                 static_cast<int>(kPlaceNameMax), name);
    return Failed(1);
  }
  const int64_t now = static_cast<int64_t>(job.platform.Now());
  job.file_info = FileInfo();
  job.file_info.attributes = dos_attr::kArchive;
  job.platform.DosTimeOf(now, &job.file_info.time, &job.file_info.date);
  job.file_info.stamp.mode = kStreamMode;
  job.file_info.stamp.mtime_sec = now;
  job.file_info.has_stamp = true;
  run.size = kStreamUnknown;
  run.plan = PlanPieces(job);
  const Outcome recovery = BeginRecovery(job, &run.recovery, run.plan, 0);
  if (!recovery.ok()) return recovery;
  if (BuildHeaderTemplate(job, 0) != 0) {
    ConsolePrint("Wrong filename for divide. '%s'\n", source);
    return Failed(1);
  }
  PlaceRecord place = BuildPlaceRecord(0);
  place.flags = kPlaceFromStream;
  WritePlaceRecord(job.header, place);
  return Done();
}

Outcome OpenStreamSource(const Job& job, DivideRun& run) {
  const char* source = job.paths.source_path;
  run.carry = static_cast<uint8_t*>(job.platform.AllocZeroed(kCarryBytes));
  run.source =
      static_cast<Handle>(job.platform.OpenStream(IsStandardInputPath(source) ? nullptr : source));
  if (run.source == 0 || run.carry == nullptr) {
    ConsolePrint("Wrong filename for divide. '%s'\n", source);
    return Failed(1);
  }
  return Done();
}

void ReadAhead(const Job& job, DivideRun& run) {
  if (run.carry_end != run.carry_at) return;
  run.carry_at = 0;
  run.carry_end = job.files.Read(run.carry, 1, 1, run.source);
  if (run.carry_end == 0) run.end_of_source = true;
}

Outcome DropStreamPiece(const Job& job, DivideRun& run) {
  // The piece it stopped in holds a part of its data only.
  if (run.piece != 0) {
    job.files.Close(run.piece);
    const bool own = !run.file.replacing;  // else an older piece keeps the name
    DropPieceFile(&run.file);
    if (own) job.files.DeleteFile(job.paths.piece_name);
  }
  run.piece = 0;
  NotePartialFile(nullptr);
  PiecesWritten written;
  // A piece whose read-back is still pending was never judged: a stream
  // cannot give its bytes again, so it is not named as written.
  const uint64_t unjudged = run.checks ? run.checks->Waiting() : 0;
  written.data = job.paths.piece_counter - 1 - static_cast<int>(unjudged);
  if (written.data == 0) {
    ConsolePrint("No piece was written.\n");
  } else {
    NamePiecesWritten(job.paths, written, "Pieces written: ");
  }
  return Failed(1);
}

Outcome FailStreamRead(const Job& job, DivideRun& run) {
  ReleaseReservation(&run.room);
  BreakForMessage(run);
  ConsolePrint("Failure on reading the source stream.  '%s'\n", job.paths.source_path);
  return DropStreamPiece(job, run);
}

}  // namespace karv
