#ifndef KARV_COMBINE_PIECE_SET_CHECK_H_
#define KARV_COMBINE_PIECE_SET_CHECK_H_

#include <cstdint>
#include <string>

#include "app/job.h"
#include "base/path_text.h"
#include "combine/set_view.h"
#include "combine/verify.h"

namespace karv {

struct SetReport;

/// The set test (--test): reads a whole piece set as combine reads it (the
/// same names, media prompts and checks) and writes nothing. It prints one
/// line per piece, "<piece>  piece <number>  <data bytes> bytes  <state>",
/// and a verdict line; docs/long-options.md has every line.

/// What is wrong with a piece, if anything, in the order combine would find
/// it within the piece.
enum class PieceCondition { Ok, Missing, Unreadable, OtherSet, OutOfPlace, Damaged };

/// One piece as the test found it.
struct PieceState {
  int place;                ///< its place in the set: 1 for the first piece
  char name[kTextMax + 1];  ///< the piece name it was opened under
  bool has_header;          ///< a whole header block was read
  uint16_t number;          ///< the header's piece number, when has_header
  uint64_t data_bytes;      ///< data bytes read after the header
  PieceCondition condition;
  HeaderField field;  ///< OtherSet: the first field that differs
  const char* why;    ///< Unreadable, Damaged: what was found
  bool last_name;     ///< Missing: no later name of the set has a file
  bool recovery;      ///< a recovery piece: place is its number, R01 is 1
  bool stub_damaged;  ///< a first piece whose stub lost its signature (FirstPieceStubDamaged)
};

/// The exit code of a set that shows this condition first: 0 intact, 1 a
/// piece missing or unreadable, 3 of another set, out of place or damaged.
int ConditionExitCode(PieceCondition condition);

/// The condition's words in the lines: "ok", "missing", "unreadable", "of
/// another set", "out of place", "damaged".
const char* ConditionWords(PieceCondition condition);

/// What the piece's line says after its condition's words (after ": ", or
/// "; " for a missing piece), or "" when it says nothing more.
std::string PieceStateReason(const PieceState& state);

/// The piece's number as its line shows it: the header's, R01 to R99 for a
/// recovery piece's, "?" without a whole header block.
void PieceNumberLabel(const PieceState& state, char out[8]);

/// Prints the piece's line.
void PrintPieceState(const PieceState& state);

/// Tests the set whose first piece is first_piece (that file is piece 1,
/// the others are named from its base: .002, .003 ...), into the job's
/// paths, FileInfo and header block. Returns the exit code: 0 when combine
/// would rebuild the file exactly; otherwise the code combine would end
/// with at the first fault in reading order (1 missing or unreadable, the
/// pieces short of the size, or a file that is no piece; 3 of another set,
/// out of place or damaged). Space at a media prompt ends the test there
/// (1). A path too long to hold ends the process (1).
///
/// A set whose record gives recovery pieces is judged as combine judges it:
/// its data pieces against the recovery table, then each recovery piece
/// (header, table, parity CRC-32). 0 when no piece is lost or damaged, 2
/// when some are but no more than the set's recovery pieces (combine
/// rebuilds the file), else 3 when a lost piece is damaged, of another set
/// or out of place, 1 when not. first_piece may also be a recovery piece
/// (BASE.R01), and a first piece that cannot be opened gives way to the
/// set's recovery pieces, as in combine. The end of input at a media prompt
/// gives the test up there as Space does, with the verdict and its code.
///
/// report, when given, receives every piece's record and the verdict as
/// their lines are printed (--json). view, when given, receives the set's
/// view as the test ended (its block, count, drive and the table found), for
/// a repair that rebuilds what the test found lost.
int TestPieceSet(const Job& job, const char* first_piece, SetReport* report = nullptr,
                 SetView* view = nullptr);

}  // namespace karv

#endif  // KARV_COMBINE_PIECE_SET_CHECK_H_
