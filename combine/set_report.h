#ifndef KARV_COMBINE_SET_REPORT_H_
#define KARV_COMBINE_SET_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "combine/combine_reference.h"
#include "combine/piece_set_check.h"
#include "services/file_info.h"

namespace karv {

/// What a set test or set list said, kept for --json as its lines were
/// printed: the same PieceState records, the verdict and its line, the
/// totals. The run fills it; it decides nothing. set_json.h renders it.
struct SetReport {
  bool test = false;      ///< --test; else --list
  bool has_file = false;  ///< the set's values were read (info, reference)
  FileInfo info = {};     ///< the set's attributes, date and time
  CombineReference reference = {};
  int recovery_count = 0;          ///< the set's record's N
  int recovery_groups = 0;         ///< groups of N recovery pieces looked at; 0 without any
  std::vector<PieceState> pieces;  ///< data pieces, in reading order
  std::vector<PieceState> recovery_pieces;  ///< BASE.R01 on
  uint64_t data_bytes = 0;        ///< data bytes of the pieces read (test) or listed (list)
  int found = 0;                  ///< list: data pieces found
  int missing = 0;                ///< list: data pieces missing
  int recovery_found = 0;         ///< list: recovery pieces found
  const char* verdict = nullptr;  ///< "intact", "repairable", "not intact", "no set"
  std::string verdict_line;       ///< its line, without the line feed
  int survives = -1;              ///< test: more pieces the set may lose; -1 when not intact
  std::string given_up_at;        ///< the piece a prompt was given up at
  std::string no_set_file;        ///< "no set": the file named in its line
  std::string no_set_reason;      ///< "no set": the rest of its line
};

/// Keeps a piece's record in the list it belongs to.
inline void ReportPiece(SetReport* report, const PieceState& state) {
  (state.recovery ? report->recovery_pieces : report->pieces).push_back(state);
}

}  // namespace karv

#endif  // KARV_COMBINE_SET_REPORT_H_
