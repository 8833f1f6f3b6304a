/*
 * Opens a set's pieces, checks their header blocks and prepares the reading of their data.
 * OpenPieceAskingForMedia gives the handle, prompting for another medium on a removable drive. The
 * header checks take the count of bytes read along with the block, since a short read leaves the
 * rest of the buffer meaningless. BeginPieceData then fills the PieceData that the data read
 * starts from, with the size from the directory and the CRC from the block's record.
 */
#include "combine/piece_reader.h"

#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "app/piece_names.h"
#include "combine/combine_reference.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "platform/console.h"
#include "platform/dos_codes.h"
#include "platform/platform.h"
#include "services/drive_services.h"
#include "services/find_entry.h"

namespace karv {

namespace {

// Blanks one prompt line, back to its start, then up one line.
constexpr char kPromptBlank[] =
    "                                                                             \r\x1bM";
// The last line of a prompt blanked for a shorter line: the same blanks,
// the cursor staying on it.
constexpr size_t kPromptBlankColumns = sizeof kPromptBlank - 4;
// The 4 taken off are the carriage return, the two bytes of the escape sequence and the closing
// null, so 81 bytes leave 77 blanks.
static_assert(kPromptBlankColumns == 77, "a prompt line is blanked over 77 columns");

}  // namespace

void SayPiecesShort(uint64_t held, uint64_t size, const char* output) {
  ConsolePrint("\nFailure on combinig: the pieces hold %llu of the file's %llu bytes.  '%s'\n",
               static_cast<unsigned long long>(held), static_cast<unsigned long long>(size),
               output);
}

void BlankMediaPrompt(bool clear_named_line) {
  // The prompt's three lines leave the cursor on a fourth. Three rounds blank the fourth, third
  // and second and end on the first, the one that names the piece.
  for (int i = 0; i < 3; ++i) ConsolePrint("%s", kPromptBlank);
  // The precision stops the text before its control characters, so the cursor does not move up
  // once more.
  if (clear_named_line) ConsolePrint("%.*s\r", static_cast<int>(kPromptBlankColumns), kPromptBlank);
}

// Loops until the piece opens, cannot be had or is given up. On Opened the handle is the caller's
// to close; with the other results *piece is 0. A null watch counts as a medium in place.
PieceOpen OpenPieceAskingForMedia(const Vodarn& files, const char* piece_name, Handle* piece,
                                  const MediumWatch* pieces, const MediumWatch* output,
                                  const FirstPieceProbe* probe, bool clear_named_line) {
  bool mounted = true;  // a watched medium is back: the piece may be looked for
  for (;;) {
    // While a watched medium is away the piece is not looked for; the prompt is just shown again.
    if (mounted) {
      ProbeDosFirstPiece(files, probe);
      *piece = files.Open(piece_name, "rb");
      if (*piece != 0) return PieceOpen::Opened;
      // No medium change brings descriptors back.
      if (files.OpenReadError() == dos_error::kTooManyOpenFiles) return PieceOpen::TooManyOpen;
      // On a fixed drive waiting cannot help, so the caller hears at once that the piece is
      // missing.
      if (!OnRemovableDrive(piece_name)) {
        return PieceOpen::Missing;
      }
      ConsolePrint("There is no combining source file. '%s'\t\t\t\n", piece_name);
    }
    ConsolePrint("Change media .            \n");
    ConsolePrint("Restart[Return]  Abort[Space]              \n");
    if (WaitKey() == ' ') return PieceOpen::GivenUp;
    // Nothing is read or written in a bare mount folder on the host's disk.
    mounted =
        (pieces == nullptr || MediumBack(pieces)) && (output == nullptr || MediumBack(output));
    if (mounted) {
      BlankMediaPrompt(clear_named_line);
    }
  }
}

// True says only that the file could be opened. The block may still be short, so bytes has to be
// checked before header is used.
bool ReadHeaderOfFile(const Vodarn& files, const char* piece_name, uint8_t* header,
                      uint32_t* bytes) {
  Handle piece = files.Open(piece_name, "rb");
  if (piece == 0) return false;
  ReadPieceHeader(files, header, piece, bytes);
  files.Close(piece);
  return true;
}

// The size is tested first because the later checks read the block. why is written only when the
// result is false, as words to follow the piece's name.
bool IsPieceHeader(const uint8_t* header, uint32_t bytes, char* why, size_t size) {
  if (bytes != kPieceHeaderSize) {
    std::snprintf(why, size, "is shorter than a header block");
    return false;
  }
  if (!HasStubSignature(header)) {
    std::snprintf(why, size, "does not begin with a piece header");
    return false;
  }
  const char* name = HeaderNameProblem(header);
  if (name == nullptr) return true;
  std::snprintf(why, size, "has a header whose file name %s", name);
  return false;
}

// Also accepts a whole block that lost its stub signature but has a sound name. In that case why
// has already been filled by IsPieceHeader, so it means something only on false.
bool IsSetBlock(const uint8_t* header, uint32_t bytes, char* why, size_t size) {
  if (IsPieceHeader(header, bytes, why, size)) return true;
  return bytes == kPieceHeaderSize && HeaderNameProblem(header) == nullptr;
}

bool PieceOutOfPlace(const uint8_t* header, uint32_t header_bytes, int place) {
  if (header_bytes != kPieceHeaderSize) return false;
  const uint16_t number = GetHeaderPieceNumber(header);
  // A last piece's number fits any place. Otherwise number 3 at place 2 is out of place.
  return number != kLastPieceNumber && number != place;
}

// Counts down, so the first hit is the highest and gaps do not matter: with pieces 1, 2 and 5 it
// gives 5. Piece 1 is not looked for; 0 means that none from 2 up exists.
int HighestPieceName(const JobPaths& paths) {
  for (int n = static_cast<int>(kMaxPieces); n >= 2; --n) {
    char name[3 * (kTextMax + 1)];
    if (PieceNameOf(paths, PieceFolder::kSource, n, name, sizeof name) > kTextMax) continue;
    FindData entry;
    if (FindExactEntry(name, dos_attr::kAnyFile, &entry) == 0) return n;
  }
  return 0;
}

// Returns 0 or the error of the directory lookup; after an error entry_size and the CRC fields
// keep their cleared values. data keeps a pointer to files, which must outlive it.
int BeginPieceData(const Vodarn& files, const char* piece_name, Handle piece, const uint8_t* header,
                   uint32_t header_bytes, bool check, PieceData* data) {
  *data = PieceData();
  data->files = &files;
  data->piece = piece;
  data->header_bytes = header_bytes;
  FindData entry;
  int rc = FindExactEntry(piece_name, dos_attr::kAnyFile, &entry);
  if (rc != 0) return rc;
  data->entry_size = entry.size64;
  // Only a block that came whole is the piece's own: a shorter read left
  // part of another piece's block.
  ExtensionRecord record;
  // The order matters: record is read only once ReadExtensionRecord has filled it. Without the
  // flag the piece has no CRC of its own and check_crc stays false.
  data->check_crc = check && header_bytes == kPieceHeaderSize &&
                    ReadExtensionRecord(header, &record) &&
                    (record.flags & kExtensionHasDataCrc) != 0;
  if (data->check_crc) data->want_crc = record.data_crc;
  return 0;
}

}  // namespace karv
