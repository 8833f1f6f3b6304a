/*
 * Turns the platform's answers about drives into drive kinds and kilobyte figures, and runs the
 * dialogue that waits for a medium with enough room. Both waiting loops take a key through
 * AskChangeMedium, then let MediumBack decide whether the drive may be queried at all. Sizes are
 * worked out in 64 bits and cut to 32 only when handed to the caller.
 */
#include "services/drive_services.h"

#include "platform/console.h"
#include "platform/dos_codes.h"
#include "platform/platform.h"
#include "services/file_info.h"
#include "services/medium_watch.h"

namespace karv {
namespace {

constexpr uint64_t kKbMax = 0xFFFFFFFFu;

// Clusters x sectors x bytes in 64 bits; a product past the range saturates
// instead of wrapping into a small figure.
uint64_t SpaceBytes(uint64_t clusters, uint32_t sectors, uint32_t bytes) {
  // Two 32-bit factors always fit in 64 bits, so only the product with clusters needs the overflow
  // check.
  uint64_t per_cluster = static_cast<uint64_t>(sectors) * bytes;
  uint64_t product;
  if (__builtin_mul_overflow(clusters, per_cluster, &product)) return UINT64_MAX;
  return product;
}

}  // namespace

uint64_t FreeBytes(const DiskSpace& s) {
  return SpaceBytes(s.available_clusters, s.sectors_per_cluster, s.bytes_per_sector);
}

uint64_t UsableKb(uint64_t free_bytes) {
  // 6144 bytes are 6 KB and give 5, just enough for kMinFreeKb; 6143 round down to 5 KB and give
  // 4. Below 1 KB the zero test keeps the subtraction from wrapping.
  uint64_t kb = free_bytes >> 10;
  return kb != 0 ? kb - 1 : 0;
}

int DriveOfPath(const char* path) {
  // The order matters: path[1] may be read only once path[0] is known not to be the terminator.
  if (path == nullptr || path[0] == '\0' || path[1] != ':') return 0;
  char c = path[0];
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c < 'a' || c > 'z') return 0;
  return c - ('a' - 1);
}

RemovableCheck DriveRemovable(int drive, const char* path) {
  int removable = 1;
  int rc = Plat().QueryRemovable(drive, path, &removable);
  // The platform answers 0 for a removable medium.
  if (rc == 0) return removable == 0 ? RemovableCheck::Removable : RemovableCheck::Fixed;
  if (rc == dos_error::kInvalidFunction) return RemovableCheck::NotSupported;
  if (rc == dos_error::kInvalidDrive) return RemovableCheck::NoDrive;
  return RemovableCheck::Failed;
}

int HighestDrive() {
  // Binary search over drive numbers without gaps: five probes.
  int step = 16, probe = 16, highest = 1;
  // step is halved before use, so the probe moves by 8, 4, 2, 1 and finally 0. With drives A to E
  // it asks 16, 8, 4, 6, 5 and ends with 5.
  while (step != 0) {
    step /= 2;
    if (DriveRemovable(probe) == RemovableCheck::NoDrive) {
      probe -= step;
    } else {
      // Any answer but NoDrive, an error included, counts as an existing drive.
      highest = probe;
      probe += step;
    }
  }
  return highest;
}

Outcome DriveCapacityKb(int drive, uint32_t* kb) {
  *kb = 0;
  DiskSpace s;
  if (Plat().QueryDiskSpace(drive, nullptr, &s) != 0) {
    ConsolePrint("Error       Error Code  = %d    L0339\n", -1);
    return Failed(1);
  }
  uint64_t total = SpaceBytes(s.total_clusters, s.sectors_per_cluster, s.bytes_per_sector) >> 10;
  *kb = static_cast<uint32_t>(total > kKbMax ? kKbMax : total);
  return Done();
}

bool OnRemovableDrive(const char* path) {
  return DriveRemovable(DriveOfPath(path), path) == RemovableCheck::Removable;
}

void CoverAnsweredPrompt() { ConsolePrint("\eM\eM"); }

MediaAnswer AskChangeMedium() {
  ConsolePrint("Restart[Return], Abort[Space]\n");
  return WaitKey() == ' ' ? MediaAnswer::kAbort : MediaAnswer::kRetry;
}

Outcome FreeSpaceKb(const char* path, uint32_t* kb, const MediumWatch* watch, uint64_t least_kb) {
  // A caller can raise the least room but not lower it.
  if (least_kb < kMinFreeKb) least_kb = kMinFreeKb;
  *kb = 0;
  int drive = DriveOfPath(path);
  bool ask = false;  // the medium is not back: ask again before any query
  for (;;) {
    if (ask) {
      if (AskChangeMedium() == MediaAnswer::kAbort) return Failed(1);
      ask = !MediumBack(watch);
      continue;
    }
    DiskSpace s;
    // The path goes along so that a host path is asked of its own file system.
    if (Plat().QueryDiskSpace(drive, path, &s) != 0) {
      ConsolePrint("Error       Error code  = %d    L0251\n", -1);
      return Failed(1);
    }
    uint64_t usable = UsableKb(FreeBytes(s));
    if (usable >= least_kb) {
      *kb = static_cast<uint32_t>(usable > kKbMax ? kKbMax : usable);
      return Done();
    }
    ConsolePrint("No free area. Change media.\t\t\t\t\t\t      \n");
    if (AskChangeMedium() == MediaAnswer::kAbort) return Failed(1);
    // A medium pulled and not yet replaced: the bare mount folder is not it.
    ask = !MediumBack(watch);
    // While the medium is not back the prompt stays in view, and the loop asks again without a
    // query.
    if (!ask) CoverAnsweredPrompt();
  }
}

// The first prompt comes without a query, so the caller must already know that the medium is too
// full.
Outcome WaitForMediumWithRoom(const char* path, uint64_t bytes, const MediumWatch* watch) {
  ConsolePrint("No free area. Change media.\t\t\t\t\t\t      \n");
  for (;;) {
    if (AskChangeMedium() == MediaAnswer::kAbort) return Failed(1);
    if (!MediumBack(watch)) continue;
    CoverAnsweredPrompt();
    // A failed query ends the wait as well, since MediumLacksRoomFor then answers false.
    if (!MediumLacksRoomFor(path, bytes)) return Done();
    ConsolePrint("No free area. Change media.\t\t\t\t\t\t      \n");
  }
}

bool MediumLacksRoomFor(const char* path, uint64_t bytes) {
  DiskSpace s;
  if (Plat().QueryDiskSpace(DriveOfPath(path), path, &s) != 0) return false;
  // Compares raw bytes, without the kilobyte UsableKb holds back: 5000 free bytes are room enough
  // for 5000.
  return FreeBytes(s) < bytes;
}

}  // namespace karv
