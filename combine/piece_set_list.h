#ifndef KARV_COMBINE_PIECE_SET_LIST_H_
#define KARV_COMBINE_PIECE_SET_LIST_H_

#include <cstdint>

#include "app/job.h"

namespace karv {

struct SetReport;

/// The set list (--list): what a piece set holds, from its header blocks
/// only. It prints the divided file's name (and the DOS name of its header
/// when the record holds a long one), size, date and time, attributes and
/// time of dividing, then one line per name of the set with its piece
/// number and data size, or "missing", and a closing count; the lines are
/// in docs/long-options.md. It never asks for a medium: a piece on another
/// medium shows as missing.

/// "YYYY-MM-DD HH:MM:SS" of a DOS date and time into out (20 bytes).
void FormatDosDateTime(uint16_t date, uint16_t time, char out[20]);
/// "YYYY-MM-DD HH:MM:SS" of seconds since 1970 in UTC into out (32 bytes).
void FormatUtcTime(uint32_t seconds, char out[32]);

/// The words of the attribute bits set, in the order the list shows them
/// (read-only, hidden, system, archive), into names; returns their count.
int AttributeNames(uint16_t attributes, const char* names[4]);

/// Lists the set whose first piece is first_piece (that file is piece 1,
/// the others are named from its base), into the job's paths, FileInfo and
/// header block. Returns 0, or 1 when first_piece cannot be opened or is no
/// piece. A path too long to hold ends the process (1). report, when
/// given, receives each listed piece's record (the test's PieceState: ok,
/// missing, of another set, or damaged for a piece shorter than a header
/// block) and the counts, as their lines are printed (--json).
int ListPieceSet(const Job& job, const char* first_piece, SetReport* report = nullptr);

}  // namespace karv

#endif  // KARV_COMBINE_PIECE_SET_LIST_H_
