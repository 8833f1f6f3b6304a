#ifndef KARV_COMBINE_SET_MARGIN_H_
#define KARV_COMBINE_SET_MARGIN_H_

#include <string>

namespace karv {

/// How many more pieces a set can lose and still be combined: the margin
/// that the verdict of a set with recovery pieces adds in a line of its own
/// after its verdict line. One function decides it for the test, --json and
/// --repair.

/// The pieces, data or recovery, that a set of recovery_count recovery
/// pieces with lost of its pieces lost or damaged can still lose: any that
/// many more, and combine still rebuilds the file. 0 when lost is
/// recovery_count or more.
int SurvivableLosses(int recovery_count, int lost);

/// The margin's line, without its line feed: "It survives the loss of any 2
/// more pieces." ("any 1 more piece"), or "It survives no further loss."
std::string SurvivableLossesLine(int losses);

}  // namespace karv

#endif  // KARV_COMBINE_SET_MARGIN_H_
