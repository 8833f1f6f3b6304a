/*
 * Keeps reserved space ahead of sequential writes; each request starts where the last ended, so
 * they neither overlap nor leave gaps.
 */
#include "services/space_reservation.h"

#include "platform/platform.h"

namespace karv {

void BeginReservation(SpaceReservation* r, Handle handle, uint64_t planned) {
  r->handle = handle;
  r->planned = planned;
  r->reserved = 0;
  ReserveAhead(r, 0);
}

void ReserveAhead(SpaceReservation* r, uint64_t written) {
  if (r->handle == 0 || r->reserved >= r->planned) return;
  // With 16 MiB reserved, this returns until written reaches 8 MiB; the next request then covers
  // 16 to 24 MiB.
  if (r->reserved != 0 && written + kReserveWindow / 2 < r->reserved) return;
  uint64_t end = written + kReserveWindow;
  if (end > r->planned) end = r->planned;
  if (end <= r->reserved) return;
  Plat().ReserveSpace(r->handle, r->reserved, end - r->reserved);
  r->reserved = end;
}

void ReleaseReservation(SpaceReservation* r) {
  if (r->handle == 0 || r->reserved == 0) return;
  Plat().ReleaseUnused(r->handle);
  // Zeroing both fields turns later calls into no-ops.
  r->reserved = 0;
  r->planned = 0;
}

}  // namespace karv
