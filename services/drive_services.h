#ifndef KARV_SERVICES_DRIVE_SERVICES_H_
#define KARV_SERVICES_DRIVE_SERVICES_H_

#include <cstdint>

#include "platform/platform.h"
#include "services/outcome.h"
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

/// Fewer free kilobytes than this (after the one held back) count as full.
constexpr uint64_t kMinFreeKb = 5;
/// The free bytes a disk-space answer gives; a product past the range
/// saturates.
uint64_t FreeBytes(const DiskSpace& s);
/// Free kilobytes less the one held back.
uint64_t UsableKb(uint64_t free_bytes);

/// 1-26 for a path "X:..." (either case), else 0 (the current drive).
int DriveOfPath(const char* path);
/// Whether a drive's medium can be changed. With a path, a host path gets
/// the answer of the drive that holds it.
RemovableCheck DriveRemovable(int drive, const char* path = nullptr);
/// Whether path lies on a removable drive (its medium can be changed).
bool OnRemovableDrive(const char* path);
/// Highest existing drive by the five-probe search; at least 1.
int HighestDrive();
/// Total size in kilobytes (capped at 0xFFFFFFFF) into *kb. A failed query
/// prints its error line and fails with exit code 1 (*kb is then 0).
Outcome DriveCapacityKb(int drive, uint32_t* kb);
/// After a change-media prompt answered with Return and a medium that is
/// back: the cursor goes up over the prompt's two lines, so that what is
/// printed next (the next prompt, the piece's line) covers them.
void CoverAnsweredPrompt();
/// The change-media question, "Restart[Return], Abort[Space]": Space is
/// kAbort, any other key kRetry.
MediaAnswer AskChangeMedium();
/// Free kilobytes of the path's drive less one, at least 5 (or least_kb
/// when more), into *kb; asks for another medium while fewer; capped at
/// 0xFFFFFFFF. After each prompt a watched medium must be mounted again
/// before the drive is asked (medium_watch.h), else it asks again. Space at
/// the prompt, or a failed query (its error line printed), fails with exit
/// code 1.
Outcome FreeSpaceKb(const char* path, uint32_t* kb, const MediumWatch* watch = nullptr,
                    uint64_t least_kb = kMinFreeKb);
/// After "No free area. Change media.", asks for the next medium until the
/// one in the drive of path has bytes free; a watched mount point must be
/// mounted again first. Each prompt answered is covered as FreeSpaceKb's
/// (CoverAnsweredPrompt), the last by the line that follows. Space at the
/// prompt fails with exit code 1.
Outcome WaitForMediumWithRoom(const char* path, uint64_t bytes, const MediumWatch* watch);
/// Whether the path's drive has room for fewer than bytes more (a medium
/// that filled up before a planned piece did); asks nothing. A failed query
/// counts as room enough.
bool MediumLacksRoomFor(const char* path, uint64_t bytes);
}  // namespace karv

#endif  // KARV_SERVICES_DRIVE_SERVICES_H_
