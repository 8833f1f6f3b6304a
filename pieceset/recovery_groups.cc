/*
 * Works out how many groups a set needs and how badly its worst group is hit. The group count is a
 * rounded-up division, and losses are counted per group because spare recovery pieces of one group
 * cannot help another.
 */
#include "pieceset/recovery_groups.h"

#include "pieceset/extension_record.h"

namespace karv {

static_assert((kRecoverySetPiecesMax + 155) / 156 == kRecoveryGroupsMax, "99 per group");
static_assert(kRecoveryGroupsMax * kRecoveryCountMax == kRecoveryIndexMax, "the largest q");

int GroupsWithoutTable(int data_places, int n) {
  const int groups = RecoveryGroupsFor(data_places, n);
  // Out-of-range counts, such as no data places found, give 0 groups and are raised to 1 here.
  return groups > 1 ? groups : 1;
}

int RecoveryGroupsFor(int k, int n) {
  if (k < 1 || k > kRecoverySetPiecesMax || n < 1 || n > kRecoveryCountMax) return 0;
  const int per_group = 255 - n;
  return (k + per_group - 1) / per_group;
}

int RecoveryIndexLimit(int n) {
  const int groups = RecoveryGroupsFor(kRecoverySetPiecesMax, n);
  return groups * n;
}

int WorstGroupLoss(int k, int n, int groups, const bool* data_lost, const bool* recovery_lost) {
  int worst = 0;
  for (int g = 0; g < groups; ++g) {
    int lost = 0;
    // Stepping by groups visits one group's pieces: with 3 groups, group 0 has pieces 1, 4, 7 and
    // so on.
    for (int p = g + 1; p <= k; p += groups) lost += data_lost[p - 1] ? 1 : 0;
    for (int r = 1; r <= n; ++r) lost += recovery_lost[RecoveryIndex(n, g, r)] ? 1 : 0;
    if (lost > worst) worst = lost;
  }
  return worst;
}

}  // namespace karv
