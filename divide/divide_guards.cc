#include "divide/divide_guards.h"

#include <cstring>

#include "app/command_line.h"
#include "app/piece_names.h"
#include "app/plain_name.h"
#include "app/recovery_piece_name.h"
#include "app/run_settings.h"
#include "base/path_text.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_groups.h"
#include "platform/console.h"
#include "platform/dos_codes.h"
#include "platform/platform.h"
#include "platform/text_columns.h"
#include "services/find_entry.h"
#include "services/vodarn.h"

namespace karv {

Outcome RefuseUnfitSource(const char* source, uint64_t* size, const char* name) {
  // The file information keeps 32 bits of the size; the directory entry
  // has the whole of it, and the extension record keeps the high bits. Without an entry (a device,
  // a folder) there is no size a header could truthfully record.
  FindData found;
  if (FindExactEntry(source, dos_attr::kAnyEntry, &found) != 0 ||
      (found.attributes & dos_attr::kDirectory)) {
    ConsolePrint("Wrong filename for divide. '%s'\n", source);
    return Failed(1);
  }
  *size = found.size64;
  return RefuseUnfitName(name != nullptr ? name : FileNameOf(source), source);
}

Outcome RefuseUnfitName(const char* name, const char* source) {
  // A combine refuses a name with control bytes (they would act on the
  // terminal that shows it), so no set is made with one.
  if (NameHoldsControl(name)) {
    ConsolePrint("Source file name holds a control character; a piece set cannot carry it.\n");
    return Failed(1);
  }
  // Nor one a combine would refuse for any other reason (a name that begins
  // with a drive): a set is written only when it can be combined.
  const char* problem = LongNameProblem(name);
  if (problem != nullptr) {
    ConsolePrint("Source file name %s; a piece set cannot carry it. '%s'\n", problem, source);
    return Failed(1);
  }
  if (NameNeedsRecord(name) && std::strlen(name) > kExtensionNameMax) {
    ConsolePrint("Source file name is longer than %d bytes; a piece set cannot hold it. '%s'\n",
                 static_cast<int>(kExtensionNameMax), source);
    return Failed(1);
  }
  return Done();
}

uint64_t PiecesOfBytes(uint64_t size, uint64_t piece_bytes) {
  if (size == 0) return 1;
  if (piece_bytes == 0) return static_cast<uint64_t>(kMaxPieces) + 1;
  return (size + piece_bytes - 1) / piece_bytes;
}

uint64_t PiecesNeeded(uint64_t size, uint32_t kb) {
  return PiecesOfBytes(size, static_cast<uint64_t>(kb) << 10);
}

Outcome RefuseTooManyPieces(const char* source, uint64_t size, uint32_t kb) {
  if (PiecesNeeded(size, kb) <= kMaxPieces) return Done();
  ConsolePrint("Too many pieces: more than %u pieces of %lu kbyte would be needed. '%s'\n",
               static_cast<unsigned>(kMaxPieces), static_cast<unsigned long>(kb), source);
  return Failed(1);
}

Outcome RefuseTooManyPieceBytes(const char* source, uint64_t size, uint64_t piece_bytes) {
  if (PiecesOfBytes(size, piece_bytes) <= kMaxPieces) return Done();
  ConsolePrint("Too many pieces: more than %u pieces of %llu byte would be needed. '%s'\n",
               static_cast<unsigned>(kMaxPieces), static_cast<unsigned long long>(piece_bytes),
               source);
  return Failed(1);
}

bool DosNameIsThePieces(const JobPaths& paths, const char* source) {
  if (std::strcmp(paths.first_suffix, ".EXE") != 0) return false;
  char field[kHeaderNameSize];
  HeaderFieldNameOf(FileNameOf(source), field);
  // DOS reads a name up to its first dot and three characters after it,
  // in either case: "Foo.Exes" opens FOO.EXE.
  const char* dot = std::strchr(field, '.');
  if (dot == nullptr) return false;
  const char* ext = dot + 1;
  const auto upper = [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  return upper(ext[0]) == 'E' && upper(ext[1]) == 'X' && upper(ext[2]) == 'E';
}

Outcome RefuseSourceAsPiece(const Vodarn& files, const JobPaths& paths, const char* source,
                            uint32_t pieces, int recovery) {
  char piece[3 * (kTextMax + 1)];
  const uint32_t data = pieces < kMaxPieces ? pieces : kMaxPieces;
  // Every group of a long set has recovery pieces of its own.
  const int groups = RecoveryGroupsFor(static_cast<int>(data), recovery);
  const uint32_t indexes = static_cast<uint32_t>(recovery * (groups > 1 ? groups : 1));
  for (uint32_t i = 1; i <= data + indexes; ++i) {
    if (i <= data) {
      PieceNameOf(paths, PieceFolder::kTarget, static_cast<int>(i), piece, sizeof piece);
    } else {
      RecoveryPieceNameOf(paths, PieceFolder::kTarget, static_cast<int>(i - data), piece,
                          sizeof piece);
    }
    if (files.SameFile(piece, source)) {
      ConsolePrint("A piece would overwrite the source file itself. '%s'\n", piece);
      return Failed(1);
    }
  }
  return Done();
}

}  // namespace karv
