/*
 * Finds leftovers by working out their names again instead of searching folders. The names of the
 * set's pieces are gathered first, then each is combined with every try number and looked up on
 * disk; what exists is joined into one line, printed at the end.
 */
#include "combine/left_temporaries.h"

#include <set>
#include <string>

#include "app/recovery_piece_name.h"
#include "platform/console.h"
#include "services/find_entry.h"
#include "services/temporary_name.h"

namespace karv {

void SayLeftTemporaries(const SetReport& report, const JobPaths& paths, int recovery_count) {
  // A set, since a recovery piece can be both in the report and among the names worked out below;
  // it is then looked up and printed once.
  std::set<std::string> pieces;
  for (const PieceState& piece : report.pieces) pieces.insert(piece.name);
  for (const PieceState& piece : report.recovery_pieces) pieces.insert(piece.name);
  for (int r = 1; r <= recovery_count; ++r) {
    char name[kTextMax + 1];
    // A name longer than kTextMax does not fit the buffer whole and is left out.
    if (RecoveryPieceNameOf(paths, PieceFolder::kSource, r, name, sizeof name) <= kTextMax) {
      pieces.insert(name);
    }
  }
  std::string line;
  for (const std::string& piece : pieces) {
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
      char name[kTextMax + 16];
      TemporaryNameFor(name, sizeof name, piece.c_str(), static_cast<uint32_t>(attempt));
      if (EntryExists(name)) line += std::string(" '") + name + "'";
    }
  }
  if (line.empty()) return;
  ConsolePrint("Left by an earlier repair or addition of recovery pieces:%s\n", line.c_str());
}

}  // namespace karv
