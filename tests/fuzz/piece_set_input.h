#ifndef KARV_TESTS_FUZZ_PIECE_SET_INPUT_H_
#define KARV_TESTS_FUZZ_PIECE_SET_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace karv {

/// One fuzz input: six choice bytes, then one to four piece files split by
/// kPieceSeparator (after the third separator the rest is the fourth piece).
/// Byte 0, bit by bit from bit 0: file-information check, GVRAM use, counter
/// bar, drive A: removable, UTF-8 console, target = the set's own folder,
/// output exists beforehand, last piece arrives with the first Return key.
/// Byte 1: bit 7 fixes extension-record checksums; bits 0-6 the free space
/// of A: in 32 KiB steps, 127 meaning plenty. Bytes 2 and 3: the first two
/// keys typed (a Space follows). Byte 4: with bit 7 set the target is a
/// folder in A:\OUT whose name is 100 + bits 0-6 characters long, so that the
/// output path nears or passes the 255 characters a path can hold. Byte 5,
/// disk faults: bits 0-1 the piece (1-3) whose reads fail after its first,
/// bit 2 short writes to the output, bit 3 directory entries not found, bit 4
/// the output cannot be created, bit 5 the last piece (of two or more) is the
/// recovery piece DATA.R01, bit 6 the first data piece is lost: the data
/// pieces are DATA.002 on and the combine starts from DATA.R01.

constexpr char kPieceSeparator[] = "\n=KARV-PIECE=\n";
constexpr size_t kMaxFuzzPieces = 4;

struct FuzzChoices {
  bool check = false;
  bool gvram = false;
  bool bar = false;
  bool removable = false;
  bool utf8 = false;
  bool target_is_set = false;
  bool output_exists = false;
  bool swap_last = false;
  bool fix_extension = false;
  size_t target_folder = 0;  ///< length of the long target folder's name; 0: none
  int failing_piece = 0;     ///< 1-3: reads of that piece fail after the first
  bool short_writes = false;
  bool lose_entries = false;
  bool fail_create = false;
  bool recovery_last = false;
  bool from_recovery = false;
  uint64_t free_bytes = 0;
  std::string keys;
};

struct FuzzInput {
  FuzzChoices choices;
  std::vector<std::string> pieces;  ///< one to three
};

FuzzInput SplitFuzzInput(const uint8_t* data, size_t size);

/// The input that gives these choices and pieces (the seed maker's side).
std::string JoinFuzzInput(const FuzzChoices& choices, const std::vector<std::string>& pieces);

/// The target path the choices give (after A:\OUT or A:\SET), and its host
/// folder under drive folder a.
std::string FuzzTargetPath(const FuzzChoices& choices);
std::string FuzzTargetHostDir(const std::string& a, const FuzzChoices& choices);

/// Host path of piece number (1-4) of the set in drive folder a: a/SET/DATA.00n.
std::string PieceHostPath(const std::string& a, size_t number);

/// Host path of the input's piece index (0 first) of count: DATA.00n from
/// DATA.001 (DATA.002 when the first is lost), the last DATA.R01 when so chosen.
std::string FuzzPieceHostPath(const std::string& a, const FuzzChoices& choices, size_t index,
                              size_t count);

}  // namespace karv

#endif  // KARV_TESTS_FUZZ_PIECE_SET_INPUT_H_
