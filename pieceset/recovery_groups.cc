#include "pieceset/recovery_groups.h"

#include "pieceset/extension_record.h"

namespace karv {

static_assert((kRecoverySetPiecesMax + 155) / 156 == kRecoveryGroupsMax, "99 per group");
static_assert(kRecoveryGroupsMax * kRecoveryCountMax == kRecoveryIndexMax, "the largest q");

int RecoveryGroupsFor(int k, int n) {
  if (k < 1 || k > kRecoverySetPiecesMax || n < 1 || n > kRecoveryCountMax) return 0;
  const int per_group = 255 - n;
  return (k + per_group - 1) / per_group;
}

int RecoveryIndexLimit(int n) {
  const int groups = RecoveryGroupsFor(kRecoverySetPiecesMax, n);
  return groups * n;
}

}  // namespace karv
