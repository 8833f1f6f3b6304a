#include "divide/divide_resume.h"

#include <cstring>

#include "app/piece_names.h"
#include "divide/piece_plan.h"
#include "divide/recovery_writer.h"
#include "divide/source_change.h"
#include "pieceset/crc32.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/piece_number.h"
#include "pieceset/place_record.h"
#include "pieceset/set_block.h"
#include "pieceset/stream_size.h"
#include "platform/console.h"
#include "services/drive_services.h"

namespace karv {
namespace {

constexpr uint32_t kCheckChunk = 16 * 1024;

// kChangedHeader: a header naming the source with another size, date or
// stamp (made before it changed, by this divide or another); kChangedData:
// this divide's header, whole by its own CRC, over bytes that are no
// longer the source's.
enum class Check { kKept, kNotKept, kChangedHeader, kChangedData };

// One piece as the check found it.
struct Found {
  uint8_t block[kPieceHeaderSize];
  uint64_t length;  // data bytes
  uint32_t crc;     // of them
};

// Reads the header block of the piece at name; false when there is no
// whole one.
bool ReadBlock(const Vodarn& files, const char* name, uint8_t* block, Handle* h) {
  *h = files.Open(name, "rb");
  if (*h == 0) return false;
  if (files.Read(block, 1, kPieceHeaderSize, *h) == kPieceHeaderSize) return true;
  files.Close(*h);
  *h = 0;
  return false;
}

// Whether the header block is the one this divide writes for a piece whose
// data begins at `at`, the time of dividing aside.
bool SameDivideBlock(const uint8_t* block, const uint8_t* header, uint64_t at) {
  uint8_t same_time[kPieceHeaderSize];
  std::memcpy(same_time, block, kPieceHeaderSize);
  SetHeaderDivideTime(same_time, GetHeaderDivideTime(header));
  if (!SameSetBlock(same_time, header)) return false;
  PlaceRecord place;
  return !ReadPlaceRecord(block, &place) || place.data_offset == at;
}

// Checks piece `number` at name, whose data would begin at `at` of the
// source with `remaining` bytes from there: its header, its length as the
// plan gives it, and its data against the source's and its own CRC.
Check CheckPiece(const Job& job, const DivideRun& run, const char* name, int number, uint64_t at,
                 Found* found) {
  Handle h = 0;
  if (!ReadBlock(job.files, name, found->block, &h)) return Check::kNotKept;
  const uint8_t* block = found->block;
  if (!SameDivideBlock(block, job.header, at)) {
    job.files.Close(h);
    return FromChangedSource(block, job.header) ? Check::kChangedHeader : Check::kNotKept;
  }
  const uint64_t remaining = run.size - at;
  uint8_t piece[kCheckChunk];
  uint8_t source[kCheckChunk];
  uint64_t length = 0;
  uint32_t crc = 0;
  bool same = true;
  for (;;) {
    const uint32_t n = job.files.Read(piece, 1, kCheckChunk, h);
    if (n == 0) break;
    if (length + n > remaining) {
      same = false;
      break;
    }
    if (job.files.ReadAt(source, n, at + length, run.source) != n ||
        std::memcmp(piece, source, n) != 0) {
      same = false;
    }
    crc = Crc32Update(crc, piece, n);
    length += n;
    if (n < kCheckChunk) break;
  }
  job.files.Close(h);
  ExtensionRecord record;
  if (!ReadExtensionRecord(block, &record) || (record.flags & kExtensionHasDataCrc) == 0 ||
      record.data_crc != crc) {
    return Check::kNotKept;  // cut short or damaged: written anew
  }
  // Whole and as it was written, yet not the source's bytes: the source changed.
  if (!same) return Check::kChangedData;
  const uint16_t want = DataPieceNumber(number, length == remaining);
  if (GetHeaderPieceNumber(block) != want) return Check::kNotKept;
  if (run.plan.sizing != PieceSizing::kFreeSpace) {
    const uint64_t planned = SizeOfPiece(run.plan, 0).bytes;
    if (length != (planned < remaining ? planned : remaining)) return Check::kNotKept;
  } else if (length == 0 && remaining != 0) {
    return Check::kNotKept;
  }
  found->length = length;
  found->crc = crc;
  return Check::kKept;
}

// Whether the pieces in the target from piece 1 are a set its divide
// finished (IsFinishedChain): such a set is no interrupted run.
bool FinishedSet(const Job& job) {
  char name[3 * (kTextMax + 1)];
  uint8_t block[kPieceHeaderSize];
  return IsFinishedChain([&](int n) -> const uint8_t* {
    if (PieceNameOf(job.paths, PieceFolder::kTarget, n, name, sizeof name) > kTextMax)
      return nullptr;
    Handle h = 0;
    if (!ReadBlock(job.files, name, block, &h)) return nullptr;
    job.files.Close(h);
    return block;
  });
}

Outcome RefuseChanged(const Job& job, const char* piece) {
  ConsolePrint("Cannot resume: '%s' has changed since '%s' was written.\n", job.paths.source_path,
               piece);
  return Failed(1);
}

// The lowest piece on the medium in the drive, 0 when there is none.
int LowestPresent(const Job& job) {
  char name[3 * (kTextMax + 1)];
  for (int n = 1; n <= static_cast<int>(kLastPieceNumber); ++n) {
    if (PieceNameOf(job.paths, PieceFolder::kTarget, n, name, sizeof name) > kTextMax) return 0;
    if (job.files.NameIsTaken(name)) return n;
  }
  return 0;
}

// The source's bytes [at, at + length) added to the running parity as data
// piece `number`; their CRC-32 into *crc.
Outcome FeedParity(const Job& job, DivideRun& run, int number, uint64_t at, uint64_t length,
                   uint32_t* crc) {
  uint8_t buffer[kCheckChunk];
  *crc = 0;
  for (uint64_t done = 0; done < length;) {
    const uint64_t left = length - done;
    const uint32_t n = static_cast<uint32_t>(left < kCheckChunk ? left : kCheckChunk);
    if (job.files.ReadAt(buffer, n, at + done, run.source) != n) {
      ConsolePrint("Source file could not be read to its end.  '%s'\n", job.paths.source_path);
      return Failed(1);
    }
    const Outcome added = RecoveryAddData(&run.recovery, number, done, buffer, n);
    if (!added.ok()) return added;
    *crc = Crc32Update(*crc, buffer, n);
    done += n;
  }
  return Done();
}

}  // namespace

Outcome ResumeDivide(const Job& job, DivideRun& run, bool* complete) {
  *complete = false;
  const bool removable = OnRemovableDrive(job.paths.target_path);
  // On a fixed drive the set starts at piece 1; on a removable medium at
  // the lowest piece it holds, where its place record says.
  const int first = removable ? LowestPresent(job) : 1;
  if (first == 0) return Done();
  char name[3 * (kTextMax + 1)];
  if (PieceNameOf(job.paths, PieceFolder::kTarget, first, name, sizeof name) > kTextMax)
    return Done();
  Found found;
  Handle h = 0;
  if (!ReadBlock(job.files, name, found.block, &h)) {
    // A later piece cut short before its header block was on the medium:
    // where its data begins cannot be told, and a divide from piece 1 here
    // would make a second set. The medium before it can say.
    if (first == 1) return Done();
    char before[3 * (kTextMax + 1)];
    PieceNameOf(job.paths, PieceFolder::kTarget, first - 1, before, sizeof before);
    ConsolePrint(
        "Cannot resume: '%s' was cut short before its header; put in the medium with '%s'.\n", name,
        before);
    return Failed(1);
  }
  job.files.Close(h);
  uint64_t start = 0;
  if (first > 1) {
    PlaceRecord place;
    if (!ReadPlaceRecord(found.block, &place) || place.data_offset > run.size ||
        !SameDivideBlock(found.block, job.header, place.data_offset)) {
      return FromChangedSource(found.block, job.header) ? RefuseChanged(job, name) : Done();
    }
    start = place.data_offset;
  }
  uint8_t first_block[kPieceHeaderSize];
  std::memcpy(first_block, found.block, kPieceHeaderSize);
  const uint32_t now = GetHeaderDivideTime(job.header);
  const uint32_t divide_time = GetHeaderDivideTime(found.block);
  SetHeaderDivideTime(job.header, divide_time);

  // The pieces kept, from `first` on, and their lengths and CRCs.
  static_assert(kLastPieceNumber < 1000, "a table of every piece");
  struct Kept {
    uint64_t length;
    uint32_t crc;
  };
  Kept kept[kLastPieceNumber + 1] = {};
  int last_kept = first - 1;
  uint64_t at = start;
  for (int n = first; n <= static_cast<int>(kLastPieceNumber); ++n) {
    if (PieceNameOf(job.paths, PieceFolder::kTarget, n, name, sizeof name) > kTextMax) break;
    const Check check = CheckPiece(job, run, name, n, at, &found);
    const bool changed = check == Check::kChangedHeader || check == Check::kChangedData;
    if (n == first && changed) {
      // Piece 1 alone cannot tell an interrupted divide of the source
      // before it changed from a finished divide of an older file of the
      // name; a finished set is no run to go on with: nothing to resume.
      if (first == 1 && FinishedSet(job)) {
        SetHeaderDivideTime(job.header, now);
        return Done();
      }
      return RefuseChanged(job, name);
    }
    // After the kept pieces, only a piece with their header block and time
    // of dividing is this divide's: another header, or another time, is a
    // leftover of another divide, to be written over.
    if (check == Check::kChangedData && GetHeaderDivideTime(found.block) == divide_time)
      return RefuseChanged(job, name);
    if (check != Check::kKept || GetHeaderDivideTime(found.block) != divide_time) break;
    kept[n] = Kept{found.length, found.crc};
    last_kept = n;
    at += found.length;
    if (at == run.size) {
      *complete = true;
      break;
    }
  }
  if (last_kept == 0) {
    // An ordinary divide; over a piece 1 this divide began it asks nothing,
    // and that piece, cut short, goes first: on a medium sized by its free
    // area its room is the new piece 1's.
    SetHeaderDivideTime(job.header, now);
    if (SameDivideBlock(first_block, job.header, start)) {
      run.asked = true;
      if (PieceNameOf(job.paths, PieceFolder::kTarget, 1, name, sizeof name) <= kTextMax)
        job.files.DeleteFile(name);
    }
    return Done();
  }

  // The parity of the pieces on the earlier media: their bytes are the
  // source's, but their lengths are known only when the plan fixes them.
  const bool earlier_gone = first > 1;
  if (earlier_gone && run.recovery.count != 0) {
    if (run.plan.sizing == PieceSizing::kFreeSpace) {
      ConsolePrint(
          "Cannot resume with recovery pieces: the pieces on the earlier media are needed for "
          "them.\n");
      return Failed(1);
    }
    const uint64_t each = SizeOfPiece(run.plan, 0).bytes;
    if (each * static_cast<uint64_t>(first - 1) != start) return RefuseChanged(job, name);
    for (int n = 1; n < first; ++n) kept[n].length = each;
  }

  // The run goes on after the kept pieces, each ended in the recovery
  // pieces' state as if just written.
  char last_name[3 * (kTextMax + 1)];
  PieceNameOf(job.paths, PieceFolder::kTarget, last_kept, last_name, sizeof last_name);
  uint64_t offset = 0;
  for (int n = 1; n <= last_kept; ++n) {
    if (run.recovery.count != 0) {
      uint32_t crc = kept[n].crc;
      // Read back, the earlier media's pieces are gone: their CRCs come
      // from the source.
      if (!run.recovery.read_back || (earlier_gone && n < first)) {
        const Outcome fed = FeedParity(job, run, n, offset, kept[n].length, &crc);
        if (!fed.ok()) return fed;
      }
      const Outcome ended =
          RecoveryEndPiece(job, &run.recovery, n, kept[n].length, crc, *complete && n == last_kept);
      if (!ended.ok()) return ended;
    }
    offset += kept[n].length;
    if (const int code = NextPieceName(job.paths, PieceFolder::kTarget)) return Failed(code);
  }
  run.remaining = run.size - at;
  if (at != 0 && job.files.SeekBy(run.source, static_cast<int64_t>(at)) != 0) {
    ConsolePrint("Source file could not be read to its end.  '%s'\n", job.paths.source_path);
    return Failed(1);
  }
  // The names from here on are the set's own: no question for them.
  run.asked = true;
  const int count = last_kept;
  ConsolePrint("Resuming after '%s' (%d piece%s kept).\n", last_name, count, count == 1 ? "" : "s");
  // The piece that was cut short is written anew; on a medium its room is
  // wanted for it.
  if (!*complete && job.files.NameIsTaken(job.paths.piece_name))
    job.files.DeleteFile(job.paths.piece_name);
  return Done();
}

}  // namespace karv
