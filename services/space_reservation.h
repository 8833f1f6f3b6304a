#ifndef KARV_SERVICES_SPACE_RESERVATION_H_
#define KARV_SERVICES_SPACE_RESERVATION_H_

#include <cstdint>

#include "services/vodarn.h"

namespace karv {

/// Sets the blocks of a file being written aside a window at a time, ahead
/// of its writes: filling blocks set aside is cheaper than finding them
/// write by write, and a run that stops early holds at most one window past
/// its data (ReleaseReservation gives even that back). Only a hint to the
/// system: nothing is reported and the file's size is never changed.
struct SpaceReservation {
  Handle handle;
  uint64_t planned;   // the size the file is to reach
  uint64_t reserved;  // bytes from the start set aside so far
};

/// Bytes set aside ahead of the writes.
constexpr uint64_t kReserveWindow = 16u << 20;

/// Starts a reservation for a new file that is to reach `planned` bytes and
/// sets its first window aside.
void BeginReservation(SpaceReservation* r, Handle handle, uint64_t planned);

/// Before a write that starts at `written` (less than a window long): sets
/// the next window aside once the writes have used half of the last.
void ReserveAhead(SpaceReservation* r, uint64_t written);

/// For a file that stops short of its planned size: gives back what was set
/// aside past its end.
void ReleaseReservation(SpaceReservation* r);

}  // namespace karv

#endif  // KARV_SERVICES_SPACE_RESERVATION_H_
