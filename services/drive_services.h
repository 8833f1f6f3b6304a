#ifndef KARV_SERVICES_DRIVE_SERVICES_H_
#define KARV_SERVICES_DRIVE_SERVICES_H_

#include <cstdint>

#include "services/vodarn.h"

namespace karv {

struct MediumWatch;

/// Result of the removable-medium question.
enum class RemovableCheck : uint8_t {
  Removable = 0,
  Fixed = 1,
  NotSupported = 2,
  Failed = 3,
  NoDrive = 4
};

/// 1-26 for a path "X:..." (either case), else 0 (the current drive).
int DriveOfPath(const char* path);
/// Whether a drive's medium can be changed. With a path, a host path gets
/// the answer of the drive that holds it.
RemovableCheck DriveRemovable(int drive, const char* path = nullptr);
/// Whether path lies on a removable drive (its medium can be changed).
bool OnRemovableDrive(const char* path);
/// Highest existing drive by the five-probe search; at least 1.
int HighestDrive();
/// Total size in kilobytes (capped at 0xFFFFFFFF); ends the process on a
/// failed query.
uint32_t DriveCapacityKb(int drive);
/// Free kilobytes of the path's drive less one, at least 5; asks for another
/// medium while fewer; capped at 0xFFFFFFFF. Ends the process on Space or a
/// failed query.
uint32_t FreeSpaceKb(const char* path);
/// The same; after each prompt a watched medium must be mounted again
/// before the drive is asked (medium_watch.h), else it asks again.
uint32_t FreeSpaceKb(const char* path, const MediumWatch* watch);
/// After "No free area. Change media.", asks for the next medium (Space ends
/// the process with exit code 1) until the one in the drive of path has
/// bytes free; a watched mount point must be mounted again first.
void WaitForMediumWithRoom(const char* path, uint64_t bytes, const MediumWatch* watch);
/// Whether the path's drive has room for fewer than bytes more (a medium
/// that filled up before a planned piece did); asks nothing. A failed query
/// counts as room enough.
bool MediumLacksRoomFor(const char* path, uint64_t bytes);
/// Returns only if a file of size bytes fits on the output's drive and at
/// least 6144 bytes are free; otherwise closes output_handle (when not 0),
/// deletes the output and ends the process with exit code 1. beside_old:
/// the output is written beside an old file it replaces only once whole, so
/// the room must be there with the old file still on the drive; a refusal
/// then says so in a line of its own.
void CheckCombineSpace(const char* output_path, Handle output_handle, uint64_t size,
                       bool beside_old = false);

}  // namespace karv

#endif  // KARV_SERVICES_DRIVE_SERVICES_H_
