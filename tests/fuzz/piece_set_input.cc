/*
 * Turns raw fuzzer bytes into a set of choices and piece contents, and packs such a set back into
 * bytes. Splitting and joining mirror each other bit for bit, so a change to one layout must be
 * made in the other. The path helpers then derive from the same choices where the pieces and the
 * target folder lie, as a DOS path or a host path.
 */
#include "tests/fuzz/piece_set_input.h"

#include <cstdio>
#include <cstring>

namespace karv {

namespace {
constexpr size_t kChoiceBytes = 6;
constexpr uint64_t kPlentyFree = 1ULL << 40;
constexpr uint64_t kFreeStep = 32768;
constexpr size_t kFolderBase = 100;
}  // namespace

// Accepts input of any length: choice bytes that are missing stay zero, and there is always at
// least one piece, which may be empty.
FuzzInput SplitFuzzInput(const uint8_t* data, size_t size) {
  FuzzInput in;
  uint8_t c[kChoiceBytes] = {0, 0, 0, 0, 0, 0};
  size_t n = size < kChoiceBytes ? size : kChoiceBytes;
  std::memcpy(c, data, n);
  in.choices.check = c[0] & 0x01;
  in.choices.gvram = c[0] & 0x02;
  in.choices.bar = c[0] & 0x04;
  in.choices.removable = c[0] & 0x08;
  in.choices.utf8 = c[0] & 0x10;
  in.choices.target_is_set = c[0] & 0x20;
  in.choices.output_exists = c[0] & 0x40;
  in.choices.swap_last = c[0] & 0x80;
  in.choices.fix_extension = c[1] & 0x80;
  uint8_t free_steps = c[1] & 0x7F;
  // 3 steps give 98304 bytes; 126, the largest counted value, gives 4128768.
  in.choices.free_bytes = free_steps == 0x7F ? kPlentyFree : free_steps * kFreeStep;
  in.choices.keys.assign(reinterpret_cast<const char*>(c + 2), 2);
  // 0xB7 has bit 7 set and 55 below it, giving a name of 155 characters; the range is 100 to 227.
  if (c[4] & 0x80) in.choices.target_folder = kFolderBase + (c[4] & 0x7F);
  in.choices.failing_piece = c[5] & 0x03;
  in.choices.short_writes = c[5] & 0x04;
  in.choices.lose_entries = c[5] & 0x08;
  in.choices.fail_create = c[5] & 0x10;
  in.choices.recovery_last = c[5] & 0x20;
  in.choices.from_recovery = c[5] & 0x40;

  std::string rest(reinterpret_cast<const char*>(data) + n, size - n);
  const size_t sep = sizeof kPieceSeparator - 1;
  size_t at = 0;
  // Stops one short of the limit because the remainder is pushed after the loop; further
  // separators stay inside that last piece as data.
  while (in.pieces.size() + 1 < kMaxFuzzPieces) {
    size_t found = rest.find(kPieceSeparator, at);
    if (found == std::string::npos) break;
    in.pieces.push_back(rest.substr(at, found - at));
    at = found + sep;
  }
  in.pieces.push_back(rest.substr(at));
  return in;
}

std::string JoinFuzzInput(const FuzzChoices& c, const std::vector<std::string>& pieces) {
  std::string s(kChoiceBytes, '\0');
  s[0] = static_cast<char>((c.check ? 0x01 : 0) | (c.gvram ? 0x02 : 0) | (c.bar ? 0x04 : 0) |
                           (c.removable ? 0x08 : 0) | (c.utf8 ? 0x10 : 0) |
                           (c.target_is_set ? 0x20 : 0) | (c.output_exists ? 0x40 : 0) |
                           (c.swap_last ? 0x80 : 0));
  // Rounds down to whole steps, so 100000 bytes become 3 steps and read back as 98304.
  uint64_t steps = c.free_bytes >= 0x7F * kFreeStep ? 0x7F : c.free_bytes / kFreeStep;
  s[1] = static_cast<char>((c.fix_extension ? 0x80 : 0) | steps);
  s[2] = c.keys.size() > 0 ? c.keys[0] : '\0';
  s[3] = c.keys.size() > 1 ? c.keys[1] : '\0';
  // Lengths below 100 have no encoding and leave the byte zero, which reads back as no folder.
  if (c.target_folder >= kFolderBase) {
    s[4] = static_cast<char>(0x80 | ((c.target_folder - kFolderBase) & 0x7F));
  }
  s[5] = static_cast<char>((c.failing_piece & 0x03) | (c.short_writes ? 0x04 : 0) |
                           (c.lose_entries ? 0x08 : 0) | (c.fail_create ? 0x10 : 0) |
                           (c.recovery_last ? 0x20 : 0) | (c.from_recovery ? 0x40 : 0));
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) s += kPieceSeparator;
    s += pieces[i];
  }
  return s;
}

std::string FuzzTargetPath(const FuzzChoices& c) {
  if (c.target_is_set) return "A:\\SET";
  if (c.target_folder == 0) return "A:\\OUT";
  return "A:\\OUT\\" + std::string(c.target_folder, 'L');
}

// Must test the choices in the same order as FuzzTargetPath, or the two would name different
// folders.
std::string FuzzTargetHostDir(const std::string& a, const FuzzChoices& c) {
  if (c.target_is_set) return a + "/SET";
  if (c.target_folder == 0) return a + "/OUT";
  return a + "/OUT/" + std::string(c.target_folder, 'L');
}

std::string PieceHostPath(const std::string& a, size_t number) {
  // Ten fixed characters, up to 20 digits of a 64-bit number and the terminator make 31 bytes.
  char name[32];
  std::snprintf(name, sizeof name, "/SET/DATA.%03zu", number);
  return a + name;
}

std::string FuzzPieceHostPath(const std::string& a, const FuzzChoices& c, size_t index,
                              size_t count) {
  // A lone piece keeps its data name. With three pieces, index 2 becomes DATA.R01.
  if (c.recovery_last && count > 1 && index + 1 == count) return a + "/SET/DATA.R01";
  return PieceHostPath(a, index + (c.from_recovery ? 2 : 1));
}

}  // namespace karv
