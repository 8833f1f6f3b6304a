#include "combine/first_piece.h"

#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "app/piece_names.h"
#include "base/path_text.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "platform/dos_codes.h"
#include "services/find_entry.h"
#include "services/vodarn.h"

namespace karv {
namespace {

// A block the stub and the divide made: the program signature, the beta
// sign after the version, and the number of a first piece.
bool IsFirstPieceBlock(const uint8_t* block, uint64_t file_size) {
  if (!HasStubSignature(block)) return false;
  const uint16_t number = GetHeaderPieceNumber(block);
  if (number == 1) return true;
  // The last piece is the first only when it holds the whole file.
  return number == kLastPieceNumber && file_size - kPieceHeaderSize == GetHeaderSize64(block);
}

}  // namespace

bool IsFirstPieceFile(const Vodarn& files, const char* path, uint8_t* block, Handle* keep) {
  if (keep != nullptr) *keep = 0;
  FindData entry;
  if (FindExactEntry(path, dos_attr::kAnyFile, &entry) != 0) return false;
  if (entry.size64 < kPieceHeaderSize) return false;
  Handle piece = files.Open(path, "rb");
  if (piece == 0) return false;
  const uint32_t got = files.Read(block, 1, kPieceHeaderSize, piece);
  const bool first = got == kPieceHeaderSize && IsFirstPieceBlock(block, entry.size64);
  if (first && keep != nullptr) {
    *keep = piece;
  } else {
    files.Close(piece);
  }
  return first;
}

bool AdoptGivenFirstPiece(const Vodarn& files, JobPaths& paths, uint8_t* block_out, Handle* keep) {
  uint8_t own[kPieceHeaderSize];
  uint8_t* block = block_out != nullptr ? block_out : own;
  Handle piece = 0;
  if (keep != nullptr) *keep = 0;
  if (!IsFirstPieceFile(files, paths.source_path, block, &piece)) return false;
  const auto refuse = [&files, &piece] {
    files.Close(piece);
    return false;
  };
  // The source path is source directory + file name, and the file name is
  // base name + what follows it, so piece 1 names the file given.
  const char* name = FileNameOf(paths.source_path);
  const size_t base = std::strlen(paths.base_name);
  // A name that is its own base (no extension) keeps meaning base + ".001".
  if (std::strncmp(name, paths.base_name, base) != 0 || name[base] == '\0') return refuse();
  std::snprintf(paths.first_suffix, sizeof paths.first_suffix, "%s", name + base);
  char first[3 * (kTextMax + 1)];
  const int n = PieceNameOf(paths, PieceFolder::kSource, 1, first, sizeof first);
  if (n > kTextMax) return refuse();
  std::memcpy(paths.piece_name, first, static_cast<size_t>(n) + 1);
  if (keep != nullptr) {
    *keep = piece;
  } else {
    files.Close(piece);
  }
  return true;
}

}  // namespace karv
