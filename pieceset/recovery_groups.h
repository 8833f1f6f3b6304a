#ifndef KARV_PIECESET_RECOVERY_GROUPS_H_
#define KARV_PIECESET_RECOVERY_GROUPS_H_

#include <cstdint>

namespace karv {

/// A set with recovery pieces is cut into G interleaved groups, each within
/// the code's 255 shards: data piece p (1 for the first) is in group
/// (p - 1) mod G, at column (p - 1) div G, and every group has its own N
/// recovery pieces. A set of at most 255 - N data pieces is one group, the
/// set as it always was. Recovery pieces are counted across the groups by
/// one index q = g × N + r (g the group from 0, r its recovery piece 1 to
/// N): the name's suffix and the header's piece number come from q alone.

/// Most data pieces of a set with recovery pieces: all a set can have.
constexpr int kRecoverySetPiecesMax = 999;
/// Most groups (N = 1 to 99) and the largest index q any of them needs.
constexpr int kRecoveryGroupsMax = 7;
constexpr int kRecoveryIndexMax = 693;

/// G for k data pieces (1 to 999) and n recovery pieces per group (1 to
/// 99): ceil(k / (255 - n)); 0 when a count is out of range.
int RecoveryGroupsFor(int k, int n);

/// The groups of a set whose table is not known (no recovery piece of it
/// read): the divide's for the data places found and n, at least one. The
/// one rule for the set test, the list and the repair.
int GroupsWithoutTable(int data_places, int n);

/// Group (from 0) and column (from 0) of data piece p of a set of g groups.
inline int GroupOfPiece(int groups, int p) { return (p - 1) % groups; }
inline int ColumnOfPiece(int groups, int p) { return (p - 1) / groups; }
/// The data piece at column c of group g.
inline int PieceAt(int groups, int group, int column) { return column * groups + group + 1; }
/// The data pieces of group g in a set of k data pieces.
inline int PiecesInGroup(int k, int groups, int group) { return (k - group + groups - 1) / groups; }

/// Index q of recovery piece r (1 to n) of group g, and back.
inline int RecoveryIndex(int n, int group, int r) { return group * n + r; }
inline int GroupOfIndex(int n, int q) { return (q - 1) / n; }
inline int NumberOfIndex(int n, int q) { return (q - 1) % n + 1; }

/// The largest index a set of n recovery pieces per group can have: the
/// groups a set of 999 data pieces would need, times n.
int RecoveryIndexLimit(int n);

/// The most pieces, data and recovery, lost in one group of a set of k data
/// pieces, n recovery pieces per group and `groups` groups: data_lost[p - 1]
/// for data piece p, recovery_lost[q] for index q (1 to groups × n). More
/// than n, and that group cannot be rebuilt; n less it is how many more
/// losses, anywhere, the set survives.
int WorstGroupLoss(int k, int n, int groups, const bool* data_lost, const bool* recovery_lost);

}  // namespace karv

#endif  // KARV_PIECESET_RECOVERY_GROUPS_H_
